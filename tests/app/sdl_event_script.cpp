// Preloaded into the program by the windowed session tests: plays KVTEST_SDL_SCRIPT into SDL as
// if a user pressed keys. Entries "PRESENT:down:NAME", "PRESENT:up:NAME" or "PRESENT:quit",
// separated by ';', fire right after the program's PRESENT-th SDL_RenderPresent (counted from
// 1), so the pump of that frame sees them. NAME is an SDL scancode name ("X", "Return"). Held
// keys show in SDL_GetKeyboardState, which this library answers in place of SDL's.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Step {
    unsigned long present = 0;
    std::string action;
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
};

std::vector<Step> parse(const char* text) {
    std::vector<Step> steps;
    std::string all = text ? text : "";
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = std::min(all.find(';', start), all.size());
        const std::string entry = all.substr(start, end - start);
        start = end + 1;
        const size_t a = entry.find(':');
        if (a == std::string::npos) continue;
        Step s;
        s.present = std::strtoul(entry.substr(0, a).c_str(), nullptr, 10);
        const size_t b = entry.find(':', a + 1);
        s.action = entry.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        if (b != std::string::npos) s.scancode = SDL_GetScancodeFromName(entry.substr(b + 1).c_str());
        steps.push_back(s);
    }
    return steps;
}

struct Script {
    std::vector<Step> steps = parse(std::getenv("KVTEST_SDL_SCRIPT"));
    size_t next = 0;
    unsigned long presents = 0;
    Uint8 keys[SDL_NUM_SCANCODES] = {};
};

Script& script() {
    static Script s;
    return s;
}

void push_key(SDL_Scancode code, bool down) {
    script().keys[code] = down ? 1 : 0;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    if (SDL_Window* w = SDL_GetKeyboardFocus()) e.key.windowID = SDL_GetWindowID(w);
    SDL_PushEvent(&e);
}

void fire(const Step& s) {
    if (s.action == "quit") {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    } else if (s.action == "down" || s.action == "up") {
        push_key(s.scancode, s.action == "down");
    }
}

}  // namespace

extern "C" {

void SDL_RenderPresent(SDL_Renderer* renderer) {
    using Present = void (*)(SDL_Renderer*);
    static const Present real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    real(renderer);
    Script& s = script();
    ++s.presents;
    while (s.next < s.steps.size() && s.steps[s.next].present <= s.presents) fire(s.steps[s.next++]);
}

const Uint8* SDL_GetKeyboardState(int* numkeys) {
    if (numkeys) *numkeys = SDL_NUM_SCANCODES;
    return script().keys;
}

}  // extern "C"

/*
 * Parses a text of timed input steps and plays them as SDL events. Loading fills the step list,
 * and each call to fire pushes the steps that have come due, moving an index that does not go back
 * until the next load. Key steps also update a shared table of held keys, which the input code
 * reads through a key source installed by the first call that has steps left. The destructor gives
 * that source back.
 */
#include "runtime/session/host/session_event_script.h"

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <string>

#include "host/input/input_state.h"

namespace kelvarune {

namespace {

constexpr char kVariable[] = "KELVARUNE_TEST_EVENTS";

struct ActionName {
    std::string_view name;
    EventScript::Action action;
};

constexpr ActionName kActions[] = {{"down", EventScript::Action::kDown},
                                   {"up", EventScript::Action::kUp},
                                   {"press", EventScript::Action::kPress},
                                   {"finger_down", EventScript::Action::kFingerDown},
                                   {"finger_up", EventScript::Action::kFingerUp},
                                   {"quit", EventScript::Action::kQuit}};

// The held keys the script answers for SDL's keyboard state.
std::array<uint8_t, SDL_NUM_SCANCODES> g_held{};

const uint8_t* scripted_keyboard(int* count) {
    *count = SDL_NUM_SCANCODES;
    // The reader gets the live table, so later key steps show through the same pointer.
    return g_held.data();
}

// Shift travels on the key event alone; the held state reports no modifiers.
uint16_t no_modifiers() { return 0; }

const input::KeySource kScriptedKeys{scripted_keyboard, no_modifiers};

// Cuts the text up to the next colon off the front of rest. "120:press:Shift+X" yields "120", then
// "press", and leaves "Shift+X"; without a colon the whole text is taken and rest becomes empty.
std::string_view field(std::string_view& rest) {
    const size_t colon = rest.find(':');
    const std::string_view f = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    return f;
}

bool parse_frame(std::string_view text, uint64_t& frame) {
    // Nineteen digits stay below 2^64, so the sum cannot overflow.
    if (text.empty() || text.size() > 19) return false;
    frame = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        frame = frame * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

bool parse_action(std::string_view text, EventScript::Action& action) {
    for (const ActionName& a : kActions) {
        if (a.name == text) {
            action = a.action;
            return true;
        }
    }
    return false;
}

// "X,Y", each a fraction 0-1 of the window.
bool parse_position(std::string_view text, EventScript::Step& step) {
    // strtof needs a terminated string, which a view into the longer script is not.
    const std::string copy(text);
    char* end = nullptr;
    step.x = std::strtof(copy.c_str(), &end);
    if (end == copy.c_str() || *end != ',') return false;
    const char* y = end + 1;
    step.y = std::strtof(y, &end);
    if (end == y || *end != '\0') return false;
    // A NaN fails these comparisons too and is refused.
    return step.x >= 0.0f && step.x <= 1.0f && step.y >= 0.0f && step.y <= 1.0f;
}

bool parse_step(std::string_view entry, EventScript::Step& step) {
    std::string_view rest = entry;
    // The two calls to field must run in this order, since each consumes its part of rest.
    if (!parse_frame(field(rest), step.frame) || !parse_action(field(rest), step.action)) return false;
    // A quit step takes no argument, so "5:quit:X" is refused.
    if (step.action == EventScript::Action::kQuit) return rest.empty();
    if (step.action == EventScript::Action::kFingerDown || step.action == EventScript::Action::kFingerUp) {
        return parse_position(rest, step);
    }
    constexpr std::string_view kShift = "Shift+";
    step.shift = rest.substr(0, kShift.size()) == kShift;
    if (step.shift) rest.remove_prefix(kShift.size());
    const SDL_Scancode code = SDL_GetScancodeFromName(std::string(rest).c_str());
    step.scancode = code;
    // An unknown key name fails the whole entry, so push_key gets only scancodes that fit the held
    // table.
    return code != SDL_SCANCODE_UNKNOWN;
}

void push_key(int scancode, bool down, bool shift) {
    // The table changes before the event is queued. A press step runs down and up back to back, so
    // its key is already released here when the events are pumped.
    g_held[static_cast<size_t>(scancode)] = down ? 1 : 0;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
    e.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
    SDL_PushEvent(&e);
}

// One finger of a touch screen that is not the mouse's.
void push_finger(bool down, float x, float y) {
    SDL_Event e{};
    e.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 1;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = down ? 1.0f : 0.0f;
    SDL_PushEvent(&e);
}

void push_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

}  // namespace

EventScript::~EventScript() {
    // A script that never fired leaves the key source alone.
    if (!keys_installed_) return;
    input::set_key_source(nullptr);
    g_held.fill(0);
}

// Entries must be in frame order, equal frames allowed, because fire stops at the first step that
// is not yet due. On failure the list is emptied, so no half-read script can run; error may be
// null.
bool EventScript::parse(std::string_view text, std::vector<Step>& steps, std::string* error) {
    steps.clear();
    while (!text.empty()) {
        const size_t end = text.find(';');
        const std::string_view entry = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Doubled or trailing semicolons are harmless.
        if (entry.empty()) continue;
        Step step;
        if (!parse_step(entry, step) || (!steps.empty() && step.frame < steps.back().frame)) {
            if (error) *error = "event script: bad entry \"" + std::string(entry) + "\"";
            steps.clear();
            return false;
        }
        steps.push_back(step);
    }
    return true;
}

bool EventScript::load_from_env(std::string* error) {
    const char* text = std::getenv(kVariable);
    steps_.clear();
    next_ = 0;
    // An empty variable counts as unset.
    if (!text || !*text) return true;
    return parse(text, steps_, error);
}

void EventScript::fire(uint64_t frame) {
    if (next_ >= steps_.size()) return;
    if (!keys_installed_) {
        input::set_key_source(&kScriptedKeys);
        keys_installed_ = true;
    }
    // With steps at frames 8, 10 and 12, a call for frame 10 fires the first two and leaves the
    // index on the third. Steps whose frame was skipped over fire late rather than being lost.
    for (; next_ < steps_.size() && steps_[next_].frame <= frame; ++next_) {
        const Step& s = steps_[next_];
        switch (s.action) {
            case Action::kDown: push_key(s.scancode, true, s.shift); break;
            case Action::kUp: push_key(s.scancode, false, s.shift); break;
            case Action::kPress:
                push_key(s.scancode, true, s.shift);
                push_key(s.scancode, false, s.shift);
                break;
            case Action::kFingerDown: push_finger(true, s.x, s.y); break;
            case Action::kFingerUp: push_finger(false, s.x, s.y); break;
            case Action::kQuit: push_quit(); break;
        }
    }
}

}  // namespace kelvarune

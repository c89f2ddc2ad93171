/*
 * Turns hotkey text into a keycode with modifier bits and matches key-downs against the result.
 * Hotkeys and kHotkeyTable share one index, so the bind in slot i sets the edge named in row i.
 */
#include "host/input/hotkeys.h"

#include <SDL.h>

#include <cstring>

namespace kelvarune::input {

namespace {

struct ModPrefix {
    const char* text;
    uint16_t mods;
};

constexpr ModPrefix kPrefixes[] = {{"Ctrl+", kModCtrl}, {"Alt+", kModAlt}, {"Shift+", kModShift}};
constexpr uint16_t kGroups[] = {kModCtrl, kModAlt, kModShift};

bool strip_prefix(const char*& text, uint16_t& mods) {
    for (const ModPrefix& p : kPrefixes) {
        const size_t n = std::strlen(p.text);
        if (std::strncmp(text, p.text, n) != 0) continue;
        text += n;
        mods |= p.mods;
        return true;
    }
    return false;
}

}  // namespace

HotkeyBind parse_hotkey(const char* text) {
    if (!text || !*text) return {};
    uint16_t mods = 0;
    while (strip_prefix(text, mods)) {
    }
    // Prefixes alone, such as "Ctrl+", name no key and give an unbound hotkey.
    if (!*text) return {};
    const SDL_Keycode key = SDL_GetKeyFromName(text);
    if (key == SDLK_UNKNOWN) return {};
    return {static_cast<int32_t>(key), mods};
}

bool hotkey_mods_ok(HotkeyBind bind, uint16_t mods) {
    for (uint16_t group : kGroups) {
        // Each group mask covers the left and right key, so either side satisfies it. A bind
        // without Shift is refused while Shift is held.
        if (((bind.mods & group) != 0) != ((mods & group) != 0)) return false;
    }
    return true;
}

Hotkeys default_hotkeys() {
    Hotkeys h{};
    for (size_t i = 0; i < kHotkeyCount; ++i) h[i] = parse_hotkey(kHotkeyTable[i].default_text);
    return h;
}

void fire_hotkeys(const Hotkeys& hotkeys, int32_t keycode, uint16_t mods, HostInput& input) {
    for (size_t i = 0; i < kHotkeyCount; ++i) {
        const HotkeyBind& b = hotkeys[i];
        // Unbound slots hold key 0 and are skipped first, so a keycode of 0 cannot fire them.
        if (b.key == 0 || b.key != keycode || !hotkey_mods_ok(b, mods)) continue;
        if (kHotkeyTable[i].edge) input.*kHotkeyTable[i].edge = true;
    }
}

}  // namespace kelvarune::input

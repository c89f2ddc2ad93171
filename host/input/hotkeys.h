#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "host/input/host_input.h"

namespace kelvarune::input {

inline constexpr uint16_t kModCtrl = 0x00C0;
inline constexpr uint16_t kModAlt = 0x0300;
inline constexpr uint16_t kModShift = 0x0003;

// An SDL keycode (0 = unbound) with the modifier groups it needs.
struct HotkeyBind {
    int32_t key = 0;
    uint16_t mods = 0;
    bool operator==(const HotkeyBind& o) const { return key == o.key && mods == o.mods; }
};

struct HotkeyRow {
    const char* name;  // key in config.ini [KeyMap]
    const char* default_text;
    bool HostInput::*edge;  // set on key-down; null for Turbo, which is read held
};

inline constexpr size_t kHotkeyCount = 11;
inline constexpr size_t kTurboHotkey = 2;

inline constexpr std::array<HotkeyRow, kHotkeyCount> kHotkeyTable{{
    {"Fullscreen", "Alt+Return", &HostInput::toggle_fullscreen},
    {"Pause", "Shift+P", &HostInput::toggle_pause},
    {"Turbo", "Tab", nullptr},
    {"WindowBigger", "", &HostInput::window_bigger},
    {"WindowSmaller", "", &HostInput::window_smaller},
    {"VolumeUp", "", &HostInput::volume_up},
    {"VolumeDown", "", &HostInput::volume_down},
    {"DisplayPerf", "F", &HostInput::toggle_perf},
    {"SolarBrighter", "", &HostInput::solar_brighter},
    {"SolarDimmer", "", &HostInput::solar_dimmer},
    {"SolarLive", "", &HostInput::solar_live},
}};

using Hotkeys = std::array<HotkeyBind, kHotkeyCount>;

// "Ctrl+", "Alt+" and "Shift+" prefixes in any order, then an SDL key name. Key names need the
// keyboard's key map, so SDL's video subsystem must be up.
HotkeyBind parse_hotkey(const char* text);
// Each of the Ctrl, Alt and Shift groups is held exactly when the bind asks for it.
bool hotkey_mods_ok(HotkeyBind bind, uint16_t mods);
Hotkeys default_hotkeys();
// Sets the edge of every hotkey that this key-down fires, in table order.
void fire_hotkeys(const Hotkeys& hotkeys, int32_t keycode, uint16_t mods, HostInput& input);

}  // namespace kelvarune::input

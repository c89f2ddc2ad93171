#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace kelvarune {
class TouchHub;
}

namespace kelvarune::input {

inline constexpr size_t kFingerRecords = 10;

// The window's touch and on-screen pad settings.
struct TouchSettings {
    bool touch_controls = false;        // the pad feature is available
    bool pad_visible = false;
    bool pad_visibility_saved = false;  // the file or the user decided; the game's default no longer applies
    bool toggle_placed = false;
    float toggle_x = 0.0f;  // toggle centre as fractions of the area inside the safe insets
    float toggle_y = 0.0f;
    std::string config_dir;  // empty: nothing is saved
    bool game_touch_policy = false;
    uint32_t claims = 0;
    bool mouse_touch_emulation = false;
};

// One finger as the pump tracks it.
struct FingerRecord {
    int64_t finger_id = 0;
    float x = 0.0f;  // drawable pixels
    float y = 0.0f;
    uint16_t pad_buttons = 0;  // active high
    bool active = false;
    bool pad_touch = false;
    bool holds_toggle = false;
    bool toggle_moved = false;
    float start_x = 0.0f;
    float start_y = 0.0f;
    float grab_dx = 0.0f;  // toggle centre minus the finger-down position
    float grab_dy = 0.0f;
    bool to_hub = false;
};

using FingerRecords = std::array<FingerRecord, kFingerRecords>;

// Any of the pad, the game's touch handling or mouse emulation is on.
bool touch_modes_on(const TouchSettings& t);

// The [Touch] section of the config.ini at `path`; a missing file changes nothing.
void ini_scan_section(const std::string& path, TouchSettings& t);
// Rewrites config.ini in `config_dir` with a fresh [Touch] section at its end, through a temporary
// file and the safe replacement. True without work when there is no config directory.
bool save_touch_config(const TouchSettings& t, std::string* error);
// Shows or hides the pad (never shown without the feature), remembers the choice and saves it.
void set_pad_visible(TouchSettings& t, FingerRecords& fingers, bool visible);
// The game's touch policy, claims, pad default and mouse emulation; also sets the hub's claims
// and timing and writes the one policy line.
void configure_touch(TouchSettings& t, TouchHub& hub, bool game_touch_policy, uint32_t claims, int32_t pad_default,
                     bool mouse_touch_emulation, float px_per_mm, const std::array<int32_t, 4>& insets);

}  // namespace kelvarune::input

// The capture state the controller screens drive while they listen for a key, a mouse button or
// a pad button, Auto Map's walk, and the names the screens show. Starting a button capture ends a
// hotkey, camera or assist capture; starting a hotkey or camera capture ends the button capture.
#include <cstring>
#include <iterator>

#include "launcher/launcher_model_input.h"
#include "launcher/model/model_common.h"

using namespace launcher_model_detail;

namespace {

// The same twelve names in the same order as the SNES pad, and as many as the limit used when
// there is no profile.
constexpr const char* kButtonNames[] = {"Up", "Down", "Left", "Right", "A", "B",
                                        "X",  "Y",    "L",    "R",     "Start", "Select"};
constexpr const char* kHotkeyNames[] = {
    "Fullscreen",   "Reset",          "Pause",           "Pause (dimmed)",    "Fast-forward", "Window bigger",
    "Window smaller", "Volume up",    "Volume down",     "FPS readout",       "Toggle renderer",
    "Solar level up", "Solar level down", "Resume live solar", "Rewind",      "Save states menu",
    "Open launcher", "Fast-forward toggle"};
// Hotkey captures are checked against kLauncherHotkeyCount while names are looked up by the
// table's size, so the two must grow together.
static_assert(std::size(kHotkeyNames) == kLauncherHotkeyCount);

constexpr int32_t kCameraBindings = 12;
// One step for each of the PlayStation pad's 24 buttons; it also bounds the index into
// kPsxGamepadBindOrder.
constexpr int32_t kAutoMapSteps = 24;
// Lifts chord codes clear of the plain codes, which stop at 32.
constexpr int32_t kChordBase = 1000;

struct RelayText {
    const char* code;
    const char* text;
};

constexpr RelayText kRelayTexts[] = {
    {"ice_not_connected",
     "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show connected, "
     "remove anyone stuck, and press Play again. Spectators can't join a match carried by the host."},
    {"host_relay_unproven",
     "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
     "connected, then press Play again."},
    {"host_relay_spectators", "A match carried by the host can't include spectators. Remove them and press Play again."},
};
// One code, relay_unavailable, has two texts chosen by a flag, so it stays out of the table above.
constexpr const char* kRelayUnavailableNat =
    "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to show connected "
    "and remove any spectators.";
constexpr const char* kRelayUnavailable =
    "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. Check port "
    "forwarding/UPnP and remove any spectators.";

// Buttons a capture may target: the profile's, at most 24; 12 without a profile.
int32_t button_limit(const LauncherModel& m) {
    return m.profile ? clamp(m.profile->button_count, 0, kLauncherMaxButtons) : 12;
}

// Clamping keeps the result usable as an index into the eight-entry player arrays, whatever
// config_player holds.
int32_t shown_player(const LauncherModel& m) { return clamp(m.config_player, 0, kLauncherMaxPlayers - 1); }

// Buttons of the controller view's player: its pad type's when the profile lists that type.
int32_t bindable_buttons(const LauncherModel& m) {
    if (!m.profile) return 12;
    // Starts with the full count, which stays when no pad type matches. On the Genesis, pad_mode 0
    // gives 8 and pad_mode 1 gives 12.
    int32_t n = m.profile->button_count;
    const int32_t mode = m.settings.pad_mode[shown_player(m)];
    for (int i = 0; m.profile->pad_types && i < m.profile->pad_type_count; ++i) {
        if (m.profile->pad_types[i].id == mode) n = m.profile->pad_types[i].button_count;
    }
    return clamp(n, 0, kLauncherMaxButtons);
}

bool is_psx(const LauncherModel& m) { return m.profile && m.profile->id && std::strcmp(m.profile->id, "psx") == 0; }

bool gamepad_with_guid(const LauncherModel& m) {
    const int32_t p = shown_player(m);
    // Source 2 is a gamepad. Without a stored GUID the player is treated as a keyboard player by
    // Auto Map.
    return m.settings.player_source[p] == 2 && m.settings.pad_guid[p][0];
}

// Expects a button its caller has already checked. The flags of the other capture kinds are
// cleared so that one input cannot serve two captures, while the Auto Map fields are left alone
// because the walk itself starts its captures here.
void start_button_capture(LauncherModel* m, int button, int slot, bool pad) {
    m->capture_active = 1;
    m->capture_button = button;
    m->capture_slot = slot == 1 ? 1 : 0;
    m->capture_pad = pad ? 1 : 0;
    m->capture_mouse_ok = 1;
    m->camera_capture_active = 0;
    m->capture_assist = 0;
    m->hk_capture_active = 0;
}

// A pad capture of `button` when it is bindable, else a running capture turned to the pad.
void pad_capture_or_switch(LauncherModel* m, int button) {
    if (button >= 0 && button < button_limit(*m)) {
        start_button_capture(m, button, 0, true);
    } else if (m->capture_active) {
        // Only the device changes; the running capture keeps its target button. With no capture
        // running, an out-of-range button does nothing.
        m->capture_pad = 1;
    }
}

void capture_map_step(LauncherModel* m, int button) {
    // The player's source is read again at each step, so a change of device during the walk takes
    // effect at the next button.
    if (gamepad_with_guid(*m)) {
        m->map_all_pad = 1;
        pad_capture_or_switch(m, button);
    } else {
        m->map_all_pad = 0;
        if (button < button_limit(*m)) start_button_capture(m, button, 0, false);
    }
}

// Where a captured code goes: the assist binding's slot, else the shown player's button; null
// when the capture is not of the kind (key or pad) being stored, or its target is out of range.
int32_t* capture_target(LauncherModel* m, bool pad) {
    // The device must match too: while a pad capture runs, an incoming key finds no target and is
    // dropped.
    if (!m || !m->capture_active || (m->capture_pad != 0) != pad) return nullptr;
    const int32_t b = m->capture_button;
    if (m->capture_assist) {
        // capture_button holds a binding number here, not a button. It is checked against both the
        // model's count and the eight entries the settings have.
        if (b < 0 || b >= std::min(m->assist_binding_count, kLauncherAssistBindings)) return nullptr;
        return pad ? &m->settings.assist_pad[b] : &m->settings.assist_key[b];
    }
    // This limit follows the pad type and can be lower than the one checked at the start: with a
    // 3-button Genesis pad, a capture of button 9 may begin, yet nothing is stored for it.
    if (b < 0 || b >= bindable_buttons(*m)) return nullptr;
    const int32_t p = shown_player(*m);
    return pad ? &m->settings.pad_bind[p][b] : &m->settings.key_bind[p][b];
}

}  // namespace

extern "C" {

int launcher_model_begin_capture(LauncherModel* m, int button) { return launcher_model_begin_capture_slot(m, button, 0); }

// Returns 1 when the capture has started. Otherwise it returns the button limit, or 12 without a
// model, and leaves any running capture as it was.
int launcher_model_begin_capture_slot(LauncherModel* m, int button, int slot) {
    if (!m) return 12;
    const int32_t n = button_limit(*m);
    if (button < 0 || button >= n) return n;
    start_button_capture(m, button, slot, false);
    return 1;
}

int launcher_model_begin_pad_capture(LauncherModel* m, int button) {
    if (!m) return 12;
    const int32_t n = button_limit(*m);
    const bool valid = button >= 0 && button < n;
    pad_capture_or_switch(m, button);
    // An out-of-range button reports the limit even when the call has just turned a running
    // capture to the pad.
    return valid ? 1 : n;
}

// Works for the PlayStation profile only. Step 0 captures button 0 directly; later steps take
// their button from kPsxGamepadBindOrder, moved on by launcher_model_map_all_advance.
void launcher_model_begin_map_all(LauncherModel* m) {
    if (!m || !is_psx(*m)) return;
    m->map_all_step = 0;
    m->map_all_active = 1;
    m->map_all_pad = 0;
    if (gamepad_with_guid(*m)) {
        pad_capture_or_switch(m, 0);
    } else if (button_limit(*m) > 0) {
        start_button_capture(m, 0, 0, false);
    }
}

void launcher_model_map_all_advance(LauncherModel* m) {
    if (!m || !m->map_all_active) return;
    m->map_all_step += 1;
    // Checked before the order table is read, so index 24 is never used. The 24th advance ends the
    // walk together with its last capture.
    if (m->map_all_step >= kAutoMapSteps) {
        m->map_all_pad = 0;
        m->map_all_step = 0;
        m->capture_active = 0;
        m->capture_pad = 0;
        m->map_all_active = 0;
        return;
    }
    capture_map_step(m, kPsxGamepadBindOrder[m->map_all_step]);
}

void launcher_model_begin_assist_capture(LauncherModel* m, int binding, int pad) {
    if (!m || binding < 0 || binding >= m->assist_binding_count) return;
    m->capture_active = 1;
    // Assist and button captures share capture_active and capture_button; this flag tells
    // capture_target which settings array the number belongs to.
    m->capture_assist = 1;
    m->hk_capture_active = 0;
    m->capture_pad = pad ? 1 : 0;
    m->capture_button = binding;
    m->capture_slot = 0;
}

// Stores the key but leaves the capture active, so the caller ends it with
// launcher_model_cancel_capture or moves the walk on.
void launcher_model_set_captured_key(LauncherModel* m, int key) {
    if (int32_t* slot = capture_target(m, false)) *slot = key;
}

void launcher_model_set_captured_pad(LauncherModel* m, int code) {
    if (int32_t* slot = capture_target(m, true)) *slot = code;
}

int launcher_model_assist_pad_button_capture_binding(const LauncherModel* m, int binding, int button) {
    // 0 means no binding, which is why plain codes are the button number plus one.
    if (button < 0 || button >= 32) return 0;
    if (m && m->assist_pad_selector >= 0 && binding == m->assist_pad_selector) {
        // The selector's own binding holds a button mask instead of a number: button 3 gives 1000
        // + 8 = 1008 here and 4 elsewhere. A negative selector turns this off.
        return kChordBase + static_cast<int>(1u << button);
    }
    return button + 1;
}

void launcher_model_reset_player_bindings(LauncherModel* m, int player) {
    // Without defaults, or when the bindings are not kept in the settings, nothing is copied. An
    // out-of-range player is clamped, so -1 resets player 0.
    if (!m || !m->bindings_in_settings || !m->defaults_available) return;
    const int32_t p = clamp(player, 0, kLauncherMaxPlayers - 1);
    std::memcpy(m->settings.key_bind[p], m->defaults.key_bind[p], sizeof m->settings.key_bind[p]);
    std::memcpy(m->settings.pad_bind[p], m->defaults.pad_bind[p], sizeof m->settings.pad_bind[p]);
}

void launcher_model_reset_assist_bindings(LauncherModel* m) {
    if (!m) return;
    // Copies all eight entries, however many bindings the model offers.
    std::memcpy(m->settings.assist_key, m->assist_default_keys, sizeof m->settings.assist_key);
    std::memcpy(m->settings.assist_pad, m->assist_default_pads, sizeof m->settings.assist_pad);
}

void launcher_model_cancel_capture(LauncherModel* m) {
    if (!m) return;
    m->capture_active = 0;
    m->capture_assist = 0;
    m->capture_pad = 0;
    // Cancelling also drops the Auto Map walk, so a later advance does nothing. Hotkey and camera
    // captures have their own cancel calls.
    m->map_all_active = 0;
    m->map_all_pad = 0;
    m->map_all_step = 0;
}

void launcher_model_begin_hk_capture(LauncherModel* m, int hotkey) {
    if (!m || hotkey < 0 || hotkey >= kLauncherHotkeyCount) return;
    m->capture_active = 0;
    m->camera_capture_active = 0;
    m->hk_capture_active = 1;
    m->hk_capture_index = hotkey;
}

void launcher_model_cancel_hk_capture(LauncherModel* m) {
    if (m) m->hk_capture_active = 0;
}

void launcher_model_begin_camera_capture(LauncherModel* m, int binding) {
    if (!m || binding < 0 || binding >= kCameraBindings) return;
    m->capture_active = 0;
    // Clears the pad flag as well, so no device choice is left over from the button capture that
    // ends here.
    m->capture_pad = 0;
    m->hk_capture_active = 0;
    m->camera_capture_active = 1;
    m->camera_capture_index = binding;
}

void launcher_model_cancel_camera_capture(LauncherModel* m) {
    if (m) m->camera_capture_active = 0;
}

const char* launcher_button_name(int i) {
    return i >= 0 && i < static_cast<int>(std::size(kButtonNames)) ? kButtonNames[i] : "?";
}

const char* launcher_hotkey_name(int i) {
    return i >= 0 && i < static_cast<int>(std::size(kHotkeyNames)) ? kHotkeyNames[i] : "?";
}

// Codes are compared exactly. Null comes back for a missing, empty or unknown code, so the caller
// must be ready for it; the other results are constant texts that are not to be freed.
const char* launcher_model_relay_error_text(const char* code, int nat_flag) {
    if (!code || !*code) return nullptr;
    for (const RelayText& r : kRelayTexts) {
        if (std::strcmp(code, r.code) == 0) return r.text;
    }
    if (std::strcmp(code, "relay_unavailable") == 0) return nat_flag ? kRelayUnavailableNat : kRelayUnavailable;
    return nullptr;
}

}  // extern "C"

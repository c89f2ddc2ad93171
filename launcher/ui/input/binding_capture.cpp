/*
 * Turns the next fitting window event into a binding while the model waits for one. try_capture
 * routes by the model's capture flags: key presses go to key_press, other events to the mouse, pad
 * or assist rule, and an event that does not fit is swallowed while the capture goes on. The rules
 * write through the bind store or the model, then end the capture or move the map-all walk on.
 * capture_held_dpad adds polling for pads, because a direction already held sends no new event.
 * Both paths share wait_release, which blocks pad bindings until the pad rests.
 */
#include "launcher/ui/input/binding_capture.h"

#include <SDL2/SDL.h>

#include <bitset>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/binds/bind_rows.h"
#include "launcher/binds/hotkey_table.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_input.h"
#include "launcher/launcher_text.h"
#include "launcher/ui/frame/launcher_backend.h"

namespace kelvarune::launcher {
namespace {

constexpr int kAxisDeadRange = 19999;  // values up to this far from rest are ignored
// Axis codes are 100 + 2 * axis, plus 1 for the positive direction: axis 1 gives 102 and 103.
constexpr int kAxisBase = 100;
// Chord codes are 1000 plus a bit mask of the buttons: buttons 0 and 4 give mask 17 and code 1017.
constexpr int kChordBase = 1000;
// SDL scancodes end below 512, so mouse buttons 1 to 5 become 513 to 517 without clashing with a
// key.
constexpr int kMouseBase = 512;
constexpr int kPadLabelMax = 95;
// SDL's game-controller d-pad up, down, left and right: the only buttons PLAYSTATION's first four
// targets take.
constexpr int kDpadButtons[4] = {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                 SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
constexpr int kPsxStickFirst = 16;  // targets 16..23 are the stick directions
constexpr int kStickAxes = 4;       // SDL's left and right stick axes; the triggers follow

struct ConsoleName {
    const char* sdl;
    const char* shown;
};
constexpr ConsoleName kConsoleNames[] = {{"back", "select"},       {"leftstick", "l3"}, {"rightstick", "r3"},
                                         {"leftshoulder", "l1"}, {"rightshoulder", "r1"}};

// Replaced as a whole by set_pad_queries; the pad code here reads pad state through it alone.
PadQueries s_queries = {launcher_input_gamepad_at_rest, launcher_input_gamepad_button_mask};

// The launcher_binds_ calls count players from 1, while the model's arrays use the index from
// player_index, which falls back to 0 when out of range.
int player_number(const LauncherModel& m) { return m.config_player + 1; }
int player_index(const LauncherModel& m) { return m.config_player >= 0 && m.config_player < 8 ? m.config_player : 0; }
bool two_key_slots(const LauncherModel& m) { return m.profile && m.profile->key_slots > 1; }

// The pad the capturing player has: its instance, else the connected pad with its GUID; 0 none.
int expected_pad(const LauncherModel& m) {
    const int p = player_index(m);
    if (m.pad_instance[p] != 0) return m.pad_instance[p];
    const char* guid = m.settings.pad_guid[p];
    // The GUID counts only while the player's source is a gamepad; a known instance, checked
    // first, wins whatever the source.
    if (m.settings.player_source[p] != kLauncherSourceGamepad || !guid[0]) return 0;
    for (int i = 0; i < g_pad_count; ++i) {
        if (std::strcmp(g_pads[i].guid, guid) == 0) return g_pads[i].instance_id;
    }
    return 0;
}

// A binding or unbinding ends the capture, or moves the PLAYSTATION map-all walk on.
bool finish(LauncherModel* m) {
    // Assist captures do not belong to the map-all walk, so they end here even while the walk is
    // active. The result is true in both cases, so callers can return it as "event used".
    if (m->map_all_active && !m->capture_assist) {
        launcher_model_map_all_advance(m);
    } else {
        launcher_model_cancel_capture(m);
    }
    return true;
}

// A key code (scancode, mouse code, or 0 for none) into the player's key slot.
void store_key(LauncherModel* m, int32_t code) {
    const int player = player_number(*m);
    const int target = m->capture_button;
    if (!two_key_slots(*m)) {
        launcher_binds_set_button(m, player, target, code);
    } else if (binds::system_is(m, "n64")) {
        // This store takes a kind and a value: a code goes in as kind 1, while none is kind 0 with
        // -1 instead of 0.
        launcher_binds_set_field(m, player, target, m->capture_slot, code ? 1 : 0, code ? code : -1);
    } else {
        launcher_binds_set_button_slot(m, player, target, m->capture_slot, code);
    }
}

// Checks the kinds in the order key_press uses: camera first, then the hotkey if no button capture
// is active, then pad, assist or key. Clearing a target of a map-all walk counts as its answer, so
// finish moves to the next one.
bool unbind(LauncherModel* m) {
    if (m->camera_capture_active) {
        launcher_binds_set_camera(m, m->camera_capture_index, 0);
        launcher_model_cancel_camera_capture(m);
        return true;
    }
    if (!m->capture_active) {
        if (m->hk_capture_active) {
            launcher_binds_set_hotkey(m, m->hk_capture_index, 0, 0);
            launcher_model_cancel_hk_capture(m);
        }
        return true;
    }
    if (m->capture_pad) {
        if (m->capture_assist) {
            launcher_model_set_captured_pad(m, 0);
        } else {
            launcher_binds_set_pad_button(m, player_number(*m), m->capture_button, 0, 0, 0);
        }
    } else if (m->capture_assist) {
        launcher_model_set_captured_key(m, 0);
    } else {
        store_key(m, 0);
    }
    return finish(m);
}

bool key_rule(LauncherModel* m, const SDL_KeyboardEvent& key) {
    // Escape and Backspace were handled before this, so other keys do nothing to a pad capture.
    if (m->capture_pad) return true;
    // The walk has already moved on when a held key repeats; without this check one long press
    // would fill the following targets too.
    if (key.repeat && m->map_all_active) return true;
    if (m->capture_assist) {
        launcher_model_set_captured_key(m, key.keysym.scancode);
    } else {
        store_key(m, key.keysym.scancode);
    }
    return finish(m);
}

// SDL numbers the eight modifier scancodes in one run from left Ctrl to right GUI.
bool modifier_key(SDL_Scancode code) { return code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI; }

bool key_press(LauncherModel* m, const SDL_KeyboardEvent& key) {
    if (key.keysym.sym == SDLK_ESCAPE) {
        launcher_model_cancel_capture(m);
        launcher_model_cancel_hk_capture(m);
        launcher_model_cancel_camera_capture(m);
        return true;
    }
    // A repeat is not a new unbind. In a map-all walk key_rule drops it, so holding Backspace
    // clears one target and not the rest.
    if (key.keysym.sym == SDLK_BACKSPACE && !key.repeat) return unbind(m);
    if (m->camera_capture_active) {
        launcher_binds_set_camera(m, m->camera_capture_index, key.keysym.scancode);
        launcher_model_cancel_camera_capture(m);
        return true;
    }
    if (m->capture_active) return key_rule(m, key);
    // A modifier alone leaves the hotkey capture waiting. Pressing Ctrl and then S ignores the
    // first event and stores S with Ctrl in its modifier state.
    if (modifier_key(key.keysym.scancode)) return true;
    launcher_binds_set_hotkey(m, m->hk_capture_index, key.keysym.sym, key.keysym.mod);
    launcher_model_cancel_hk_capture(m);
    return true;
}

bool mouse_rule(LauncherModel* m, const SDL_Event& e) {
    if (e.type != SDL_MOUSEBUTTONDOWN || e.button.button < 1 || e.button.button > 5) return true;
    // Mouse codes are taken just for button targets of profiles with two key slots; elsewhere the
    // click is swallowed and the capture stays.
    if (!two_key_slots(*m) || m->capture_assist) return true;
    launcher_binds_set_button_slot(m, player_number(*m), m->capture_button, m->capture_slot,
                                   kMouseBase + e.button.button);
    return finish(m);
}

// Pad events count only from the capturing player's pad; with none known, from any pad except
// on the systems whose pads are bound per pad.
bool from_expected(const LauncherModel& m, int which) {
    const int expected = expected_pad(m);
    if (expected != 0) return which == expected;
    return !binds::system_is(&m, "psx") && !binds::system_is(&m, "n64");
}

// Clears the wait once the expected pad holds nothing. The event that ends the wait does not bind,
// so the user has to press again.
void notice_rest(LauncherModel* m, int which) {
    if (from_expected(*m, which) && s_queries.at_rest(which)) m->wait_release = 0;
}

bool psx_accepts_button(const LauncherModel& m, int button) {
    if (!binds::system_is(&m, "psx")) return true;
    const int target = m.capture_button;
    // Target 0 takes d-pad up and nothing else, target 1 down, and so on; later targets refuse the
    // four d-pad buttons. A refused press leaves the capture waiting.
    if (target >= 0 && target < 4) return button == kDpadButtons[target];
    for (int dpad : kDpadButtons) {
        if (button == dpad) return false;
    }
    return true;
}

bool psx_accepts_axis(const LauncherModel& m, int axis) {
    // On PLAYSTATION the stick axes 0 to 3 fit targets from 16 on, while the triggers, axes 4 and
    // 5, fit every target.
    return !binds::system_is(&m, "psx") || axis >= kStickAxes || m.capture_button >= kPsxStickFirst;
}

bool pad_rule(LauncherModel* m, const SDL_Event& e) {
    switch (e.type) {
    case SDL_CONTROLLERBUTTONDOWN:
        if (m->wait_release) {
            notice_rest(m, e.cbutton.which);
            return true;
        }
        if (!from_expected(*m, e.cbutton.which) || !psx_accepts_button(*m, e.cbutton.button)) return true;
        // The store takes kind 1 for a button with no direction, and kind 2 for an axis with -1 or
        // 1.
        launcher_binds_set_pad_button(m, player_number(*m), m->capture_button, 1, e.cbutton.button, 0);
        return finish(m);
    case SDL_CONTROLLERBUTTONUP:
        if (m->wait_release) notice_rest(m, e.cbutton.which);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        if (!from_expected(*m, e.caxis.which)) return true;
        if (m->wait_release) {
            notice_rest(m, e.caxis.which);
            return true;
        }
        if (std::abs(e.caxis.value) <= kAxisDeadRange || !psx_accepts_axis(*m, e.caxis.axis)) return true;
        launcher_binds_set_pad_button(m, player_number(*m), m->capture_button, 2, e.caxis.axis,
                                      e.caxis.value < 0 ? -1 : 1);
        return finish(m);
    default: return true;
    }
}

// Assist shortcuts: a chord of held buttons, one button (never Select alone), or an axis.
bool assist_pad_rule(LauncherModel* m, const SDL_Event& e) {
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        const int button = e.cbutton.button;
        // Adding the pressed button's bit makes it count whether or not the query already reports
        // it.
        const uint32_t mask = s_queries.held_buttons(e.cbutton.which) | (1u << button);
        if (std::bitset<32>(mask).count() >= 2) {
            launcher_model_set_captured_pad(m, kChordBase + static_cast<int>(mask));
        } else if (std::strcmp(settings_pad_button_label(button), "select") == 0) {
            // Select alone keeps the capture open, so holding it and then pressing "a" records the
            // chord 1017.
            return true;
        } else {
            launcher_model_set_captured_pad(m, launcher_model_assist_pad_button_capture_binding(m, m->capture_button,
                                                                                                button));
        }
        launcher_model_cancel_capture(m);
    } else if (e.type == SDL_CONTROLLERAXISMOTION && std::abs(e.caxis.value) > kAxisDeadRange) {
        // Pulling trigger axis 4 gives 100 + 8 + 1 = 109.
        launcher_model_set_captured_pad(m, kAxisBase + 2 * e.caxis.axis + (e.caxis.value > 0 ? 1 : 0));
        launcher_model_cancel_capture(m);
    }
    return true;
}

// A button SDL's game controllers do not have (a made-up or damaged event) binds nothing.
bool unknown_button(const SDL_Event& e) {
    const bool button = e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP;
    return button && e.cbutton.button >= SDL_CONTROLLER_BUTTON_MAX;
}

}  // namespace

bool try_capture(LauncherModel* m, const SDL_Event& e) {
    if (!m) return false;
    const bool key_down = e.type == SDL_KEYDOWN;
    if (!m->capture_active) {
        if (!m->hk_capture_active && !m->camera_capture_active) return false;
        return key_down ? key_press(m, e.key) : true;
    }
    // Keys come before the device checks, so Escape and Backspace also work during a pad capture.
    if (key_down) return key_press(m, e.key);
    if (m->camera_capture_active) return true;
    if (!m->capture_pad) return mouse_rule(m, e);
    // Must come before the pad rules: assist_pad_rule shifts a 32-bit one by the button number,
    // which an event can carry up to 255.
    if (unknown_button(e)) return true;
    return m->capture_assist ? assist_pad_rule(m, e) : pad_rule(m, e);
}

void capture_held_dpad(LauncherModel* m) {
    if (!m || !m->capture_active || !m->capture_pad || m->capture_assist) return;
    const int pad = expected_pad(*m);
    if (m->wait_release) {
        // With no known pad there is nothing to ask about rest, so the wait stays.
        if (pad == 0) return;
        if (s_queries.at_rest(pad)) m->wait_release = 0;
    }
    const int target = m->capture_button;
    if (m->wait_release || pad == 0 || !binds::system_is(m, "psx") || target < 0 || target >= 4) return;
    const int button = kDpadButtons[target];
    // The bit tested is the target's own direction, so a direction held through a map-all step
    // cannot fill another d-pad target.
    if ((s_queries.held_buttons(pad) >> button & 1u) == 0) return;
    launcher_binds_set_pad_button(m, player_number(*m), target, 1, button, 0);
    finish(m);
}

const char* settings_pad_button_label(int button) {
    const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
    // SDL has no name for a number outside its buttons, so a chord bit beyond them reads "button".
    if (!name || !*name) return "button";
    for (const ConsoleName& n : kConsoleNames) {
        if (std::strcmp(name, n.sdl) == 0) return n.shown;
    }
    return name;
}

void settings_pad_label(int code, char* buf, size_t size) {
    std::string text;
    // Tested from the highest range down, since a chord code would also pass the axis and button
    // tests. 1017 has bits 0 and 4 set and reads "a + select".
    if (code >= kChordBase) {
        const uint32_t mask = static_cast<uint32_t>(code - kChordBase);
        for (int b = 0; b < 32; ++b) {
            if (!(mask >> b & 1u)) continue;
            if (!text.empty()) text += " + ";
            text += settings_pad_button_label(b);
        }
    } else if (code >= kAxisBase) {
        // Undoes the axis code: 103 / 2 - 50 is axis 1, and the odd code means the positive
        // direction, giving "lefty+".
        const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(code / 2 - 50));
        text = std::string(name && *name ? name : "axis") + (code % 2 ? '+' : '-');
    } else if (code > 0) {
        // Button codes are stored one higher than SDL's number, which leaves 0 free for unbound.
        text = settings_pad_button_label(code - 1);
    }
    if (text.empty()) text = "(unbound)";
    if (text.size() > kPadLabelMax) text.resize(kPadLabelMax);
    launcher_text_set(buf, size, text.c_str());
}

// Copies the two pointers. They are called without a null check, so a replacement must set both.
void set_pad_queries(const PadQueries& queries) { s_queries = queries; }

}  // namespace kelvarune::launcher

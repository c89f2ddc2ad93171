// Each player's input source and pad type, deadzones, the mouse, the gyro and the skip question.
#include <algorithm>
#include <cstring>

#include "launcher/launcher_model_input.h"
#include "launcher/launcher_text.h"
#include "launcher/model/model_common.h"

using namespace launcher_model_detail;

namespace {

// Changes the input part of the model's settings: each player's source, pad type, deadzone and pad
// identity, plus the mouse, gyro and skip settings. Setters bring out-of-range numbers into range
// or ignore them. A new source can also change the pad type, through follow_source, when the
// profile should supply pad types but lists none. Pad identity is kept in step by clearing it
// before a new source fills it in.
constexpr int32_t kNone = 0;
constexpr int32_t kAnalog = 1;
constexpr int32_t kDigital = 2;

int32_t player_index(int player) { return clamp(player, 0, kLauncherMaxPlayers - 1); }

bool profile_has_pad_types(const LauncherModel& m) {
    return m.profile && m.profile->pad_types && m.profile->pad_type_count > 0;
}

// The configuration asks for the profile's pad types, but the profile lists none: the source
// alone decides between analog and digital.
bool types_follow_source(const LauncherModel& m) {
    return m.pad_types_offered && m.pad_types_from_profile && !profile_has_pad_types(m);
}

// Call this after player_source is written, since it reads the stored value. Keyboard forces
// digital and gamepad forces analog, while no source leaves the last pad type in place.
void follow_source(LauncherModel* m, int32_t p) {
    const int32_t source = m->settings.player_source[p];
    if (!types_follow_source(*m)) return;
    if (source == kLauncherSourceKeyboard) m->settings.pad_mode[p] = kDigital;
    if (source == kLauncherSourceGamepad) m->settings.pad_mode[p] = kAnalog;
}

// Slot 0 stands for no pad. pad_instance cannot show that by itself, because 0 is also what an
// instance of 0 stores.
void clear_pad(LauncherModel* m, int32_t p) {
    m->pad_instance[p] = 0;
    m->settings.pad_slot[p] = 0;
    m->pad_name[p][0] = '\0';
    m->settings.pad_guid[p][0] = '\0';
}

}  // namespace

extern "C" {

void launcher_model_set_pad_mode(LauncherModel* m, int player, int type) {
    if (!m || !m->pad_types_offered || !m->pad_types_from_profile) return;
    const int32_t p = clamp(player, 0, 1);
    int32_t& mode = m->settings.pad_mode[p];
    if (profile_has_pad_types(*m)) {
        for (int i = 0; i < m->profile->pad_type_count; ++i) {
            // An id the profile doesn't list leaves the current mode unchanged.
            if (m->profile->pad_types[i].id == type) mode = type;
        }
    } else if (m->settings.player_source[p] == kLauncherSourceKeyboard) {
        // A keyboard player can only be digital here, so a request for analog is ignored.
        if (type == kDigital) mode = kDigital;
    } else {
        // Anything up to 1, negatives included, becomes analog and anything above becomes digital,
        // so 7 is stored as 2.
        mode = type <= kAnalog ? kAnalog : kDigital;
    }
}

int launcher_model_active_button_count(const LauncherModel* m, int player) {
    if (!m || !m->profile) return 12;
    int32_t n = m->profile->button_count;
    if (profile_has_pad_types(*m)) {
        const int32_t mode = m->settings.pad_mode[clamp(player, 0, 1)];
        for (int i = 0; i < m->profile->pad_type_count; ++i) {
            // The matching pad type's count replaces the profile's general one, which stands when
            // no id matches.
            if (m->profile->pad_types[i].id == mode) n = m->profile->pad_types[i].button_count;
        }
    }
    return clamp(n, 0, kLauncherMaxButtons);
}

int launcher_model_cycle_player_src(LauncherModel* m, int player) {
    if (!m) return kNone;
    const int32_t p = player_index(player);
    int32_t& source = m->settings.player_source[p];
    // Clamping first lets a stray stored value rejoin the cycle: -4 becomes 0, then 1.
    source = (clamp(source, kNone, kLauncherSourceGamepad) + 1) % 3;
    follow_source(m, p);
    return source;
}

int launcher_model_set_source(LauncherModel* m, int player, int source, int instance, const char* name,
                              const char* guid) {
    if (!m) return kNone;
    const int32_t p = player_index(player);
    const int32_t s = source < 0 ? kNone : std::min(source, kLauncherSourceGamepad);
    m->settings.player_source[p] = s;
    // Done for every source, so switching to the keyboard or to none leaves no trace of the
    // previous pad.
    clear_pad(m, p);
    if (s == kLauncherSourceGamepad) {
        m->pad_instance[p] = instance;
        // Stored one higher than the instance, so instance 0 gives slot 1 and 0 stays free for no
        // pad.
        m->settings.pad_slot[p] = instance + 1;
        launcher_text_set(m->pad_name[p], name ? name : "Gamepad");
        launcher_text_set(m->settings.pad_guid[p], guid);
    }
    if (source >= 0) follow_source(m, p);
    return s;
}

const char* launcher_model_player_src_label(const LauncherModel* m, int player) {
    const LauncherModel& r = read(m);
    const int32_t p = player_index(player);
    const int32_t source = r.settings.player_source[p];
    if (source <= kNone) return "None";
    if (source == kLauncherSourceKeyboard) {
        return p == 0 && r.mouse_offered && r.settings.mouse_enabled ? "Keyboard + Mouse" : "Keyboard";
    }
    // "Gamepad" is the placeholder launcher_model_set_source stores for an unnamed pad, so the
    // GUID is preferred over it.
    if (r.pad_name[p][0] && std::strcmp(r.pad_name[p], "Gamepad") != 0) return r.pad_name[p];
    if (r.settings.pad_guid[p][0]) return r.settings.pad_guid[p];
    return "Gamepad";
}

int launcher_model_deadzone_delta(LauncherModel* m, int player, int d) {
    // The setter clamps the sum, so 95 plus 10 ends at 100. The return value is 0 in every case,
    // not the new deadzone.
    if (m) launcher_model_set_deadzone(m, player, m->settings.deadzone[player_index(player)] + d);
    return 0;
}

void launcher_model_set_deadzone(LauncherModel* m, int player, int value) {
    if (m) m->settings.deadzone[player_index(player)] = clamp(value, 0, 100);
}

void launcher_model_set_mouse_source(LauncherModel* m, int flag) {
    if (!gated(m, &LauncherModel::mouse_offered)) return;
    m->settings.player_source[0] = kLauncherSourceKeyboard;
    clear_pad(m, 0);
    follow_source(m, 0);
    // A flag of 0 turns the mouse off, but player 0 has still been moved to the keyboard and lost
    // its pad.
    m->settings.mouse_enabled = flag ? 1 : 0;
}

void launcher_model_set_mouse_sensitivity(LauncherModel* m, float value) {
    if (m) m->settings.mouse_sensitivity = std::min(std::max(value, 0.01f), 0.5f);
}

void launcher_model_toggle_mouse_invert_x(LauncherModel* m) {
    if (m) toggle(m->settings.mouse_invert_x);
}

void launcher_model_toggle_mouse_invert_y(LauncherModel* m) {
    if (m) toggle(m->settings.mouse_invert_y);
}

void launcher_model_set_mouse_bind(LauncherModel* m, int click, int button) {
    // Every negative button is stored as -1, and a click outside 0 to 2 is ignored.
    if (m && click >= 0 && click <= 2) m->settings.mouse_bind[click] = button < 0 ? -1 : button;
}

void launcher_model_set_gyro_sensitivity(LauncherModel* m, float value) {
    if (gated(m, &LauncherModel::gyro_offered)) m->settings.gyro_sensitivity = std::min(std::max(value, 0.25f), 4.0f);
}

void launcher_model_request_skip_toggle(LauncherModel* m) {
    if (!m) return;
    // Turning skipping off takes effect at once. Turning it on only opens the question, and the
    // setting changes in launcher_model_skip_confirm.
    if (m->settings.skip_launcher) {
        m->settings.skip_launcher = 0;
    } else {
        m->skip_confirm_open = 1;
    }
}

void launcher_model_skip_confirm(LauncherModel* m) {
    if (!m) return;
    m->settings.skip_launcher = 1;
    m->skip_confirm_open = 0;
}

void launcher_model_skip_cancel(LauncherModel* m) {
    if (m) m->skip_confirm_open = 0;
}

}  // extern "C"

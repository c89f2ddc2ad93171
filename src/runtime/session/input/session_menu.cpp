/*
 * Answers the in-game menu's callbacks. A key is looked up in one table of settings and commands
 * the session owns; a key without a row goes to the game's hook in RunOptions, when there is one.
 * A row either acts on the window at once or changes RuntimeUiContext, where requests wait for the
 * frame loop. Text callbacks skip the table and go straight to the game. The solar sensor's
 * brightness is chosen here too, from two globals that hold the override step and the game's
 * provider.
 */
#include "runtime/session/input/session_menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include "host/window/host_window.h"
#include "runtime/config/run_options.h"

namespace kelvarune {

int (*g_solar_game_provider)() = nullptr;
int32_t g_solar_override_step = -1;

namespace {

// Bounds of the sensitivity factor. The menu shows it in percent: a factor of 1.5 reads as 150,
// and 150 is written back as 1.5, so these bounds are 25 and 400 there.
constexpr float kGyroMin = 0.25f;
constexpr float kGyroMax = 4.0f;

// Who decides whether an item can be used: the game (kDefault), the assist switch when the tools
// are gated and otherwise the game (kAssist), or the window not being fullscreen (kWindowed).
enum class Usable { kDefault, kAssist, kWindowed };

// A setting has get and set, a command has only action, and the null pointers steer the callbacks.
// Reading or writing a command returns 0 without asking the game, while an action on a setting's
// key is passed on to the game.
struct Answer {
    const char* key;
    int (*get)(RuntimeUiContext& c, HostWindow& w);
    void (*set)(RuntimeUiContext& c, HostWindow& w, int value);
    void (*action)(RuntimeUiContext& c);
    Usable usable;
};

int flag(bool on) { return on ? 1 : 0; }

void close_menu(RuntimeUiContext& c) { recomp_runtime_ui_close(c.menu); }

// One row per key the session answers itself; every other key belongs to the game.
constexpr Answer kAnswers[] = {
    {"display.fullscreen", [](RuntimeUiContext&, HostWindow& w) { return w.fullscreen(); },
     [](RuntimeUiContext&, HostWindow& w, int v) { w.set_fullscreen(v); }, nullptr, Usable::kDefault},
    {"display.window_scale", [](RuntimeUiContext&, HostWindow& w) { return w.window_scale(); },
     [](RuntimeUiContext&, HostWindow& w, int v) { w.adjust_scale(v - w.window_scale()); }, nullptr,
     Usable::kWindowed},
    {"display.view_mode", [](RuntimeUiContext& c, HostWindow&) { return c.view_mode; },
     [](RuntimeUiContext& c, HostWindow&, int v) {
         // Only the wish is stored. ViewStep::update takes it up and clears the flag, because a
         // new view size also changes the PPU and the frame buffer, which are out of reach here.
         c.view_mode = v;
         c.view_mode_pending = true;
     },
     nullptr, Usable::kDefault},
    {"graphics.linear_filter", [](RuntimeUiContext&, HostWindow& w) { return flag(w.linear_filter()); },
     [](RuntimeUiContext&, HostWindow& w, int v) { w.set_linear_filter(v != 0); }, nullptr, Usable::kDefault},
    {"audio.enabled", [](RuntimeUiContext&, HostWindow& w) { return flag(w.audio_enabled()); },
     [](RuntimeUiContext&, HostWindow& w, int v) { w.set_audio_enabled(v != 0); }, nullptr, Usable::kDefault},
    {"audio.volume", [](RuntimeUiContext&, HostWindow& w) { return w.volume(); },
     [](RuntimeUiContext&, HostWindow& w, int v) { w.set_volume(v); }, nullptr, Usable::kDefault},
    {"display.fps_readout", [](RuntimeUiContext&, HostWindow& w) { return flag(w.fps_readout()); },
     [](RuntimeUiContext&, HostWindow& w, int v) { w.set_fps_readout(v != 0); }, nullptr, Usable::kDefault},
    {"system.state_slot", [](RuntimeUiContext& c, HostWindow&) { return c.state_slot; },
     [](RuntimeUiContext& c, HostWindow&, int v) { c.state_slot = std::clamp(v, 1, std::max(c.state_slot_count, 1)); },
     nullptr, Usable::kAssist},
    {"system.save_state", nullptr, nullptr,
     [](RuntimeUiContext& c) {
         // The slot number is copied, so choosing another slot afterwards does not redirect this
         // request. Slots start at 1, which leaves 0 free to mean no request.
         c.pending_save_slot = c.state_slot;
         close_menu(c);
     },
     Usable::kAssist},
    {"system.load_state", nullptr, nullptr,
     [](RuntimeUiContext& c) {
         // Same hand-over as for saving, in a field of its own, so a load does not overwrite a
         // waiting save.
         c.pending_load_slot = c.state_slot;
         close_menu(c);
     },
     Usable::kAssist},
    {"system.resume", nullptr, nullptr, [](RuntimeUiContext& c) { close_menu(c); }, Usable::kDefault},
    {"assist.enabled", [](RuntimeUiContext& c, HostWindow&) { return flag(c.assist_enabled); },
     [](RuntimeUiContext& c, HostWindow&, int v) {
         c.assist_enabled = v != 0;
         // In a gated menu the fast-forward item becomes unusable once the tools are off, so a
         // speed-up left running could not be switched off from there.
         if (!c.assist_enabled) c.fast_forward = false;
     },
     nullptr, Usable::kDefault},
    {"assist.fast_forward", [](RuntimeUiContext& c, HostWindow&) { return flag(c.fast_forward); },
     [](RuntimeUiContext& c, HostWindow&, int v) { c.fast_forward = v != 0; }, nullptr, Usable::kAssist},
    {"assist.fast_forward_speed", [](RuntimeUiContext& c, HostWindow&) { return c.fast_forward_speed; },
     [](RuntimeUiContext& c, HostWindow&, int v) { c.fast_forward_speed = std::clamp(v, kFastForwardMin, kFastForwardMax); },
     nullptr, Usable::kAssist},
    {"assist.rewind", nullptr, nullptr,
     [](RuntimeUiContext& c) {
         // Rewinding waits for the frame loop as well; the menu callback only raises the flag.
         c.rewind_requested = true;
         close_menu(c);
     },
     Usable::kAssist},
    {"input.gyro_sensitivity",
     [](RuntimeUiContext& c, HostWindow&) { return static_cast<int>(std::lround(*c.gyro_sensitivity * 100.0f)); },
     [](RuntimeUiContext& c, HostWindow&, int v) {
         *c.gyro_sensitivity = std::clamp(static_cast<float>(v) / 100.0f, kGyroMin, kGyroMax);
     },
     nullptr, Usable::kDefault},
};

// The table row for a key, or null when the game is to be asked. Keys are compared by their text,
// so the caller's pointer need not be the one in the table.
const Answer* answer_for(const RuntimeUiContext& c, const char* key) {
    if (!key) return nullptr;
    const std::string_view k = key;
    // Without a sensitivity to edit, the gyro item is the game's like any other key.
    if (k == "input.gyro_sensitivity" && !c.gyro_sensitivity) return nullptr;
    const auto it = std::find_if(std::begin(kAnswers), std::end(kAnswers), [&](const Answer& a) { return k == a.key; });
    return it == std::end(kAnswers) ? nullptr : it;
}

RuntimeUiContext* context(void* user) { return static_cast<RuntimeUiContext*>(user); }

const RunOptions* game(const RuntimeUiContext& c) { return c.options; }

// An item counts as usable unless the game supplies a menu_enabled hook that says otherwise.
int game_enabled(const RuntimeUiContext& c, const char* key) {
    const RunOptions* o = game(c);
    return o && o->menu_enabled ? o->menu_enabled(key) : 1;
}

int usable(const RuntimeUiContext& c, const Answer& a, const char* key) {
    switch (a.usable) {
        case Usable::kAssist:
            // With gating on and the tools off, "system.save_state" gives 0 and the game is not
            // asked; without gating the game's answer counts.
            return c.assist_gated ? flag(c.assist_enabled) : game_enabled(c, key);
        case Usable::kWindowed:
            // A missing window counts as windowed here, since runtime_ui_enabled can be called
            // without one.
            return flag(!c.window || c.window->fullscreen() == 0);
        case Usable::kDefault:
            break;
    }
    return game_enabled(c, key);
}

}  // namespace

int runtime_ui_get(void* user, const RecompRuntimeUiItem* item, int* out) {
    RuntimeUiContext* c = context(user);
    // The table's getters take the window by reference, so a null window must be turned away
    // first. That holds for the game's own keys too.
    if (!c || !c->window || !item || !out) return 0;
    if (const Answer* a = answer_for(*c, item->key)) {
        if (!a->get) return 0;
        *out = a->get(*c, *c->window);
        return 1;
    }
    const RunOptions* o = game(*c);
    return o && o->menu_get ? o->menu_get(item->key, out) : 0;
}

int runtime_ui_set(void* user, const RecompRuntimeUiItem* item, int value) {
    RuntimeUiContext* c = context(user);
    if (!c || !c->window || !item) return 0;
    if (const Answer* a = answer_for(*c, item->key)) {
        // Command rows have no setter; returning here keeps their keys from reaching the game as
        // values.
        if (!a->set) return 0;
        a->set(*c, *c->window, value);
        return 1;
    }
    const RunOptions* o = game(*c);
    return o && o->menu_set ? o->menu_set(item->key, value) : 0;
}

int runtime_ui_action(void* user, const RecompRuntimeUiItem* item) {
    RuntimeUiContext* c = context(user);
    // No window is needed, because actions work on the context alone.
    if (!c || !item) return 0;
    if (const Answer* a = answer_for(*c, item->key); a && a->action) {
        a->action(*c);
        return 1;
    }
    const RunOptions* o = game(*c);
    return o && o->menu_action ? o->menu_action(item->key) : 0;
}

int runtime_ui_enabled(void* user, const RecompRuntimeUiItem* item) {
    RuntimeUiContext* c = context(user);
    // Without a context or an item the answer is usable, unlike the other callbacks, where 0 means
    // not handled.
    if (!c || !item) return 1;
    if (const Answer* a = answer_for(*c, item->key)) return usable(*c, *a, item->key);
    return game_enabled(*c, item->key);
}

int runtime_ui_get_text(void* user, const RecompRuntimeUiItem* item, char* buffer, uint64_t size) {
    RuntimeUiContext* c = context(user);
    if (!c || !item || !buffer || size == 0) return 0;
    const RunOptions* o = game(*c);
    return o && o->menu_get_text ? o->menu_get_text(item->key, buffer, static_cast<size_t>(size)) : 0;
}

int runtime_ui_set_text(void* user, const RecompRuntimeUiItem* item, const char* text) {
    RuntimeUiContext* c = context(user);
    if (!c || !item || !text) return 0;
    const RunOptions* o = game(*c);
    return o && o->menu_set_text ? o->menu_set_text(item->key, text) : 0;
}

int solar_host_brightness() {
    const int32_t step = g_solar_override_step;
    // Step 3 gives 24. Step -1, or 9 and above, lies outside the nine entries and falls through to
    // the game's provider.
    if (step >= 0 && step < static_cast<int32_t>(std::size(kSolarSteps))) return kSolarSteps[step];
    return g_solar_game_provider ? g_solar_game_provider() : 0;
}

// Installing again replaces the game's provider and drops an override chosen earlier.
void install_solar_brightness(gba::GbaSolarSensor& sensor, int (*game_provider)()) {
    g_solar_game_provider = game_provider;
    g_solar_override_step = -1;
    // The lambda captures nothing and reads the globals on each call, so a changed override step
    // takes effect without another install.
    sensor.brightness_provider = [](const gba::GbaSolarSensor&) { return solar_host_brightness(); };
}

}  // namespace kelvarune

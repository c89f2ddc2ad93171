/*
 * Decides which events the runtime menu takes from the game, and shields a menu opened by touch
 * from the fingers that opened it. runtime_menu_consumes offers the event to the menu first and
 * then notes in InputState which presses it took. open_runtime_menu_from_touch counts the fingers
 * still down, and finger_guard_drops swallows touch and mouse events until they have lifted and a
 * short delay has passed.
 */
#include <SDL.h>

#include "host/host_clock.h"
#include "host/input/pump_steps.h"
#include "host/menu/runtime_ui.h"
#include "host/touch/touch_hub.h"

namespace kelvarune::input {

namespace {

// SDL can derive mouse events from touches, and these may still arrive after the last finger has
// lifted.
constexpr uint32_t kMouseSuppressMs = 250;

struct KeyCode {
    SDL_Scancode scancode;
    int code;
};

constexpr KeyCode kMenuKeys[] = {
    {SDL_SCANCODE_RETURN, RECOMP_RUNTIME_UI_INPUT_ACCEPT}, {SDL_SCANCODE_SPACE, RECOMP_RUNTIME_UI_INPUT_ACCEPT},
    {SDL_SCANCODE_ESCAPE, RECOMP_RUNTIME_UI_INPUT_BACK},   {SDL_SCANCODE_AC_BACK, RECOMP_RUNTIME_UI_INPUT_BACK},
    {SDL_SCANCODE_RIGHT, RECOMP_RUNTIME_UI_INPUT_RIGHT},   {SDL_SCANCODE_LEFT, RECOMP_RUNTIME_UI_INPUT_LEFT},
    {SDL_SCANCODE_DOWN, RECOMP_RUNTIME_UI_INPUT_DOWN},     {SDL_SCANCODE_UP, RECOMP_RUNTIME_UI_INPUT_UP},
};

struct ButtonCode {
    SDL_GameControllerButton button;
    int code;
};

constexpr ButtonCode kMenuButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, RECOMP_RUNTIME_UI_INPUT_ACCEPT},
    {SDL_CONTROLLER_BUTTON_B, RECOMP_RUNTIME_UI_INPUT_BACK},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, RECOMP_RUNTIME_UI_INPUT_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, RECOMP_RUNTIME_UI_INPUT_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, RECOMP_RUNTIME_UI_INPUT_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, RECOMP_RUNTIME_UI_INPUT_RIGHT},
};

// Returns -1 for a key without a menu code; callers test for code >= 0.
int key_code(SDL_Scancode scancode) {
    for (const KeyCode& k : kMenuKeys) {
        if (k.scancode == scancode) return k.code;
    }
    return -1;
}

int button_code(uint8_t button) {
    for (const ButtonCode& b : kMenuButtons) {
        if (b.button == button) return b.code;
    }
    return -1;
}

bool is_key(const SDL_Event& e) { return e.type == SDL_KEYDOWN || e.type == SDL_KEYUP; }
bool is_button(const SDL_Event& e) { return e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP; }

bool is_mouse(uint32_t type) {
    return type == SDL_MOUSEMOTION || type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP;
}

// Key and button events the menu takes even while it is closed.
bool opens_or_toggles(RecompRuntimeUi* ui, const SDL_Event& e) {
    const bool open = recomp_runtime_ui_is_open(ui) != 0;
    // Escape is handled here only while the menu is closed. Once open, it falls through to
    // menu_takes and is sent as BACK.
    if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE && !open) {
        recomp_runtime_ui_open(ui);
        return true;
    }
    if (is_button(e) && e.cbutton.button == SDL_CONTROLLER_BUTTON_GUIDE) {
        if (e.type == SDL_CONTROLLERBUTTONDOWN) {
            if (open) {
                recomp_runtime_ui_close(ui);
            } else {
                recomp_runtime_ui_open(ui);
            }
        }
        // The release is taken as well, so the game never sees half of a GUIDE press.
        return true;
    }
    return false;
}

// A press the menu acted on is remembered until its release, which clears it whoever takes it.
// Other keys held while the menu was open reach the game again once it closes.
void note_menu_press(InputState& s, const SDL_Event& e, bool consumed) {
    if (is_key(e)) {
        const SDL_Scancode code = e.key.keysym.scancode;
        // The scancode is used as an index into menu_keys, so values outside the table must stop
        // here.
        if (code <= SDL_SCANCODE_UNKNOWN || code >= SDL_NUM_SCANCODES) return;
        if (e.type == SDL_KEYUP) s.menu_keys.reset(code);
        if (e.type == SDL_KEYDOWN && consumed && key_code(code) >= 0) s.menu_keys.set(code);
    } else if (is_button(e)) {
        const uint8_t button = e.cbutton.button;
        if (button >= SDL_CONTROLLER_BUTTON_MAX) return;
        const bool menu_button = button_code(button) >= 0 || button == SDL_CONTROLLER_BUTTON_GUIDE;
        if (e.type == SDL_CONTROLLERBUTTONUP) s.menu_buttons.reset(button);
        if (e.type == SDL_CONTROLLERBUTTONDOWN && consumed && menu_button) s.menu_buttons.set(button);
    }
}

bool menu_takes(InputState& s, const SDL_Event& e) {
    RecompRuntimeUi* ui = s.menu;
    if (opens_or_toggles(ui, e)) return true;
    // While the menu wants text, every event is taken, not just keys and buttons.
    if (recomp_runtime_ui_wants_text_input(ui)) return true;
    if (!is_key(e) && !is_button(e)) return false;
    const bool open = recomp_runtime_ui_is_open(ui) != 0;
    if (!open) return false;
    if (is_key(e)) {
        const int code = key_code(e.key.keysym.scancode);
        const bool down = e.type == SDL_KEYDOWN;
        if (code >= 0) recomp_runtime_ui_handle_input(ui, code, down, down && e.key.repeat ? 1 : 0);
    } else {
        const int code = button_code(e.cbutton.button);
        if (code >= 0) recomp_runtime_ui_handle_input(ui, code, e.type == SDL_CONTROLLERBUTTONDOWN, 0);
    }
    // An open menu also swallows keys and buttons it has no code for, which keeps them from the
    // game.
    return true;
}

}  // namespace

bool finger_guard_drops(InputState& s, const SDL_Event& e, uint32_t now) {
    // The signed difference survives the wrap of the 32-bit clock: deadline 100 at now 4294967246
    // is still 150 ms ahead. Zero means no deadline is set.
    const bool deadline_ahead =
        s.mouse_suppression_deadline != 0 && static_cast<int32_t>(s.mouse_suppression_deadline - now) > 0;
    if (s.swallowed_fingers <= 0 && !deadline_ahead) return false;
    // A finger that lands while the guard is up joins the count, so its lift is swallowed too.
    if (e.type == SDL_FINGERDOWN) {
        ++s.swallowed_fingers;
        return true;
    }
    if (e.type == SDL_FINGERUP) {
        // The delay starts at the last lift. A lift that nobody counted would take the number
        // below zero, hence the reset.
        if (--s.swallowed_fingers <= 0) {
            s.swallowed_fingers = 0;
            s.mouse_suppression_deadline = now + kMouseSuppressMs;
        }
        return true;
    }
    return e.type == SDL_FINGERMOTION || is_mouse(e.type);
}

bool runtime_menu_consumes(InputState& s, const SDL_Event& e) {
    if (!s.menu) return false;
    // The menu must act first, because note_menu_press records a press only if it was consumed.
    const bool consumed = menu_takes(s, e);
    note_menu_press(s, e, consumed);
    return consumed;
}

void clear_fingers(InputState& s) { s.fingers = FingerRecords{}; }

void open_runtime_menu_from_touch(InputState& s, const PumpFrame& f) {
    if (!s.menu || recomp_runtime_ui_is_open(s.menu)) return;
    // Counted before clear_fingers wipes the records; the guard needs to know how many lifts to
    // expect.
    int32_t count = 0;
    for (const FingerRecord& r : s.fingers) count += r.active ? 1 : 0;
    recomp_runtime_ui_open(s.menu);
    s.swallowed_fingers = count;
    // With fingers down, finger_guard_drops sets the deadline at the last lift. Without any, the
    // delay runs from now, on the same time base as the guard's now argument.
    s.mouse_suppression_deadline = count > 0 ? 0 : host_clock().ticks_ms() + kMouseSuppressMs;
    if (f.clear_imgui_mouse) f.clear_imgui_mouse(f.host);
    // The lifts of these fingers will be dropped, so hub and records are reset here; otherwise the
    // records would stay active.
    TouchHub::instance().cancel_all(touch_clock_ms());
    clear_fingers(s);
}

}  // namespace kelvarune::input

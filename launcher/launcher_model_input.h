#pragma once
// The controller screens' model side: each player's input source and pad type, deadzones, the
// mouse and gyro, the skip-launcher question, and the capture of a key, mouse or pad button
// that the screens' event handler then stores. Nothing here times out; the screens end captures.
#include "launcher/launcher_model.h"

// Auto Map's walk through the 24 PLAYSTATION buttons.
constexpr int32_t kPsxGamepadBindOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4,
                                              20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

extern "C" {

// Sources (0 none, 1 keyboard, 2 gamepad), pad types, deadzones.
void launcher_model_set_pad_mode(LauncherModel* m, int player, int type);
int launcher_model_active_button_count(const LauncherModel* m, int player);
int launcher_model_cycle_player_src(LauncherModel* m, int player);
int launcher_model_set_source(LauncherModel* m, int player, int source, int instance, const char* name,
                              const char* guid);
const char* launcher_model_player_src_label(const LauncherModel* m, int player);
int launcher_model_deadzone_delta(LauncherModel* m, int player, int d);
void launcher_model_set_deadzone(LauncherModel* m, int player, int value);

// Mouse and gyro.
void launcher_model_set_mouse_source(LauncherModel* m, int flag);
void launcher_model_set_mouse_sensitivity(LauncherModel* m, float value);
void launcher_model_toggle_mouse_invert_x(LauncherModel* m);
void launcher_model_toggle_mouse_invert_y(LauncherModel* m);
void launcher_model_set_mouse_bind(LauncherModel* m, int click, int button);
void launcher_model_set_gyro_sensitivity(LauncherModel* m, float value);

// Skip the launcher on boot, after a confirmation.
void launcher_model_request_skip_toggle(LauncherModel* m);
void launcher_model_skip_confirm(LauncherModel* m);
void launcher_model_skip_cancel(LauncherModel* m);

// Capture.
int launcher_model_begin_capture(LauncherModel* m, int button);
int launcher_model_begin_capture_slot(LauncherModel* m, int button, int slot);
int launcher_model_begin_pad_capture(LauncherModel* m, int button);
void launcher_model_begin_map_all(LauncherModel* m);
void launcher_model_map_all_advance(LauncherModel* m);
void launcher_model_begin_assist_capture(LauncherModel* m, int binding, int pad);
void launcher_model_set_captured_key(LauncherModel* m, int key);
void launcher_model_set_captured_pad(LauncherModel* m, int code);
int launcher_model_assist_pad_button_capture_binding(const LauncherModel* m, int binding, int button);
void launcher_model_reset_player_bindings(LauncherModel* m, int player);
void launcher_model_reset_assist_bindings(LauncherModel* m);
void launcher_model_cancel_capture(LauncherModel* m);
void launcher_model_begin_hk_capture(LauncherModel* m, int hotkey);
void launcher_model_cancel_hk_capture(LauncherModel* m);
void launcher_model_begin_camera_capture(LauncherModel* m, int binding);
void launcher_model_cancel_camera_capture(LauncherModel* m);

// Names and texts; "?" or null past the tables.
const char* launcher_button_name(int i);
const char* launcher_hotkey_name(int i);
const char* launcher_model_relay_error_text(const char* code, int nat_flag);

}  // extern "C"

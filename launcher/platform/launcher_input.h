#pragma once
#include <stdint.h>

#include "launcher/launcher_pad_state.h"

// Game controllers for the launcher's own input, binding capture and gyro display. Controllers
// are opened as they appear (at most 8 at once) and closed when they go. Main thread only.
extern "C" {

int launcher_input_poll(LauncherPadState* states, int capacity, int want_gyro);
// 1 when no button is down and every axis is at rest, or when no open controller has the id.
int launcher_input_gamepad_at_rest(int instance_id);
// Bit b for each held SDL game-controller button b (0..20).
uint32_t launcher_input_gamepad_button_mask(int instance_id);
void launcher_input_shutdown(void);

}

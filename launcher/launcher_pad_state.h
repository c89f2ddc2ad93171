#pragma once
// One connected game controller as the launcher's poll reports it; the screen loop hands these
// records to the bind stores that give pads to players.
#include <stdint.h>

extern "C" {

typedef struct LauncherPadState {
    int32_t instance_id;
    char name[64];  // "Gamepad" when SDL has none
    char guid[40];
    int32_t gyro_valid;  // 1 when a gyro reading was taken this poll
    float gyro_z;        // roll rate, radians per second
} LauncherPadState;
}

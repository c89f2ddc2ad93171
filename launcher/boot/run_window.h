#pragma once
// The launcher's flat entry: opens the window, runs the screens over the model and reports
// what the user chose. Main thread only.
#include <stddef.h>

#include "launcher/launcher_config.h"
#include "launcher/launcher_settings.h"

enum LauncherRunResult {
    kLauncherRunPlay = 0,
    kLauncherRunQuit = 1,
    kLauncherRunNone = 2,  // the picker self-test ran, or the window did not open
    kLauncherRunRelaunch = 3,
};

extern "C" {

int recomp_launcher_run_window(const char* title, RecompLauncherCSettings* settings, const RecompLauncherCConfig* config,
                               const char* exe_dir, const char* initial_rom, char* launch_path, size_t launch_path_size);
// 1 and the executable to relaunch (cut to fit) when the last run ended with one.
int recomp_launcher_relaunch_exe(char* buffer, size_t size);
void recomp_launcher_set_preserve_sdl(int preserve);
}

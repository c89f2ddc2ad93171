#pragma once
// The config.ini keys that the SUPER NINTENDO profile keeps in the settings record. Other
// profiles keep their settings in the seam's `Launcher` section, so these do nothing for them.
#include "launcher/launcher_config.h"
#include "launcher/launcher_settings.h"

extern "C" {

// ASCII letters compared without case; null equals only null.
int equal(const char* a, const char* b);

int launcher_settings_supported(const RecompLauncherCConfig* config);
void launcher_settings_load(RecompLauncherCSettings* settings, const RecompLauncherCConfig* config);
// Writes each key whose value differs from `before`, key by key, keeping the rest of the file.
void launcher_settings_save(const RecompLauncherCSettings* settings, const RecompLauncherCSettings* before,
                            const RecompLauncherCConfig* config);
}

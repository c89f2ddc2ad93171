#pragma once
// The model's ROM patch: the chosen patch file, the prepared copy in the patched-ROM cache that
// Play hands to the game, and the MSU-1 patch offer.
#include "launcher/launcher_model.h"

extern "C" {

// Only where patching is offered; choosing a patch forgets the prepared copy.
void launcher_model_set_rom_patch(LauncherModel* m, const char* path);
void launcher_model_clear_rom_patch(LauncherModel* m);
void launcher_model_toggle_rom_patch(LauncherModel* m);
// Run before Play: 1 when the game may start, with the patched copy prepared when one is asked
// for; 0 with the reason in rom_patch_status.
int launcher_model_prepare_rom_patch(LauncherModel* m);
void launcher_model_apply_msu1_patch(LauncherModel* m);
void launcher_model_skip_msu1_patch(LauncherModel* m);

}

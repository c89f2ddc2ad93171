#pragma once
// The launcher's build jobs: the starters of the one background job (disc preparation, rebuild,
// toolchain install, the two movie optimisations, BIOS preparation), the "generate" answers that
// pick a job once the user accepts a BIOS the build must still prepare, and the per-frame poll
// that takes the job's progress and applies its result. The work is the configuration's
// callbacks; without them every starter leaves the model as it was.
#include "launcher/launcher_model.h"

extern "C" {

// Starters: each does nothing while a job runs or without its callback.
void launcher_model_start_prepare_disc(LauncherModel* m, const char* path);
void launcher_model_start_rebuild(LauncherModel* m);
void launcher_model_request_pgo_optimize(LauncherModel* m);
void launcher_model_pgo_confirm_cancel(LauncherModel* m);
void launcher_model_pgo_confirm_accept(LauncherModel* m);
void launcher_model_request_fmv_timing_optimize(LauncherModel* m);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel* m);
void launcher_model_fmv_timing_confirm_accept(LauncherModel* m);
void launcher_model_begin_bios_prepare(LauncherModel* m);
// Passes the wizard's toolchain step at once when no install is needed, else starts one.
void launcher_model_start_ensure_toolchain(LauncherModel* m);

// The BIOS confirmation's "Generate & rebuild", the wizard's regenerate button and Play's
// generate answer.
void launcher_model_bios_confirm_accept(LauncherModel* m);
void launcher_model_setup_start_bios_regen(LauncherModel* m);
void launcher_model_bios_play_generate(LauncherModel* m);

// Called every frame while the launcher draws.
void launcher_model_poll_prepare_disc(LauncherModel* m);

}  // extern "C"

#pragma once
// The pre-boot step's parts, with the program's folder given, so each can be checked alone.
#include <string>
#include <vector>

#include "launcher/launcher_seam.h"
#include "launcher/launcher_settings.h"
#include "runtime/config/run_options.h"

namespace kelvarune::launcher {

// The whole step with the files of `exe_dir`; the result is that of kelvarune_launcher_preboot.
int run_preboot(std::vector<std::string>& arguments, const RunOptions& options, const std::string& exe_dir);

// What the user chose, back into the seam's records, within the ranges the session accepts.
void copy_back_settings(const RecompLauncherCSettings& settings, const RunOptions& options,
                        kelvarune_seam::SeamConfig* config);
void copy_back_solar(const RecompLauncherCSettings& settings, kelvarune_seam::SeamSolar* solar);

}  // namespace kelvarune::launcher

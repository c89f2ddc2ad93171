#pragma once
// The pre-boot step's parts, with the program's folder given, so each can be checked alone.
#include <string>
#include <vector>

#include "launcher/launcher_settings.h"
#include "launcher/seam/launcher_seam.h"
#include "runtime/config/run_options.h"

namespace kelvarune::launcher {

// The whole step with the files of `exe_dir`; the result is that of kelvarune_launcher_preboot.
int run_preboot(std::vector<std::string>& arguments, const RunOptions& options, const std::string& exe_dir);

// The files the step keeps, beside the program unless the game names them otherwise.
struct PrebootFiles {
    std::string config;  // config.ini
    std::string rom_cfg;
    std::string bios_cfg;
};

// After Play: the settings saved, the chosen ROM and BIOS remembered, and all of it appended to
// the arguments as session options.
void after_play(std::vector<std::string>& arguments, const RecompLauncherCSettings& settings, const char* launch_path,
                const PrebootFiles& files, const RunOptions& options, kelvarune_seam::SeamConfig* config,
                kelvarune_seam::SeamSolar* solar);

// What the user chose, back into the seam's records, within the ranges the session accepts.
void copy_back_settings(const RecompLauncherCSettings& settings, const RunOptions& options,
                        kelvarune_seam::SeamConfig* config);
void copy_back_solar(const RecompLauncherCSettings& settings, kelvarune_seam::SeamSolar* solar);

}  // namespace kelvarune::launcher

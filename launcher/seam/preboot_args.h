#pragma once
// The pre-boot step's work on the argument vector: the launcher's own two switches taken out, the
// decision whether the launcher may show, and the launcher's settings appended as session options.
#include <string>
#include <vector>

#include "launcher/seam/launcher_seam.h"
#include "runtime/config/run_options.h"

namespace kelvarune::launcher {

struct PrebootScan {
    bool requested = false;        // "--launcher"
    bool refused = false;          // "--no-launcher" or KELVARUNE_NO_LAUNCHER
    bool non_interactive = false;  // an option of a run that shows nothing or is driven
};

// Rebuilds `arguments` without "--launcher" and "--no-launcher"; element 0 is kept unchecked.
// Only whole elements count: "--tcp=1" is not "--tcp".
PrebootScan scan_preboot_arguments(std::vector<std::string>& arguments);

// KELVARUNE_NO_LAUNCHER set, non-empty and not starting with '0'.
bool launcher_refused_by_environment();

// Whether the launcher may show: never for a non-interactive run or beside an embedding host,
// else when asked for or not refused.
bool launcher_may_show(const PrebootScan& scan, const RunOptions& options);

}  // namespace kelvarune::launcher

namespace kelvarune_seam {

// The settings as session options, after everything else: scale, volume, the filters, the screen,
// fullscreen, gyro sensitivity and the view, as far as the game offers them.
void seam_append_setting_args(std::vector<std::string>& arguments, const SeamConfig& config,
                              const kelvarune::RunOptions& options);

}  // namespace kelvarune_seam

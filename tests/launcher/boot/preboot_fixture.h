#pragma once
// A program folder of its own for the pre-boot step, with this program's options.
#include <string>
#include <vector>

#include "launcher/boot/preboot_steps.h"
#include "runtime/config/session_args.h"
#include "support/files/scratch_dir.h"
#include "support/session/scoped_env.h"
#include "launcher/thornvale_options.h"

namespace kvtest {

using Arguments = std::vector<std::string>;

// The session's own parser takes the vector as it stands.
inline bool session_parses(const Arguments& arguments) {
    std::vector<const char*> argv;
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    kelvarune::Args args;
    std::string error;
    return kelvarune::parse_cli(static_cast<int>(argv.size()), argv.data(), args, &error) && error.empty();
}

struct PrebootFolder {
    ScratchDir dir;
    // The environment of the caller's shell must not decide these runs.
    ScopedEnv no_refusal{"KELVARUNE_NO_LAUNCHER", nullptr};
    ScopedEnv no_record{"RECOMP_NETPLAY_LAUNCH", nullptr};
    ScopedEnv no_picker{"RECOMP_UI_PICKER_SELFTEST", nullptr};

    int run(Arguments& arguments, const kelvarune::RunOptions& options = thornvale_options()) const {
        return kelvarune::launcher::run_preboot(arguments, options, dir.path());
    }
};

}  // namespace kvtest

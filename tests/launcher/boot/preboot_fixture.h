#pragma once
// A program folder of its own for the pre-boot step, with this program's options.
#include <string>
#include <vector>

#include "launcher/boot/preboot_steps.h"
#include "runtime/config/session_args.h"
#include "support/files/scratch_dir.h"
#include "support/session/scoped_env.h"

namespace kvtest {

using Arguments = std::vector<std::string>;

inline kelvarune::RunOptions thornvale_options(const char* sha1 = "0123456789abcdef0123456789abcdef01234567") {
    kelvarune::RunOptions o{};
    o.title = "Thornvale";
    o.expected_rom_sha1 = sha1;
    o.max_view_width = 480;
    o.resize_max_width = 480;
    o.resize_view_supported = 1;
    o.assist_default = 1;
    o.fast_forward_default = 4;
    o.region = "USA";
    o.config_name = "game.toml";
    return o;
}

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

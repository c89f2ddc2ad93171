#pragma once
#include <cstdint>
#include <string>

#include "launcher/launcher_config.h"
#include "runtime/config/run_options.h"

// The console words of the Game Boy Advance profile, set on a zeroed record before anything else.
extern "C" void launcher_profile_apply(RecompLauncherCConfig* config);

namespace kelvarune::launcher {

extern const char* const kGbaBiosPatterns[2];  // the BIOS picker's filter
extern const char* const kAssistBindings[2];
extern const int32_t kAssistDefaultKeys[8];
extern const int32_t kAssistDefaultPads[8];
extern const char kAssistHelp[];

// What the pre-boot step has found or made beside the game's options.
struct GbaConfigInputs {
    std::string config_path;
    std::string keybinds_path;
    std::string rom_path;         // the resolved ROM; empty when none
    std::string patch_cache_dir;  // empty when none was created
    const RecompLauncherCModProvider* mod_provider = nullptr;  // null when mods are unavailable
    std::string rom_sha1_source;  // where the expected ROM digest comes from
    RecompLauncherCPlayCheck play_check = nullptr;  // the session's start-up checks
    void* play_check_user = nullptr;
};

// One launcher run's configuration record together with the texts it points to, which must
// outlive the run; it therefore stays where it was built.
class GbaLauncherConfig {
public:
    GbaLauncherConfig(const RunOptions& options, GbaConfigInputs inputs);
    GbaLauncherConfig(const GbaLauncherConfig&) = delete;
    GbaLauncherConfig& operator=(const GbaLauncherConfig&) = delete;

    const RecompLauncherCConfig& record() const { return record_; }

private:
    void set_view_offers(const RunOptions& options);
    void set_patch_offer(const RunOptions& options);

    GbaConfigInputs inputs_;
    std::string sram_path_;
    const char* expected_sha1_[1] = {};
    RecompLauncherCConfig record_{};
};

}  // namespace kelvarune::launcher

// What decides whether a session records, and what its recording's configuration holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "runtime/session/saves/session_replay.h"
#include "support/files/scratch_dir.h"

namespace {

using kelvarune::RecordingSwitches;

// Each later source can overrule the earlier ones: the game's default, then config.ini, then a
// mod, then the environment.
TEST(SessionReplaySwitches, ConfigurationThenModThenEnvironment) {
    kvtest::ScratchDir dir;
    const std::string off = dir.file("off.ini");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read. absent.ini is not created, which leaves the default in charge.
    std::ofstream(off) << "[Diagnostics]\nreplay_capture = 0\n";
    struct Case {
        const char* name;
        bool config_default;
        const char* ini;  // file name in the scratch folder
        bool mods;
        // 1 turns recording on, 0 turns it off and -1 leaves the decision to the configuration. It
        // counts only while `mods` is true.
        int mod;
        const char* environment;
        bool want;
    };
    const Case kCases[] = {
        {"game default", true, "absent.ini", false, -1, nullptr, true},
        {"config.ini off", true, "off.ini", false, -1, nullptr, false},
        {"mod turns it on", true, "off.ini", true, 1, nullptr, true},
        {"mod without a mod runtime", true, "off.ini", false, 1, nullptr, false},
        {"mod turns it off", true, "absent.ini", true, 0, nullptr, false},
        {"mod has no say", true, "off.ini", true, -1, nullptr, false},
        {"environment 0 wins", true, "absent.ini", true, 1, "0", false},
        {"environment yes wins", false, "off.ini", true, 0, "yes", true},
        {"empty environment is unset", true, "off.ini", false, -1, "", false},
    };
    for (const Case& c : kCases) {
        // Take "environment yes wins": the default is false, the file says 0 and the mod says 0,
        // yet "yes" gives true. An empty environment value is skipped, so the file's 0 stands.
        RecordingSwitches s;
        s.config_default = c.config_default;
        s.config_ini = dir.file(c.ini);
        s.mods_initialised = c.mods;
        s.mod_override = c.mod;
        s.environment = c.environment;
        EXPECT_EQ(kelvarune::recording_enabled(s), c.want) << c.name;
    }
}

TEST(SessionReplaySwitches, HistoryBudgetRangeAndBase) {
    constexpr uint64_t kMiB = 1ull << 20;
    struct Case {
        const char* text;
        uint64_t want;
    };
    // Sizes are in MiB, from 8 to 4096. A value outside falls back to 256 and is not clamped, so 4
    // gives 256, not 8. The prefix picks the base: "0x200" is 512 and "010" is octal 8. A sign or
    // trailing letters also give the default.
    const Case kCases[] = {
        {nullptr, 256 * kMiB}, {"", 256 * kMiB},  {"4", 256 * kMiB},     {"5000", 256 * kMiB},
        {"8", 8 * kMiB},       {"4096", 4096 * kMiB}, {"0x200", 512 * kMiB}, {"010", 8 * kMiB},
        {"12x", 256 * kMiB},   {"-16", 256 * kMiB},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(kelvarune::checkpoint_budget_from(c.text), c.want) << (c.text ? c.text : "(unset)");
}

TEST(SessionReplayConfig, WhatARecordingKeepsBesideItsSegments) {
    kelvarune::SessionStart start;
    start.program_path = "/opt/game/Thornvale";
    // Written in capitals to show that the configuration holds the hash in lower case.
    start.args.rom_sha1 = "ABCDEF0123";
    start.args.config_path = "/home/u/game.toml";
    start.args.save_path = "/home/u/thornvale.sav";
    kelvarune::RunOptions options{};
    options.title = "Thornvale";
    auto m = std::make_unique<kelvarune::SessionMachine>(start, options);
    // The variable overrides the folder for this first configuration. It must be cleared before
    // the second one below, which checks the folder used without it.
    setenv("KELVARUNE_DIAGNOSTICS_DIR", "/tmp/here", 1);
    const kelvarune::DiagnosticReplayConfig c = kelvarune::session_replay_config(*m, {"prog", "", "--rom", "x.gba"});
    unsetenv("KELVARUNE_DIAGNOSTICS_DIR");
    EXPECT_EQ(c.directory, "/tmp/here");
    EXPECT_EQ(c.app_name, "Thornvale");
    EXPECT_EQ(c.rom_sha1, "abcdef0123");
    EXPECT_EQ(c.title, "Thornvale");
    // The recorder's writer thread hashes the program, so the frames never wait for it.
    EXPECT_EQ(c.executable_hash, "");
    ASSERT_TRUE(c.executable_hash_source);
    EXPECT_EQ(c.executable_hash_source(), kelvarune::diagnostic_executable_hash());
    // Each pair holds the source path first and the suffix of the copy second. The checks below go
    // by position, so the order of the list matters here.
    ASSERT_EQ(c.copy_sidecars.size(), 4u);
    EXPECT_EQ(c.copy_sidecars[1].first, "/home/u/game.toml");
    EXPECT_EQ(c.copy_sidecars[1].second, ".game.toml");
    EXPECT_EQ(c.copy_sidecars[3].first, "/home/u/thornvale.sav");
    EXPECT_EQ(c.copy_sidecars[3].second, ".sav");
    // The program's own folder: the running test program's, not argv[0]'s.
    EXPECT_EQ(c.copy_sidecars[0].second, ".config.ini");
    EXPECT_EQ(c.copy_sidecars[0].first.find("/opt/game"), std::string::npos) << c.copy_sidecars[0].first;
    ASSERT_EQ(c.text_sidecars.size(), 1u);
    // One argument per line, with an empty argument kept as an empty line, so the positions
    // survive: four arguments give four line ends.
    EXPECT_EQ(c.text_sidecars[0].first, "prog\n\n--rom\nx.gba\n");
    EXPECT_EQ(c.text_sidecars[0].second, ".args.txt");
    // With the variable gone, recordings go under the program's own folder, which the first
    // sidecar's path reveals.
    const kelvarune::DiagnosticReplayConfig beside = kelvarune::session_replay_config(*m, {});
    EXPECT_EQ(beside.directory,
              (std::filesystem::path(c.copy_sidecars[0].first).parent_path() / "diagnostics" / "replays").string());
}

}  // namespace

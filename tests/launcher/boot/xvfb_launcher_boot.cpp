// The launcher on a real X display: a script plays or quits, and the pre-boot step hands the
// session what the user chose, or leaves every file as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "launcher/seam/launcher_seam.h"
#include "mods/mod_runtime.h"
#include "preboot_fixture.h"
#include "support/files/paths.h"
#include "support/session/headless_session.h"
#include "support/session/run_program.h"

namespace {

using kvtest::Arguments;
using kvtest::PrebootFolder;
using kvtest::ScopedEnv;

// The footer's PLAY button of a 1100 x 880 launcher window, in window coordinates.
constexpr char kClickPlay[] = "wait:3;click:970,818;wait:30";
constexpr char kQuit[] = "wait:3;key:Escape;wait:30";

class LauncherBoot : public testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display (install xvfb for xvfb-run)";
        rom = kvtest::guest("hello");
        bios = std::string(KV_GUEST_DIR) + "/demo_bios.bin";
    }
    std::string rom;
    std::string bios;
};

TEST_F(LauncherBoot, PlayHandsTheSessionTheChosenFilesAndSettings) {
    // PLAY waits for a ROM that matches the expected digest and a verified BIOS: the project's
    // guest program and BIOS stand in for the game's.
    kelvarune_seam::set_retail_bios_sha1_for_tests(kvtest::file_sha1(bios));
    const std::string digest = kvtest::file_sha1(rom);
    PrebootFolder folder;
    folder.dir.write("rom.cfg", rom);
    folder.dir.write("bios.cfg", bios);
    ScopedEnv script("LNG_SCRIPT", kClickPlay);
    Arguments arguments{"prog", "--quiet"};
    ASSERT_EQ(folder.run(arguments, kvtest::thornvale_options(digest.c_str())), 0);
    const Arguments expected{"prog", "--quiet", "--rom", rom, "--bios", bios, "--scale", "3", "--volume", "100",
                             "--linear-filter", "0", "--screen", "raw"};
    EXPECT_EQ(arguments, expected);
    EXPECT_TRUE(kvtest::session_parses(arguments));
    EXPECT_NE(folder.dir.read("config.ini").find("[Launcher]\nscale = 3\n"), std::string::npos);
    EXPECT_EQ(folder.dir.read("rom.cfg"), rom + "\n");
    EXPECT_TRUE(folder.dir.exists("launcher-window.ini"));
    kelvarune_seam::set_retail_bios_sha1_for_tests("");
}

TEST_F(LauncherBoot, QuitEndsTheProgramAndKeepsTheFiles) {
    PrebootFolder folder;
    const std::string config = "[Launcher]\nscale=5\nvolume=40\n";
    folder.dir.write("config.ini", config);
    folder.dir.write("bios.cfg", bios);
    ScopedEnv script("LNG_SCRIPT", kQuit);
    Arguments arguments{"prog"};
    EXPECT_EQ(folder.run(arguments), 1);
    EXPECT_EQ(arguments, (Arguments{"prog"}));
    EXPECT_EQ(folder.dir.read("config.ini"), config);
    EXPECT_EQ(folder.dir.read("bios.cfg"), bios);
}

TEST_F(LauncherBoot, ADriverThatShowsNoWindowFallsBackToTheGame) {
    PrebootFolder folder;
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv script("LNG_SCRIPT", kClickPlay);
    Arguments arguments{"prog", "game.toml"};
    EXPECT_EQ(folder.run(arguments), 0);
    EXPECT_EQ(arguments, (Arguments{"prog", "game.toml"}));
    EXPECT_FALSE(folder.dir.exists("config.ini"));
}

// A build without a translation has no digest of its own: the launcher expects the one the
// session will, from the working folder's game.toml, and offers the mods for it.
class SessionDigest : public LauncherBoot {
protected:
    void SetUp() override {
        LauncherBoot::SetUp();
        if (IsSkipped()) return;
        kelvarune_seam::set_retail_bios_sha1_for_tests(kvtest::file_sha1(bios));
        folder.dir.write("bios.cfg", bios);
    }
    void TearDown() override { kelvarune_seam::set_retail_bios_sha1_for_tests(""); }
    void expect_rom(const std::string& sha1) {
        folder.dir.write("game.toml", "[rom]\nsha1 = \"" + sha1 + "\"\n");
    }
    // Clicks PLAY, looks, then quits: a launcher that closed for Play has left before the Escape.
    int play(const std::string& chosen, const char* shot) {
        folder.dir.write("rom.cfg", chosen);
        const std::string script = std::string(kClickPlay) + ";shot:" + folder.dir.file(shot) + ";" + kQuit;
        ScopedEnv driver("LNG_SCRIPT", script.c_str());
        kelvarune::RunOptions options = kvtest::thornvale_options("");
        options.game_id = "thornvale-us";
        return folder.run(arguments, options);
    }
    PrebootFolder folder;
    kvtest::WorkingDir cwd{folder.dir.path()};
    Arguments arguments{"prog"};
};

TEST_F(SessionDigest, TheRomGameTomlExpectsPlaysWithTheMods) {
    expect_rom(kvtest::file_sha1(rom));
    ASSERT_EQ(play(rom, "played.png"), 0) << "PLAY was not enabled";
    EXPECT_EQ(arguments[1], "--rom");
    EXPECT_EQ(arguments[2], rom);
    EXPECT_TRUE(kelvarune::mod_runtime_initialized()) << "the launcher started no mod runtime";
}

TEST_F(SessionDigest, AnotherRomIsNotVerifiedAndDoesNotPlay) {
    expect_rom("0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(play(rom, "refused.png"), 1) << "PLAY started a ROM the session refuses";
    EXPECT_EQ(arguments, (Arguments{"prog"}));
    EXPECT_TRUE(std::filesystem::exists(folder.dir.file("refused.png")));
}

// No digest anywhere: the launcher cannot tell the ROM apart, but the session would refuse to
// start, so PLAY keeps the window open with the reason instead of closing it.
TEST_F(SessionDigest, WithoutAnyDigestPlayStaysInTheLauncherWithTheReason) {
    EXPECT_EQ(play(rom, "no_digest.png"), 1);
    EXPECT_EQ(arguments, (Arguments{"prog"}));
    EXPECT_TRUE(std::filesystem::exists(folder.dir.file("no_digest.png")));
}

// The program itself, copied into a folder of its own whose files it keeps.
struct ProgramFolder {
    kvtest::ScratchDir dir;
    std::string program = dir.file("ThornvaleRecomp");

    ProgramFolder(const std::string& rom, const std::string& bios) {
        std::filesystem::copy_file(std::string(KV_BINARY_DIR) + "/ThornvaleRecomp", program);
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        dir.write("rom.cfg", rom);
        dir.write("bios.cfg", bios);
        // The digests the session checks, as a game's configuration names them; the launcher's
        // BIOS row expects the same one, so PLAY is enabled.
        dir.write("game.toml", "[rom]\nsha1 = \"" + kvtest::file_sha1(rom) + "\"\n[bios]\nsha1 = \"" +
                                   kvtest::file_sha1(bios) + "\"\n");
        dir.write("config.ini", "[Launcher]\nvolume=0\n");
    }
    kvtest::ProgramCall call(const char* script) const {
        kvtest::ProgramCall c;
        c.program = program;
        c.args = {program};
        c.work_dir = dir.path();
        c.env = {{"DISPLAY", std::getenv("DISPLAY")}, {"LNG_SCRIPT", script}, {"SDL_AUDIODRIVER", "dummy"}};
        return c;
    }
};

TEST_F(LauncherBoot, TheProgramQuitsFromTheLauncherWithExitCodeZero) {
    ProgramFolder folder(rom, bios);
    const kvtest::ProgramRun run = kvtest::run_program(folder.call(kQuit));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(folder.dir.read("config.ini"), "[Launcher]\nvolume=0\n");
    EXPECT_EQ(run.out.find("final_pc="), std::string::npos) << "no session ran";
}

TEST_F(LauncherBoot, TheProgramPlaysWhatTheLauncherChose) {
    ProgramFolder folder(rom, bios);
    kvtest::RunningProgram program(folder.call(kClickPlay));
    ASSERT_TRUE(program.started());
    EXPECT_NE(program.wait_for_line("scanline_backend="), "") << "the session did not start";
    program.signal(SIGTERM);
    const kvtest::ProgramRun run = program.finish();
    EXPECT_NE(run.out.find("final_pc="), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("host_window: open"), std::string::npos) << run.err;
    EXPECT_NE(folder.dir.read("config.ini").find("volume = 0\n"), std::string::npos) << folder.dir.read("config.ini");
}

}  // namespace

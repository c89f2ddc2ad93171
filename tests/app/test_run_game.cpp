/*
 * Calls run_game inside the test process and checks its exit code, its captured output, the files
 * it leaves and the global state it resets. The fixture gives each test a scratch folder that is
 * also the working folder, and builds the command line around a ROM and a BIOS. Behaviour is
 * varied through RunOptions, whose callbacks are plain functions that record into globals. Since
 * globals and environment variables outlive a test, tests reset the counters they rely on and
 * remove the variables they set for one run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <thread>

#include "gba/bus/gba_bus.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/runtime_dispatch.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/session/servers/netplay_boot.h"
#include "runtime/selfheal/overlay_loader.h"
#include "runtime/session/runtime.h"
#include "gba/ppu/extended_view.h"
#include "host/exe_dir.h"
#include "support/files/frame_files.h"
#include "support/files/paths.h"
#include "support/session/headless_session.h"
#include "support/files/scratch_dir.h"
#include "support/session/session_documents.h"

namespace {

// Passed as --rom-sha1 and looked for in the rom_loaded line. It has static lifetime, so the
// c_str() pointer given to RunOptions stays valid throughout the run.
const std::string kSramRomSha1 = "4fc95dc85cb68fdbc04c6689c9d62329582a1856";

struct Output {
    int code;
    std::string out;
    std::string err;
};

// The session called in this process with a launch description of the test's own.
class RunGame : public testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_TESTROM("jsmolka-gba-tests/save/sram.gba");
        // Without these two variables there is no X11 or Wayland display to connect to, so the
        // session cannot open a window on the developer's desktop.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // The session starts self-heal, whose cache would otherwise land in the test's working folder.
        setenv("KELVARUNE_HEAL_CACHE", dir.file("recomp_cache").c_str(), 1);
    }
    // The path points into this test's scratch folder, so later tests in the process must not
    // inherit it.
    void TearDown() override { unsetenv("KELVARUNE_HEAL_CACHE"); }

    Output run(const kelvarune::RunOptions& options, const std::vector<std::string>& extra = {}) {
        return run_rom(options, {kvtest::testrom("jsmolka-gba-tests/save/sram.gba"), kSramRomSha1}, extra);
    }

    Output run_rom(const kelvarune::RunOptions& options, const kvtest::Image& rom,
                   const std::vector<std::string>& extra) {
        // The fixture creates neither prog nor absent.toml: the first only supplies argv[0], and
        // the second keeps a config file on the machine from taking part. Extra arguments come
        // last.
        std::vector<std::string> args = {dir.file("prog"), "--config",  dir.file("absent.toml"),
                                         "--bios",         kvtest::testrom("cult-of-gba-bios/bios.bin"),
                                         "--rom",          rom.path,
                                         "--rom-sha1",     rom.sha1};
        args.insert(args.end(), extra.begin(), extra.end());
        // The pointers refer to the strings in args, so args has to be complete by now. The
        // closing null follows the convention of main and is not counted in the argc passed below.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // GoogleTest allows one capture per stream at a time, so both are opened just before the
        // call and collected before returning, which lets a test run several sessions.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = kelvarune::run_game(static_cast<int>(args.size()), argv.data(), options);
        std::string out = testing::internal::GetCapturedStdout();
        return {code, out, testing::internal::GetCapturedStderr()};
    }

    // Declared before work, which is built from its path. Members are destroyed in reverse order,
    // so work goes first while the folder still exists.
    kvtest::ScratchDir dir;
    // The session writes its end-of-run reports into the working folder.
    kvtest::WorkingDir work{dir.path()};
};

int g_boot_calls = 0;

// Stands in for the netplay boot. It returns 42, which is neither of the exit codes 0 and 1 that
// the tests expect.
int record_boot(kelvarune::EmbeddingHost*, kelvarune::GbaNetplayBoot*) {
    ++g_boot_calls;
    return 42;
}

std::shared_ptr<kelvarune::EmbeddingHost> host(uint8_t active) {
    return std::make_shared<kelvarune::EmbeddingHost>(kelvarune::EmbeddingHost{active, record_boot});
}

TEST_F(RunGame, WithoutGameIdNoModsAreTried) {
    const Output o = run(kelvarune::RunOptions{});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err.find("mods unavailable"), std::string::npos);
    EXPECT_NE(o.out.find("rom_loaded sha1=" + kSramRomSha1), std::string::npos);
}

// The mods folder is the running program's, not that of argv[0], which names the scratch folder.
TEST_F(RunGame, ModsStartFromTheProgramsOwnFolder) {
    // argv[0] names a file in the scratch folder, so a lookup based on it would end there; the
    // last check makes sure no mods folder appeared in it.
    kelvarune::RunOptions options{};
    options.game_id = "thornvale-us";
    const Output o = run(options);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err.find("mods unavailable"), std::string::npos);
    const std::filesystem::path program_dir = kelvarune::executable_dir(nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(program_dir / "mods" / "packages"));
    EXPECT_FALSE(dir.exists("mods"));
}

// Only the original ROM with the retail BIOS may be handed over; the replacement BIOS is refused.
TEST_F(RunGame, NetplayBootRefusesAnotherBios) {
    g_boot_calls = 0;
    kelvarune::RunOptions options{};
    options.host = host(1);
    // The expected hash is that of the ROM being run, which leaves the BIOS as the reason for the
    // refusal.
    options.expected_rom_sha1 = kSramRomSha1.c_str();
    options.game_id = "thornvale-us";
    const Output o = run(options);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "[kelvarune:netplay] netplay requires this build's original ROM and retail BIOS\n");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(g_boot_calls, 0);
}

// With active at 0 the host's boot function is not called, and the same ROM and BIOS that an
// active host refuses run normally.
TEST_F(RunGame, InactiveHostRunsTheSessionItself) {
    g_boot_calls = 0;
    kelvarune::RunOptions options{};
    options.host = host(0);
    const Output o = run(options);
    EXPECT_EQ(o.code, 0);
    EXPECT_NE(o.out.find("bios_loaded "), std::string::npos);
    EXPECT_EQ(g_boot_calls, 0);
}

// The length is passed explicitly: {"hp":3} is 8 characters, without the terminating null.
void report_hp(kelvarune::TextAppend append, void* user) { append(user, "{\"hp\":3}", 8); }


// At its end the session leaves the coverage report, and with session diagnostics on the exit
// document of its final frame, in the working folder.
TEST_F(RunGame, AtTheEndTheReportsAndTheExitDocumentLandInTheWorkingFolder) {
    setenv("KELVARUNE_SESSION_DIAGNOSTICS", "1", 1);
    kelvarune::RunOptions options{};
    options.diagnostics_json = report_hp;
    const Output o = run(options, {"--frames", "3"});
    // Removed before the first assertion, so that a failing ASSERT cannot leave diagnostics on for
    // later tests.
    unsetenv("KELVARUNE_SESSION_DIAGNOSTICS");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(dir.exists("recomp_coverage_1337.json")) << "named by the ROM's game code";
    // The final status line tells how many PPU frames passed, and that number selects the exit
    // document to look for.
    const std::map<std::string, std::string> status = kvtest::status_fields(o.out, "final_pc");
    ASSERT_EQ(status.count("ppu_frames"), 1u) << o.out;
    const std::vector<std::string> docs =
        kvtest::session_documents(dir.file("diagnostics"), std::stoull(status.at("ppu_frames")), "exit");
    ASSERT_EQ(docs.size(), 1u);
    const std::string doc = dir.read("diagnostics/" + docs[0]);
    // The hook's text must appear unchanged as the value of "game", the last member before the
    // document's closing brace and newline.
    const std::string tail = ",\"game\":{\"hp\":3}}\n";
    ASSERT_GE(doc.size(), tail.size());
    EXPECT_EQ(doc.substr(doc.size() - tail.size()), tail);
}

struct GyroCase {
    uint8_t menu;
    float calibration;
    // The whole expected line with its newline, or empty when nothing may be reported.
    std::string line;
};

void PrintTo(const GyroCase& c, std::ostream* os) { *os << "menu=" << int(c.menu) << " calibration=" << c.calibration; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from RunGame.
class RunGameGyro : public RunGame, public testing::WithParamInterface<GyroCase> {};

TEST_P(RunGameGyro, ReportsAnUncommonCalibration) {
    kelvarune::RunOptions options{};
    options.gyro_menu = GetParam().menu;
    options.gyro_calibration = GetParam().calibration;
    const std::string err = run(options).err;
    if (GetParam().line.empty()) {
        EXPECT_EQ(err.find("gyro_sensitivity"), std::string::npos);
    } else {
        // Takes standard error up to its first newline, so the report must be the first line. With
        // no newline at all, npos + 1 wraps to 0 and the empty result fails the comparison.
        EXPECT_EQ(err.substr(0, err.find('\n') + 1), GetParam().line);
    }
}

// The user's 0.25 times a calibration of 2.00 gives the effective 0.50. A calibration of 1, zero,
// a negative or a non-finite one prints nothing, and neither does 2.0 with the menu off.
INSTANTIATE_TEST_SUITE_P(
    Session, RunGameGyro,
    testing::Values(GyroCase{1, 2.0f, "gyro_sensitivity: user=0.25x calibration=2.00 effective=0.50x\n"},
                    GyroCase{1, 1.0f, ""}, GyroCase{1, 0.0f, ""}, GyroCase{1, -3.0f, ""},
                    GyroCase{1, std::numeric_limits<float>::quiet_NaN(), ""},
                    GyroCase{1, std::numeric_limits<float>::infinity(), ""}, GyroCase{0, 2.0f, ""}));

int replace_read(uint32_t, uint16_t, uint16_t* out) {
    *out = 0;
    return 1;
}

int take_address(uint32_t, int) { return 1; }

int supply_entry(int, int, int, uint16_t*) { return 1; }

// Plants values as an earlier session might have left them, then runs with default options. The
// provider layers start from 0 because their reset value is 15, the low four bits set, and not
// zero.
TEST_F(RunGame, ClearsOverridesAndHooksLeftBehind) {
    g_rom_read16_override = replace_read;
    g_runtime_force_interp_hook = take_address;
    g_runtime_ram_dispatch_hook = take_address;
    g_ws_tilemap_provider = supply_entry;
    g_ws_authored_margin_layers = 1;
    g_ws_pillarbox = 1;
    g_ws_bg_x_provider_layers = 0;
    run(kelvarune::RunOptions{});
    EXPECT_EQ(g_rom_read16_override, nullptr);
    EXPECT_EQ(g_runtime_force_interp_hook, nullptr);
    EXPECT_EQ(g_runtime_ram_dispatch_hook, nullptr);
    EXPECT_EQ(g_ws_tilemap_provider, nullptr);
    EXPECT_EQ(g_ws_authored_margin_layers, 0);
    EXPECT_EQ(g_ws_pillarbox, 0);
    EXPECT_EQ(g_ws_bg_x_provider_layers, 15u);
}

std::vector<std::pair<uint32_t, uint32_t>> g_installs;
void record_install(uint32_t left, uint32_t right) { g_installs.emplace_back(left, right); }

// A wider view draws the same native picture with the margins around it, and installs the game's
// extended view once; the default view never reaches the wide renderer.
TEST_F(RunGame, AWiderViewDumpsMarginsAroundTheNativePicture) {
    // The limit of 480 leaves room for the 320 requested below. The extra 80 pixels are split
    // evenly, hence the expected installation of 40 and 40.
    kelvarune::RunOptions options{};
    options.max_view_width = 480;
    options.install_extended_view = record_install;
    const kvtest::Image rom = kvtest::image_at(kvtest::guest("ppu_modes"));
    const std::vector<std::string> frames = {"--bios-skip-intro", "--frames", "30", "--dump-png"};
    auto dump = [&](const std::string& name, std::vector<std::string> extra) {
        extra.insert(extra.begin(), frames.begin(), frames.end());
        // The shared arguments are four and end with --dump-png, so position 4 puts the file name
        // right behind its flag and ahead of any view width.
        extra.insert(extra.begin() + 4, dir.file(name));
        const Output o = run_rom(options, rom, extra);
        EXPECT_EQ(o.code, 0) << o.err;
        kvtest::FrameImage image;
        EXPECT_TRUE(kvtest::read_png(dir.file(name), image)) << name;
        return image;
    };
    const kvtest::FrameImage native = dump("native.png", {});
    // Checked between the two runs, because the record only grows and the wide run is about to add
    // to it.
    EXPECT_TRUE(g_installs.empty());
    const kvtest::FrameImage wide = dump("wide.png", {"--view-width", "320"});
    ASSERT_EQ(native.width, 240u);
    ASSERT_EQ(wide.width, 320u);
    ASSERT_EQ(wide.height, 160u);
    EXPECT_EQ(g_installs, (std::vector<std::pair<uint32_t, uint32_t>>{{40, 40}}));
    EXPECT_EQ(g_ws_view_width, 320u);
    size_t lit_margin_pixels = 0;
    for (uint32_t y = 0; y < 160; ++y) {
        const uint8_t* row = wide.rgb.data() + y * 320 * 3;
        // Rows hold three bytes per pixel. Skipping 40 * 3 = 120 bytes passes the left margin, and
        // the next 720 bytes must equal the native row.
        ASSERT_EQ(0, std::memcmp(row + 40 * 3, native.rgb.data() + y * 240 * 3, 240 * 3)) << y;
        // Only the left margin is counted: 40 * 160 = 6400 pixels, of which more than 3200 must
        // not be black.
        for (uint32_t x = 0; x < 40; ++x) lit_margin_pixels += (row[3 * x] | row[3 * x + 1] | row[3 * x + 2]) != 0;
    }
    // BG0 wraps into the margins: the text map continues there.
    EXPECT_GT(lit_margin_pixels, 40u * 160u / 2);
}

// The first compile of the run is still going when the session ends: it watches the runtime
// until it is gone or the compile's time is up. Every later one fails at once.
std::atomic<int> g_compiles{0};
// Atomic because the compile worker sets it while the test's thread runs the session and reads it
// afterwards.
std::atomic<bool> g_runtime_gone_under_compile{false};

bool slow_first_build(const kelvarune::OverlayWorkItem&, const std::string&, const GbaOverlayCallbacks*, bool compile,
                      kelvarune::HealBackend, kelvarune::OverlayCompiled*, std::string* error) {
    *error = "test build";
    // The counter moves only when compile is true, since || stops early otherwise. The first real
    // compile sees 0 and goes on to wait; later ones return false at once.
    if (!compile || g_compiles++ > 0) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        // A null bus handle means the runtime has been torn down while this compile was still
        // running. If the session waits for its worker instead, the loop runs out after three
        // seconds with the flag still false.
        if (kelvarune::runtime_bus_handle() == nullptr) {
            g_runtime_gone_under_compile = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The session stops the compile worker before the runtime, so no compile outlives it.
TEST_F(RunGame, TheCompileWorkerStopsBeforeTheRuntime) {
    setenv("KELVARUNE_HEAL_BACKEND", "tcc", 1);
    g_compiles = 0;
    g_runtime_gone_under_compile = false;
    kelvarune::overlay_set_builder(slow_first_build);
    // Frames enough for the worker to take the first request even on a loaded machine.
    const Output o = run(kelvarune::RunOptions{}, {"--bios-skip-intro", "--frames", "300"});
    // Puts the default builder back before any assertion can leave the test.
    kelvarune::overlay_set_builder(nullptr);
    unsetenv("KELVARUNE_HEAL_BACKEND");
    EXPECT_EQ(o.code, 0) << o.err;
    // Without a compile the flag could never have been set, and the check below would pass without
    // proving anything.
    ASSERT_GT(g_compiles.load(), 0) << "the run asked for a compile";
    EXPECT_FALSE(g_runtime_gone_under_compile.load());
}

}  // namespace

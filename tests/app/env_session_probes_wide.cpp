// The world-tile module in a session with a wider view, run in this process with a launch
// description whose view may widen (the environment of this executable, CMakeLists.txt, turns
// the developer view mode and the module's active mode on; the guest addresses are set here).
// Each new frame fills the margins around the camera, the PPU then takes margin entries from the
// cache, and the report is written with the view's margin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/session/runtime.h"
#include "support/files/frame_files.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"
#include "support/session/guest_symbols.h"
#include "support/session/headless_session.h"

namespace {

TEST(SessionProbesWide, EveryFrameFillsTheMarginsThePpuThenAsksFor) {
    const kvtest::GuestSymbols sym("sidecar_draw");
    ASSERT_TRUE(sym.ok()) << "guest program sidecar_draw is not built";
    const kvtest::ScratchDir dir;
    const kvtest::WorkingDir in_dir(dir.path());  // the end-of-run reports land there
    auto set = [](const char* name, uint32_t value) { setenv(name, std::to_string(value).c_str(), 1); };
    set("KELVARUNE_WS_SC_DRAWMETATILE", sym["sd_draw_metatile"] | 1);
    set("KELVARUNE_WS_SC_TILEMAP_PTRS", sym["sd_tilemaps"]);
    set("KELVARUNE_WS_SC_MAPHEADER", sym["sd_mapheader"]);
    set("KELVARUNE_WS_SC_GMAIN", sym["sd_gmain"]);
    set("KELVARUNE_WS_SC_CB2_OVERWORLD", sym["sd_overworld"] | 1);
    set("KELVARUNE_WS_SC_CURCOORDS", sym["sd_curcoords"]);
    setenv("KELVARUNE_WS_SC_DUMP", dir.file("sidecar.txt").c_str(), 1);
    setenv("KELVARUNE_HEAL_CACHE", dir.file("recomp_cache").c_str(), 1);

    const kvtest::Image rom = kvtest::image_at(kvtest::guest("sidecar_draw"));
    const std::string bios = kvtest::demo_bios();
    std::vector<std::string> args = {dir.file("prog"), "--config", dir.file("absent.toml"), "--no-window", "--quiet"};
    args.insert(args.end(), {"--rom", rom.path, "--rom-sha1", rom.sha1});
    args.insert(args.end(), {"--bios", bios, "--bios-sha1", kvtest::file_sha1(bios), "--bios-skip-intro"});
    args.insert(args.end(), {"--frames", "10", "--view-width", "320", "--dump-png", dir.file("final.png")});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    kelvarune::RunOptions options{};
    options.max_view_width = 480;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = kelvarune::run_game(static_cast<int>(args.size()), argv.data(), options);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, 0) << err;
    EXPECT_EQ(err.find("headless present-in-place ON"), std::string::npos) << err;

    const std::string report = dir.read("sidecar.txt");
    // The camera stays put: one full fill around it, and every later frame finds it cached.
    EXPECT_NE(report.find(" active_calls=117 cache_filled=468/2048 extra_px=40\n"), std::string::npos) << report;
    const size_t hits = report.find("provider_hits=");
    ASSERT_NE(hits, std::string::npos) << report;
    EXPECT_GT(std::strtoull(report.c_str() + hits + 14, nullptr, 10), 0u) << report;
    kvtest::FrameImage image;
    ASSERT_TRUE(kvtest::read_png(dir.file("final.png"), image));
    EXPECT_EQ(image.width, 320u);
    unsetenv("KELVARUNE_HEAL_CACHE");
}

}  // namespace

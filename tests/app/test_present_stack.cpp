// Present-in-place on a bitmap-mode guest program whose picture is drawn by two functions that
// hand over to each other by tail branches, both healed by the gcc-compatible back end: the
// transfers between overlays are jumps, so the host stack stays flat and the program presents in
// place without ever unwinding for the stack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/files/paths.h"
#include "support/session/headless_session.h"

namespace {

bool gxx_on_path() { return std::system("g++ --version > /dev/null 2>&1") == 0; }

TEST(PresentStack, TransfersBetweenHealedFunctionsKeepTheHostStackFlat) {
    if (!gxx_on_path()) GTEST_SKIP() << "no g++ on PATH";
    kvtest::ScratchDir dir;
    const kvtest::ProgramRun r = kvtest::run_headless(
        dir, kvtest::image_at(kvtest::guest("tail_loop")), kvtest::demo_bios(), {"--frames", "240", "--uncapped"},
        {{"KELVARUNE_FORCE_INTERP", "0"},
         {"KELVARUNE_HEAL_BACKEND", "gcc"},
         {"KELVARUNE_SYNC_OVERLAY_HEAL", "1"},
         {"KELVARUNE_HEAL_CACHE", dir.file("cache")},
         // A picture is a chain of 38,400 transfers: a frame kept for each outgrows this at once.
         {"KELVARUNE_PRESENT_IN_PLACE_STACK_KB", "256"}},
        300);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto status = kvtest::status_fields(r.out + r.err, "self_heal_coverage");
    ASSERT_TRUE(status.count("native_calls")) << r.out << r.err;
    EXPECT_GT(std::stoull(status.at("native_calls")), 100000u) << "the picture was drawn by the overlays";
    EXPECT_EQ(r.err.find("present-in-place host-stack unwind"), std::string::npos) << r.err;
}

}  // namespace

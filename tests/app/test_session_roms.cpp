// Outside test ROMs run by the program itself, headless and interpreted, as the interpreter
// harness runs them: the suites reach their end with the same verdict, shown on their final
// frame (reviewed once as a picture; kept here as a digest of its pixels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/files/frame_files.h"
#include "support/session/headless_session.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

using kvtest::FrameImage;
using kvtest::Image;
using kvtest::ScratchDir;

// Final frames, digests of their RGB888 pixels.
const std::string kAllTestsPassed = "b69d12e74e2c97591d7dd982f03d8ab0410e9eb6";  // jsmolka: "All tests passed"
const std::string kEndOfTesting = "ee9adb1ec68ad45310549be8fd1baa7271900a02";  // FuzzARM: "End of testing"

constexpr uint32_t kThumbDonePc = 0x08000AAC;
constexpr uint32_t kArmDonePc = 0x08001EC4;
constexpr uint32_t kFuzzDonePc = 0x080000F0;
struct RomRun {
    const char* name;
    const char* rom;  // under the test-ROM folder
    int frames;
    std::vector<std::string> args;
    uint32_t final_pc;
    const std::string* golden;
};

const RomRun kRuns[] = {
    {"thumb_intro_skipped",
     "jsmolka-gba-tests/thumb/thumb.gba",
     30,
     {"--bios-skip-intro"},
     kThumbDonePc,
     &kAllTestsPassed},
    {"thumb_bios_intro", "jsmolka-gba-tests/thumb/thumb.gba", 100, {}, kThumbDonePc, &kAllTestsPassed},
    {"thumb_hle", "jsmolka-gba-tests/thumb/thumb.gba", 30, {"--bios-hle"}, kThumbDonePc, &kAllTestsPassed},
    {"thumb_hle_bios_intro",
     "jsmolka-gba-tests/thumb/thumb.gba",
     100,
     {"--bios-hle", "--bios-hle-keep-intro"},
     kThumbDonePc,
     &kAllTestsPassed},
    {"arm_intro_skipped", "jsmolka-gba-tests/arm/arm.gba", 30, {"--bios-skip-intro"}, kArmDonePc, &kAllTestsPassed},
    {"fuzzarm", "fuzzarm/FuzzARM.gba", 900, {"--bios-skip-intro"}, kFuzzDonePc, &kEndOfTesting},
};

void PrintTo(const RomRun& r, std::ostream* os) { *os << r.name; }

class RomRuns : public testing::TestWithParam<RomRun> {};

TEST_P(RomRuns, ReachTheEndWithTheHarnessVerdict) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const RomRun& r = GetParam();
    ScratchDir dir;
    const Image rom = kvtest::image_at(kvtest::testrom(r.rom));
    std::vector<std::string> args = {"--frames",   std::to_string(r.frames), "--dump-png", dir.file("final.png"),
                                     "--dump-bmp", dir.file("final.bmp")};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const kvtest::ProgramRun run = kvtest::run_headless(dir, rom, kvtest::cult_bios(), args, {}, 600);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto status = kvtest::status_fields(run.out, "final_pc");
    ASSERT_FALSE(status.empty()) << run.out;
    EXPECT_EQ(status.at("ppu_frames"), std::to_string(r.frames));
    EXPECT_EQ(std::stoul(status.at("final_pc"), nullptr, 16), r.final_pc);
    FrameImage png, bmp;
    ASSERT_TRUE(kvtest::read_png(dir.file("final.png"), png));
    ASSERT_TRUE(kvtest::read_bmp(dir.file("final.bmp"), bmp));
    EXPECT_EQ(png.width, 240u);
    EXPECT_EQ(png.height, 160u);
    EXPECT_EQ(png.rgb, bmp.rgb) << "both dumps hold the same final frame";
    EXPECT_EQ(kvtest::pixel_digest(png), *r.golden);
}

INSTANTIATE_TEST_SUITE_P(Suites, RomRuns, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<RomRun>& info) { return std::string(info.param.name); });

// Without KELVARUNE_FORCE_INTERP a build that carries no translation runs the recompiled
// backend: self-heal builds and adopts the suite's code while the bridge runs it, and the suite
// gives the same verdict.
TEST(RomRunsBackend, SelfHealsWhenTheBuildHasNoTranslation) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ScratchDir dir;
    const kvtest::ProgramRun run = kvtest::run_headless(
        dir, kvtest::image_at(kvtest::testrom("jsmolka-gba-tests/thumb/thumb.gba")), kvtest::cult_bios(),
        {"--frames", "30", "--bios-skip-intro", "--dump-png", "final.png"},
        {{"KELVARUNE_FORCE_INTERP", ""}, {"KELVARUNE_SELFHEAL_VERBOSE", "1"}, {"KELVARUNE_HEAL_CACHE", dir.file("cache")}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> err = kvtest::lines_of(run.err);
    EXPECT_NE(std::find(err.begin(), err.end(), "cpu_backend=static-recompiled"), err.end()) << run.err;
    EXPECT_NE(run.err.find("self_heal: HEALED 0x"), std::string::npos) << "nothing was built and adopted\n" << run.err;
    FrameImage png;
    ASSERT_TRUE(kvtest::read_png(dir.file("final.png"), png));
    EXPECT_EQ(kvtest::pixel_digest(png), kAllTestsPassed);
}

// FuzzARM's own failure report is a dump at the start of EWRAM: "AAAA" for an ARM case, "TTTT"
// for a Thumb one. The write trace shows that nothing was written there.
TEST(RomRunsFuzz, LeavesNoFailureDumpInWorkRam) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ScratchDir dir;
    const std::string trace = dir.file("ewram.jsonl");
    const kvtest::ProgramRun run =
        kvtest::run_headless(dir, kvtest::image_at(kvtest::testrom("fuzzarm/ARM_DataProcessing.gba")),
                             kvtest::cult_bios(), {"--frames", "900", "--bios-skip-intro", "--quiet"},
                             kvtest::results_trace_env(trace, 0x02000000, 0x02000003), 600);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(std::stoul(kvtest::status_fields(run.out, "final_pc").at("final_pc"), nullptr, 16), kFuzzDonePc);
    EXPECT_EQ(kvtest::results_from_trace(trace, 0x02000000, 1)[0], 0u);
}

// The status lines of a run with every line switched on, in the order the session prints them.
TEST(RomRunsStatus, StartUpAndClosingLines) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ScratchDir dir;
    const Image rom = kvtest::image_at(kvtest::testrom("jsmolka-gba-tests/thumb/thumb.gba"));
    const kvtest::ProgramRun run =
        kvtest::run_headless(dir, rom, kvtest::cult_bios(), {"--frames", "3", "--bios-skip-intro"},
                             {{"KELVARUNE_HEAL_BACKEND", "tcc"}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> out = kvtest::lines_of(run.out);
    const std::vector<std::string> expected_tail = {
        "bios_backend=LLE (recompiled BIOS)",
        "scanline_backend=HLE (tile-span native-color composition)",
        "dma_ram_backend=LLE (per-unit DMA bus service)",
        "force_interp=ENABLED",
        "force-interp: main-thread instructions interpreted (recomp backend disabled)",
        "bios_boot=LLE (intro skipped)",
        "self_heal_recompile=ENABLED backend=tcc cache=\"recomp_cache/" + rom.sha1 + "/tcc/linux-x64/abi7-ram3\" warm_loaded=0",
        "input_replay=DISABLED",
        "",
    };
    ASSERT_GE(out.size(), 2 + expected_tail.size() + 2);
    EXPECT_EQ(out[0].rfind("bios_loaded sha1=", 0), 0u);
    EXPECT_EQ(out[1].rfind("rom_loaded sha1=" + rom.sha1, 0), 0u);
    EXPECT_EQ(std::vector<std::string>(out.begin() + 2, out.begin() + 2 + expected_tail.size()), expected_tail);
    const std::string& closing = out[2 + expected_tail.size()];
    EXPECT_EQ(closing.rfind("final_pc=0x08000aac unmapped=0 io_unhandled=0 steps=", 0), 0u) << closing;
    EXPECT_NE(closing.find(" ppu_frames=3 frames_presented=0"), std::string::npos) << closing;
    EXPECT_EQ(out[3 + expected_tail.size()].rfind("pal_nonzero=4/1024 vram_nonzero=", 0), 0u);
    const std::vector<std::string> err = kvtest::lines_of(run.err);
    EXPECT_NE(std::find(err.begin(), err.end(), "cpu_backend=interpreter (KELVARUNE_FORCE_INTERP)"), err.end());
    EXPECT_NE(std::find(err.begin(), err.end(),
                        "[kelvarune:runtime] headless present-in-place ON (unwind at final frame only; "
                        "KELVARUNE_PRESENT_IN_PLACE=0 to disable)"),
              err.end());
}

}  // namespace

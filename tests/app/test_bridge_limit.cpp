// The interpreter bridge's instruction budget, through a program whose interrupt handler calls
// the BIOS and then works for about 400,000 instructions before main waits for ever in the BIOS.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/interp/interp_bridge.h"
#include "support/session/headless_session.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

using kvtest::ScratchDir;

struct BudgetRun {
    kvtest::ProgramRun run;
    std::vector<uint8_t> save;
};

BudgetRun run_long_handler(const ScratchDir& dir, const kvtest::Env& env) {
    const std::string save = dir.file("long_handler.sav");
    BudgetRun out;
    out.run = kvtest::run_headless(dir, kvtest::image_at(kvtest::guest("long_handler")), kvtest::demo_bios(),
                                   {"--frames", "600", "--bios-skip-intro", "--save", save}, env, 120);
    out.save = kvtest::read_bytes(save);
    return out;
}

// The wait at the end halts the CPU, which time ends; the long handler is healthy work, on the
// forced path and with everything left to the bridge and self-heal.
TEST(BridgeBudget, AProgramThatKeepsReachingNewFramesNeverMeetsIt) {
    for (const kvtest::Env& env : {kvtest::Env{}, kvtest::Env{{"KELVARUNE_FORCE_INTERP", ""}}}) {
        ScratchDir dir;
        const BudgetRun r = run_long_handler(dir, env);
        ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
        EXPECT_NE(r.run.out.find("ppu_frames=600 "), std::string::npos) << r.run.out;
        ASSERT_EQ(r.save.size(), 32768u);
        EXPECT_EQ(r.save[0], 0x5A) << "written at the start";
        EXPECT_EQ(r.save[1], 1) << "written once the handler returned";
    }
}

// With self-heal off and the budget lowered below a frame's work, the bridge meets it inside a
// frame: the run stops cleanly with the save written.
TEST(BridgeBudget, CodeThatRunsItWithinAFrameStopsTheRunAndTheSaveIsWritten) {
    ScratchDir dir;
    constexpr const char* kBudget = "20000";
    const BudgetRun r = run_long_handler(dir, {{"KELVARUNE_FORCE_INTERP", ""},
                                               {"KELVARUNE_SELFHEAL_RECOMPILE", "0"},
                                               {"KELVARUNE_BRIDGE_INSN_LIMIT", kBudget}});
    ASSERT_EQ(r.run.exit_code, kExitBridgeLimit) << r.run.err;
    EXPECT_NE(r.run.err.find("exceeded " + std::string(kBudget) + " instructions without returning"),
              std::string::npos)
        << r.run.err;
    EXPECT_NE(r.run.err.find("runtime_arm: the bridged code cannot go on; stopping with exit code " +
                             std::to_string(kExitBridgeLimit) + "\n"),
              std::string::npos)
        << r.run.err;
    EXPECT_NE(r.run.out.find("save_flushed path=\"" + dir.file("long_handler.sav") + "\" size=32768\n"),
              std::string::npos)
        << r.run.out;
    ASSERT_EQ(r.save.size(), 32768u);
    EXPECT_EQ(r.save[0], 0x5A);
}

}  // namespace

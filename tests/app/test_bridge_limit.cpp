// The interpreter bridge's instruction budget, through the program itself with the budget
// lowered below the work of a long interrupt handler.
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

constexpr const char* kBudget = "100000";  // the handler runs about 400,000 instructions

// Forced interpretation steps the long handler itself, BIOS call inside it included, and never
// meets the budget; the BIOS wait that follows runs in the bridge, which stops the run cleanly
// at the budget with the save written.
TEST(BridgeBudget, OnlyCodeThatNeverReturnsMeetsItAndTheStopWritesTheSave) {
    ScratchDir dir;
    const std::string save = dir.file("long_handler.sav");
    const kvtest::Env env = {{"KELVARUNE_BRIDGE_INSN_LIMIT", kBudget}};
    const kvtest::ProgramRun run =
        kvtest::run_headless(dir, kvtest::image_at(kvtest::guest("long_handler")), kvtest::demo_bios(),
                             {"--frames", "600", "--bios-skip-intro", "--save", save}, env, 120);
    ASSERT_EQ(run.exit_code, kExitBridgeLimit) << run.err;
    EXPECT_NE(run.err.find("exceeded " + std::string(kBudget) + " instructions without returning"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("runtime_arm: the bridged code cannot go on; stopping with exit code " +
                           std::to_string(kExitBridgeLimit) + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("save_flushed path=\"" + save + "\" size=32768\n"), std::string::npos) << run.out;
    const std::vector<uint8_t> bytes = kvtest::read_bytes(save);
    ASSERT_EQ(bytes.size(), 32768u);
    EXPECT_EQ(bytes[0], 0x5A) << "written at the start";
    EXPECT_EQ(bytes[1], 1) << "written once the handler returned";
}

}  // namespace

// Runs with KELVARUNE_NO_JT set to the empty string: detection is off, registered tables stay.
#include <gtest/gtest.h>

#include "table_cases.h"

namespace kelvarune {
namespace {

TEST(NoJumpTables, NoTableIsPendingOrScanned) {
    const kvtest::GuestFixture fx("finder_tables");
    ASSERT_TRUE(fx.ok());
    // Stops the test if detection is still on, since the empty lists and zero counters checked
    // below would then prove nothing about the switch.
    ASSERT_FALSE(jump_table_detection_enabled());
    for (const kvtest::WordTableCase& c : kvtest::word_table_cases()) {
        SCOPED_TRACE(c.function);
        const FunctionFinder f = kvtest::trace_case(fx, c);
        EXPECT_EQ(f.stats.table_register_jumps, 0u);
        EXPECT_TRUE(f.examined_table_bases.empty());
        EXPECT_TRUE(f.pending_target_seeds.empty());
    }
    FunctionFinder f = fx.finder();
    f.discover_one(fx.at("arm_records"), CpuMode::Arm, "", 0, false);
    EXPECT_TRUE(f.pending_reference_seeds.empty());
}

TEST(NoJumpTables, RelativeTablesOnlyWhenRegistered) {
    const kvtest::GuestFixture fx("finder_tables");
    ASSERT_TRUE(fx.ok());
    FunctionFinder automatic = fx.finder();
    automatic.discover_one(fx.at("thumb_relative"), CpuMode::Thumb, "", 0, false);
    ASSERT_EQ(automatic.functions.size(), 1u);
    // Without a registered table the function is still recorded, but it has no blocks.
    EXPECT_TRUE(automatic.functions[0].blocks.empty());
    EXPECT_TRUE(automatic.jump_tables.empty());

    FunctionFinder registered = fx.finder();
    // Thumb code reads PC as the instruction's address plus 4, so the offsets count from
    // thumb_rel_add + 4. The third argument, 4, matches the four blocks and four resume points
    // expected below.
    registered.add_thumb_relative_table(fx.at("rel_table"), 1, 4, fx.at("thumb_rel_add") + 4);
    registered.discover_one(fx.at("thumb_relative"), CpuMode::Thumb, "", 0, false);
    ASSERT_EQ(registered.functions.size(), 1u);
    EXPECT_EQ(registered.functions[0].blocks.size(), 4u);
    EXPECT_EQ(registered.functions[0].resume_points.size(), 4u);
}

}  // namespace
}  // namespace kelvarune

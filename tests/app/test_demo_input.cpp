// Scripted keys of unattended headless runs. Keys are active-low: a pressed key reads 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "runtime/session/input/demo_input.h"

namespace {

using kelvarune::DemoInput;

// Ten set bits, which reads as no key down; every expected value is made by clearing bits from it.
constexpr uint16_t kNone = 0x3FF;
constexpr uint16_t kA = 0x1, kB = 0x2, kStart = 0x8, kRight = 0x10, kLeft = 0x20, kDown = 0x80, kR = 0x100, kL = 0x200;

// Turns an active-high key set into the active-low value under test: Right and A are 0x11, so the
// result is 0x3FF & ~0x11 = 0x3EE. Masking with kNone drops the high bits that ~ sets after
// promotion to int.
uint16_t pressed(uint16_t keys) { return static_cast<uint16_t>(kNone & ~keys); }

struct Row {
    const char* pattern;
    uint64_t frame;
    uint16_t keys;  // pressed, active-high
};

// Offsets are written from the frame where a phase starts. From 14500 on, campaign-clear follows
// the boss strategy given to the constructor: 14500 + 30 expects A and R, the same as
// golem_attempt at 30 in BossStrategies.
const Row kRows[] = {
    {"walk", 0, kRight | kA},
    {"walk", 2, kRight},
    {"walk", 61, kRight | kA},
    {"walk", 182, kDown},
    {"walk", 9720, kLeft | kA},  // "walk" keeps its rule past the campaign frame
    {"anything", 0, kStart},
    {"anything", 6, 0},
    {"anything", 12, kA},
    {"anything", 36, kDown},
    {"anything", 9084, kA},  // an unknown pattern cycles buttons for the whole run
    {"campaign", 8856, kB},  // every campaign pattern cycles buttons before frame 9000
    {"campaign", 9000, kRight | kA},
    {"campaign-safe", 9000, kRight | kB},
    {"campaign-safe", 9000 + 18, kRight | kA},
    {"campaign-traverse", 9000 + 25, kRight | kL | kA},
    {"campaign-traverse", 9000 + 85, kRight},
    {"campaign-combat", 9000 + 31, kRight | kL | kA},
    {"campaign-combat", 9000 + 60, kRight | kB},
    {"campaign-clear", 14499, kRight},  // the safe rule until the boss
    {"campaign-clear", 14500 + 30, kA | kR},
    {"campaign-clear", 14500 + 5500, kRight},
};

TEST(DemoInput, PatternTable) {
    for (const Row& r : kRows) {
        EXPECT_EQ(DemoInput(r.pattern, "golem_attempt").keys(r.frame), pressed(r.keys))
            << r.pattern << " at frame " << r.frame;
    }
}

TEST(DemoInput, WalkPressesRightForThreeSecondsAndATwiceASecond) {
    const DemoInput walk("walk", "golem_attempt");
    // At 60 frames a second the loop covers three seconds. Right stays down throughout, and A is
    // down for the first two frames of each 60.
    for (uint64_t f = 0; f < 180; ++f) {
        const bool a = f == 0 || f == 1 || f == 60 || f == 61 || f == 120 || f == 121;
        EXPECT_EQ(walk.keys(f), pressed(kRight | (a ? kA : 0))) << f;
    }
}

TEST(DemoInput, BossStrategies) {
    using Boss = DemoInput::Boss;
    // Here n counts from the start of the strategy, not of the run. Neighbouring rows pin a change
    // of keys, such as stand_fire, which holds B at 2 and nothing at 3.
    const struct {
        const char* name;
        uint64_t n;
        uint16_t keys;
    } rows[] = {
        {"golem_attempt", 30, kA | kR},
        {"golem_attempt", 5500, kRight},
        {"golem_attempt", 5554, kA},
        {"golem_attempt", 9820 + 55, kRight},
        {"golem_attempt", 9820 + 60, kRight | kB},
        {"stand_fire", 2, kB},
        {"stand_fire", 3, 0},
        {"jump_fire", 20, kB | kA},
        {"retreat_jump_fire", 179, kLeft},
        {"retreat_jump_fire", 180, kB},
        {"jump_slash", 32, kA | kB},
        {"charge_jump", 10, kB},
        {"charge_jump", 72, 0},
        {"saber_jump", 31, kA | kR},
        {"saber_charge_jump", 40, kR | kA},
        {"nobody", 20, kRight | kA | kB},
    };
    for (const auto& r : rows) {
        const Boss boss = kelvarune::boss_strategy_named(r.name);
        EXPECT_EQ(kelvarune::boss_strategy_keys(boss, r.n), pressed(r.keys)) << r.name << " at " << r.n;
    }
}

TEST(DemoInput, FromTheEnvironment) {
    // The environment is read again by each from_env call, so the variables can change between
    // checks. Unset and empty both mean no scripted input.
    unsetenv("KELVARUNE_DEMO_INPUT");
    EXPECT_FALSE(DemoInput::from_env().has_value());
    setenv("KELVARUNE_DEMO_INPUT", "", 1);
    EXPECT_FALSE(DemoInput::from_env().has_value());
    setenv("KELVARUNE_DEMO_INPUT", "campaign-clear", 1);
    unsetenv("KELVARUNE_BOSS_STRATEGY");
    ASSERT_TRUE(DemoInput::from_env().has_value());
    EXPECT_EQ(DemoInput::from_env()->keys(14530), pressed(kA | kR)) << "golem_attempt is the default strategy";
    setenv("KELVARUNE_BOSS_STRATEGY", "stand_fire", 1);
    // Frame 14500 is the strategy's frame 0, where stand_fire holds B.
    EXPECT_EQ(DemoInput::from_env()->keys(14500), pressed(kB));
    unsetenv("KELVARUNE_DEMO_INPUT");
    unsetenv("KELVARUNE_BOSS_STRATEGY");
}

}  // namespace

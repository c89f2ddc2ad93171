// Guest function hooks: registration rules, switching by name, and the entry check that takes a
// call over or puts the CPU back. The table only grows, so the test that fills it comes last.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "mods/mod_function_hooks.h"

namespace {

using kelvarune::mods::function_entry;

// Word-aligned, as an ARM entry must be. The registration test uses it only in refused rows, so
// the declining test finds the address free.
constexpr uint32_t kEntry = 0x08000100;

// Takes the call by returning 1. It leaves 0x600D in r0 as a mark for the tests and copies r14 to
// r15, as a returning guest function would.
int take_over(uint32_t, int, ArmCpuState* cpu) {
    cpu->r[0] = 0x600D;
    cpu->r[15] = cpu->r[14];
    return 1;
}

std::vector<uint32_t> g_seen_r0;
// Notes r0 first, then declines with r0 and the Thumb bit of cpsr (0x20) altered, so the entry
// check has something to undo.
int decline_after_scribbling(uint32_t, int, ArmCpuState* cpu) {
    g_seen_r0.push_back(cpu->r[0]);
    cpu->r[0] = 0xBAD;
    cpu->cpsr ^= 0x20;
    return 0;
}
int decline_watching(uint32_t, int, ArmCpuState* cpu) {
    g_seen_r0.push_back(cpu->r[0]);
    return 0;
}
// Fails the test wherever it runs. The race test also puts it, switched on, behind a hook that
// takes the call.
int never_called(uint32_t, int, ArmCpuState*) {
    ADD_FAILURE() << "a switched-off hook ran";
    return 1;
}

// The other registers start at zero. take_over sends r15 to the r14 set here, and 0x1F leaves the
// Thumb bit clear.
ArmCpuState cpu_with(uint32_t r0) {
    ArmCpuState cpu{};
    cpu.r[0] = r0;
    cpu.r[14] = 0x08000400;
    cpu.cpsr = 0x1F;
    return cpu;
}

TEST(ModFunctionHooks, RegistrationRefusesBadArgumentsAndAlignment) {
    struct Case {
        const char* name;
        uint32_t address;
        int thumb;
        GbaModFunctionEntryFn callback;
        int result;
    };
    // ARM entries need an address divisible by 4, Thumb entries an even one: 0x08000002 is refused
    // as ARM and accepted as Thumb. The last two rows stay in the table, switched off, at
    // addresses no later test enters.
    const std::array<Case, 8> cases = {{
        {nullptr, kEntry, 0, take_over, 0},
        {"", kEntry, 0, take_over, 0},
        {"align.arm", kEntry, 0, nullptr, 0},
        {"align.arm", kEntry, 2, take_over, 0},
        {"align.arm", 0x08000002, 0, take_over, 0},
        {"align.thumb", 0x08000003, 1, take_over, 0},
        {"align.thumb", 0x08000002, 1, take_over, 1},
        {"align.arm", 0x08000004, 0, take_over, 1},
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(gba_mod_register_function_entry_plugin(c.name, c.address, c.thumb, c.callback), c.result)
            << (c.name ? c.name : "null") << " 0x" << std::hex << c.address;
    }
}

TEST(ModFunctionHooks, AThumbHookMatchesItsAddressWithTheStateBitSet) {
    ASSERT_EQ(gba_mod_register_function_entry_plugin("thumb.entry", 0x08000202, 1, take_over), 1);
    ArmCpuState cpu = cpu_with(1);
    EXPECT_EQ(function_entry(0x08000203, 1, &cpu), 0) << "a new hook stays off";
    ASSERT_EQ(gba_mod_set_function_hook_enabled("thumb.entry", 1), 1);
    EXPECT_EQ(function_entry(0x08000202, 0, &cpu), 0) << "the ARM entry at that address is another function";
    // The hit counter runs on across tests, so the check compares with a reading taken just before
    // the call.
    const uint64_t hits = gba_mod_function_hook_hits();
    EXPECT_EQ(function_entry(0x08000203, 1, &cpu), 1);
    EXPECT_EQ(cpu.r[0], 0x600Du);
    EXPECT_EQ(cpu.r[15], 0x08000400u);
    EXPECT_EQ(gba_mod_function_hook_hits(), hits + 1);
    // Entries stay in the table, so a test switches its hooks off for the tests that follow.
    gba_mod_disable_all_function_hooks();
}

TEST(ModFunctionHooks, ADecliningHookLeavesTheCpuAsItWasForTheNext) {
    ASSERT_EQ(gba_mod_register_function_entry_plugin("decline.first", kEntry, 0, decline_after_scribbling), 1);
    ASSERT_EQ(gba_mod_register_function_entry_plugin("decline.second", kEntry, 0, decline_watching), 1);
    gba_mod_set_function_hook_enabled("decline.first", 1);
    gba_mod_set_function_hook_enabled("decline.second", 1);
    g_seen_r0.clear();
    ArmCpuState cpu = cpu_with(42);
    const ArmCpuState before = cpu;
    const uint64_t hits = gba_mod_function_hook_hits();
    EXPECT_EQ(function_entry(kEntry, 0, &cpu), 0);
    // The second 42 shows that the CPU is put back between hooks and not just after the last one;
    // otherwise it would be 0xBAD.
    EXPECT_EQ(g_seen_r0, (std::vector<uint32_t>{42, 42}));
    EXPECT_EQ(std::memcmp(&cpu, &before, sizeof cpu), 0);
    EXPECT_EQ(gba_mod_function_hook_hits(), hits);
    gba_mod_disable_all_function_hooks();
}

TEST(ModFunctionHooks, TheFirstHookThatTakesTheCallWins) {
    ASSERT_EQ(gba_mod_register_function_entry_plugin("race.decline", 0x08000300, 0, decline_watching), 1);
    ASSERT_EQ(gba_mod_register_function_entry_plugin("race.take", 0x08000300, 0, take_over), 1);
    ASSERT_EQ(gba_mod_register_function_entry_plugin("race.late", 0x08000300, 0, never_called), 1);
    gba_mod_set_function_hook_enabled("race.decline", 1);
    gba_mod_set_function_hook_enabled("race.take", 1);
    gba_mod_set_function_hook_enabled("race.late", 1);
    const uint64_t hits = gba_mod_function_hook_hits();
    // take_over overwrites r0, so each call gets a fresh CPU. Three calls add three hits: the hook
    // that declines first adds none.
    for (int call = 0; call < 3; ++call) {
        ArmCpuState cpu = cpu_with(7);
        EXPECT_EQ(function_entry(0x08000300, 0, &cpu), 1);
        EXPECT_EQ(cpu.r[0], 0x600Du);
    }
    EXPECT_EQ(gba_mod_function_hook_hits(), hits + 3);
    gba_mod_disable_all_function_hooks();
}

TEST(ModFunctionHooks, SwitchingActsOnEveryEntryOfANameAndCountsOnce) {
    ASSERT_EQ(gba_mod_register_function_entry_plugin("shared.name", 0x08000500, 0, take_over), 1);
    ASSERT_EQ(gba_mod_register_function_entry_plugin("shared.name", 0x08000600, 0, take_over), 1);
    EXPECT_EQ(gba_mod_set_function_hook_enabled(nullptr, 1), 0);
    EXPECT_EQ(gba_mod_set_function_hook_enabled("no.such.hook", 1), 0);
    EXPECT_EQ(gba_mod_function_hook_enabled("shared.name"), 0);
    const int32_t before = *kelvarune::mods::function_hooks_active_count();
    EXPECT_EQ(gba_mod_set_function_hook_enabled("shared.name", 1), 1);
    // 5 counts as on, and the getter still answers 1. The active count rises by 2, one for each
    // entry under the name, and the repeat adds nothing.
    EXPECT_EQ(gba_mod_set_function_hook_enabled("shared.name", 5), 1);
    EXPECT_EQ(*kelvarune::mods::function_hooks_active_count(), before + 2) << "switching on twice counts once";
    EXPECT_EQ(gba_mod_function_hook_enabled("shared.name"), 1);
    ArmCpuState cpu = cpu_with(0);
    // Enters at the second address, which shows that the switch went past the first entry of that
    // name.
    EXPECT_EQ(function_entry(0x08000600, 0, &cpu), 1);
    EXPECT_EQ(gba_mod_set_function_hook_enabled("shared.name", 0), 1);
    EXPECT_EQ(gba_mod_set_function_hook_enabled("shared.name", 0), 1);
    EXPECT_EQ(*kelvarune::mods::function_hooks_active_count(), before);
    EXPECT_EQ(function_entry(0x08000600, 0, &cpu), 0);
}

TEST(ModFunctionHooks, DisablingAllSilencesEveryName) {
    ASSERT_EQ(gba_mod_register_function_entry_plugin("silenced", 0x08000700, 0, never_called), 1);
    gba_mod_set_function_hook_enabled("silenced", 1);
    gba_mod_disable_all_function_hooks();
    EXPECT_EQ(gba_mod_function_hook_enabled("silenced"), 0);
    EXPECT_EQ(*kelvarune::mods::function_hooks_active_count(), 0);
    ArmCpuState cpu = cpu_with(0);
    EXPECT_EQ(function_entry(0x08000700, 0, &cpu), 0);
    EXPECT_EQ(function_entry(0x08000700, 0, nullptr), 0);
}

// Last: it fills the table.
TEST(ModFunctionHooks, TheTableHoldsThirtyTwoEntriesAndAcceptsARepeatWhenFull) {
    // Static and reserved up front: a reallocation would move short strings and the characters
    // c_str() points to, which matters if the table keeps the pointer.
    static std::vector<std::string> names;
    names.reserve(64);
    int added = 0;
    for (uint32_t i = 0; i < 64; ++i) {
        names.push_back("fill." + std::to_string(i));
        if (!gba_mod_register_function_entry_plugin(names.back().c_str(), 0x08001000 + 4 * i, 0, take_over)) break;
        ++added;
    }
    // Earlier tests use up places, so only a range can be asserted. With 32 places and their
    // eleven entries, 21 more fit; run alone, this test can add 32.
    ASSERT_GT(added, 0);
    ASSERT_LT(added, 33);
    // The vector also holds the refused name at its end, so the last accepted one sits at added -
    // 1.
    const std::string& last = names[static_cast<size_t>(added) - 1];
    EXPECT_EQ(gba_mod_register_function_entry_plugin(last.c_str(), 0x08001000 + 4 * uint32_t(added - 1), 0, take_over),
              1)
        << "an identical entry is accepted when the table is full";
    EXPECT_EQ(gba_mod_register_function_entry_plugin("one.more", 0x08002000, 0, take_over), 0);
}

}  // namespace

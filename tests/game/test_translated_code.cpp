// The game module of this build carries no translation: its registration leaves every table
// empty, whatever was registered before.
#include <gtest/gtest.h>

#include <vector>

#include "game/translated_code.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/dispatch_miss.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/dispatch/runtime_dispatch.h"
#include "runtime/diagnostics/symbol_lookup.h"
#include "support/machine/dispatch_state.h"

using kelvarune::g_machine;

namespace {

// Registers one native function and one symbol for an address, lets game_register_translated_code
// replace the tables, then dispatches to that address and checks that the interpreter hook gets
// it. The two variables here record the path taken: g_ran counts native calls, g_interpreted
// collects each pc given to the hook. Dispatch state outlives a test, so it is reset at both ends.
int g_ran = 0;
void translated_fn() { ++g_ran; }

std::vector<uint32_t> g_interpreted;

int record_interpreted(uint32_t pc, int, uint32_t, uint64_t) {
    g_interpreted.push_back(pc);
    return 1;
}

TEST(GameModule, RegistersEmptyTablesInPlaceOfWhatWasThere) {
    kvtest::reset_dispatch_state();
    static const DispatchEntry rows[] = {{0x08000000, 0, 0, translated_fn}};
    static const GbaSymbol symbols[] = {{0x08000000, 0, "gf_afunc_08000000"}};
    runtime_register_dispatch_tables(rows, 1, rows, 1);
    gba_symbol_register_cart(symbols, 1);
    // Proves the row was really there; without this, the 0 expected after the replacement would
    // show nothing.
    ASSERT_EQ(runtime_has_static_entry(0x08000000, 0), 1);

    game_register_translated_code();
    g_interpreted.clear();
    g_runtime_interpret_fallback = record_interpreted;
    g_cpu.cpsr = kelvarune::kModeSystem;
    runtime_dispatch(0x08000000);
    EXPECT_EQ(g_ran, 0);
    EXPECT_EQ(g_interpreted, std::vector<uint32_t>{0x08000000});
    EXPECT_EQ(kelvarune::g_machine.misses.count(0x08000000), 1u);
    EXPECT_EQ(runtime_has_static_entry(0x08000000, 0), 0);
    EXPECT_EQ(runtime_has_static_entry(0x00000008, 0), 0);
    // Starts at 1 so that the 0 expected below can only come from the failed lookup.
    uint32_t offset = 1;
    EXPECT_EQ(gba_symbol_lookup(0x08000000, &offset), nullptr);
    EXPECT_EQ(offset, 0u);
    kvtest::reset_dispatch_state();
}

}  // namespace

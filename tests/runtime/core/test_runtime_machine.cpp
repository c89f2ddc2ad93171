/*
 * Checks that runtime_machine_reset() brings the global g_machine back to the state of a newly
 * made RuntimeMachine, and that a run is not changed by the one before it. The helpers flatten
 * groups of fields into tuples of copied values, so that two records can be compared and a result
 * outlives the state it was taken from. dirty() fills the record first, since resetting an
 * untouched one would prove nothing. A field added to the record needs a place in its tuple and a
 * non-default value in dirty(), or the reset test cannot notice it.
 */
#include "runtime/core/runtime_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <tuple>

#include "runtime/runtime_arm.h"
#include "support/files/paths.h"
#include "support/machine/bridge_machine.h"

using kelvarune::g_machine;
using kelvarune::RuntimeMachine;

namespace {

// Every field of the record, sub-record by sub-record, so that a difference names its place.
auto timing(const RuntimeMachine& m) {
    const kelvarune::MachineTiming& t = m.timing;
    // tick_ctx becomes a std::string so that its text is compared and not its address. It must not
    // be null, even in a fresh record.
    return std::make_tuple(t.shadow_tick, t.in_device_tick, t.idle_disturb_epoch,
                           t.vblank_starts, t.yielded_vblank_start, t.state_epoch, t.shadow_cycles, t.irq_from_halt,
                           std::string(t.tick_ctx));
}

auto io_and_host(const RuntimeMachine& m) {
    return std::make_tuple(m.last_mmio_read.addr, m.last_mmio_read.width, m.last_mmio_read.pc,
                           m.last_mmio_read.disturb, m.host_service.calls, m.host_service.started,
                           m.host_service.last, m.scanline_profile.ns, m.scanline_profile.count);
}

auto present(const RuntimeMachine& m) {
    const kelvarune::PresentState& p = m.present;
    return std::make_tuple(p.in_hook, p.unwind, p.quit, p.stack_base, p.force_interp_step_active,
                           p.call_depth_unwinds, p.stack_unwinds, p.yield_answer);
}

auto calls(const RuntimeMachine& m) {
    // The number of zero entries stands for the whole array: the one address that dirty() stores
    // lowers it by one.
    const kelvarune::CallReturnStack& c = m.calls;
    return std::make_tuple(c.depth, c.floor, c.hostless, c.evictions,
                           std::count(std::begin(c.entries), std::end(c.entries), 0u));
}

auto counts(const RuntimeMachine& m) {
    // misses and idle.sites are compared by size only, so a changed value under an existing key
    // would not show.
    return std::make_tuple(m.irq.nest_depth, m.irq.iret_depth, m.irq.max_depth, m.irq.entries, m.misses.size(),
                           m.miss_notice_logged, m.bridge.interp_insns, m.irq.handler_vblank, m.irq.detaching, m.irq.detached_pc,
                           m.idle.sites.size(), m.idle.confirmed_sites, m.idle.skipped_iters, m.idle.skipped_cycles,
                           m.idle.vcount_spin_progress);
}

long filled_cache_slots(const RuntimeMachine& m) {
    // A slot counts as filled when any of the tested members is set, so the null entry in
    // dirty()'s native RAM slot does not hide it.
    const long dispatch = std::count_if(std::begin(m.dispatch_cache), std::end(m.dispatch_cache),
                                        [](const kelvarune::DispatchCacheSlot& s) { return s.table || s.row; });
    const long native_ram =
        std::count_if(std::begin(m.native_ram_match_cache), std::end(m.native_ram_match_cache),
                      [](const kelvarune::NativeRamMatchSlot& s) { return s.pc || s.base || s.entry; });
    return dispatch + native_ram;
}

void dirty(RuntimeMachine& m) {
    // Static because the cache slot still points to them after this function returns.
    static const kelvarune::DispatchTable table{};
    static const DispatchEntry row{};
    // The braced lists go by position: moving a field within one of these records changes which
    // value it gets here.
    m.timing = {1, true, 7, 8, 9, 10, 11, 1, "bridge"};
    m.last_mmio_read = {0x04000130, 2, 0x08000100, 2};
    m.host_service = {12, true, std::chrono::steady_clock::now()};
    m.scanline_profile = {13, 14};
    m.present = {true, true, true, 15, 1, 16, 17, 1};
    m.calls.entries[3] = 0x08000200;
    m.calls.depth = 4;
    m.calls.floor = 2;
    m.calls.hostless = 3;
    m.calls.evictions = 18;
    m.irq = {1, 1, 2, 20, 21, true, 0x08000500};
    m.misses[0x08000300].count = 21;
    m.miss_notice_logged = true;
    m.bridge = {22};
    m.idle.sites[0x08000400].repeats = 24;
    m.idle.confirmed_sites = 25;
    m.idle.skipped_iters = 26;
    m.idle.skipped_cycles = 27;
    m.idle.vcount_spin_progress = 28;
    m.dispatch_cache[19] = {&table, &row};
    m.native_ram_match_cache[29] = {0x03000100, 0x03000000, nullptr};
}

TEST(RuntimeMachine, AResetRecordEqualsAFreshOne) {
    const RuntimeMachine fresh{};
    dirty(g_machine);
    // Each ASSERT_NE proves that something in its group differs, not that every field does.
    ASSERT_NE(timing(g_machine), timing(fresh)) << "the dirty record differs in every sub-record";
    ASSERT_NE(io_and_host(g_machine), io_and_host(fresh));
    ASSERT_NE(present(g_machine), present(fresh));
    ASSERT_NE(calls(g_machine), calls(fresh));
    ASSERT_NE(counts(g_machine), counts(fresh));
    // One slot in each of the two caches.
    ASSERT_EQ(filled_cache_slots(g_machine), 2);

    // The tick record is separate from g_machine and is dirtied on its own. attention has to end
    // at 1, so a reset that only zeroed the record would fail.
    g_runtime_tick = {-5, 6, 1, 0};
    kelvarune::runtime_machine_reset();

    EXPECT_EQ(g_runtime_tick.event_budget, 0);
    EXPECT_EQ(g_runtime_tick.pending_cycles, 0u);
    EXPECT_EQ(g_runtime_tick.fast, 0u);
    EXPECT_EQ(g_runtime_tick.attention, 1u) << "a run starts with the yield test out of line";
    EXPECT_EQ(timing(g_machine), timing(fresh));
    EXPECT_EQ(io_and_host(g_machine), io_and_host(fresh));
    EXPECT_EQ(present(g_machine), present(fresh));
    EXPECT_EQ(calls(g_machine), calls(fresh));
    EXPECT_EQ(counts(g_machine), counts(fresh));
    EXPECT_EQ(filled_cache_slots(g_machine), 0);
}

// What a run leaves behind in the record and the clock, which a leftover from an earlier run
// would change.
auto run_fuzzarm() {
    // Machine and guest are built for each call and destroyed on return, so what one call leaves
    // for the next is in global state.
    kvtest::BridgeMachine machine;
    machine.load(kvtest::read_bytes(kvtest::testrom("fuzzarm/FuzzARM.gba")));
    kvtest::BridgeGuest guest(machine);
    const kvtest::RunResult r = guest.run(1000000);
    // io_and_host() is left out: host_service.last is a steady_clock time, which two runs need not
    // share.
    return std::make_tuple(r.instructions, r.cycles, r.pc, g_runtime_cycles, timing(g_machine), present(g_machine),
                           calls(g_machine), counts(g_machine));
}

TEST(RuntimeMachine, ARunFromAResetRecordRepeatsTheFirstRun) {
    KV_REQUIRE_TESTROM("fuzzarm/FuzzARM.gba");
    const auto first = run_fuzzarm();
    // Read after run_fuzzarm() has destroyed its machine; the count is still there because
    // g_machine is global. The second result can be equal only if the set-up of the second run
    // clears it.
    ASSERT_GT(g_machine.timing.vblank_starts, 0u) << "the run reached the devices";
    EXPECT_EQ(run_fuzzarm(), first);
}

}  // namespace

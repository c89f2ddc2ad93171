#include "runtime/core/runtime_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <tuple>

using kelvarune::g_machine;
using kelvarune::RuntimeMachine;

namespace {

// Every field of the record, sub-record by sub-record, so that a difference names its place.
auto timing(const RuntimeMachine& m) {
    const kelvarune::MachineTiming& t = m.timing;
    return std::make_tuple(t.event_budget, t.pending_cycles, t.shadow_tick, t.in_device_tick, t.idle_disturb_epoch,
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
    const kelvarune::CallReturnStack& c = m.calls;
    return std::make_tuple(c.depth, c.floor, c.hostless, c.evictions,
                           std::count(std::begin(c.entries), std::end(c.entries), 0u));
}

long filled_cache_slots(const RuntimeMachine& m) {
    return std::count_if(std::begin(m.dispatch_cache), std::end(m.dispatch_cache),
                         [](const kelvarune::DispatchCacheSlot& s) { return s.table || s.row; });
}

void dirty(RuntimeMachine& m) {
    static const kelvarune::DispatchTable table{};
    static const DispatchEntry row{};
    m.timing = {-5, 6, 1, true, 7, 8, 9, 10, 11, 1, "bridge"};
    m.last_mmio_read = {0x04000130, 2, 0x08000100, 2};
    m.host_service = {12, true, std::chrono::steady_clock::now()};
    m.scanline_profile = {13, 14};
    m.present = {true, true, true, 15, 1, 16, 17, 1};
    m.calls.entries[3] = 0x08000200;
    m.calls.depth = 4;
    m.calls.floor = 2;
    m.calls.hostless = 3;
    m.calls.evictions = 18;
    m.dispatch_cache[19] = {&table, &row};
}

TEST(RuntimeMachine, AResetRecordEqualsAFreshOne) {
    const RuntimeMachine fresh{};
    dirty(g_machine);
    ASSERT_NE(timing(g_machine), timing(fresh)) << "the dirty record differs in every sub-record";
    ASSERT_NE(io_and_host(g_machine), io_and_host(fresh));
    ASSERT_NE(present(g_machine), present(fresh));
    ASSERT_NE(calls(g_machine), calls(fresh));
    ASSERT_NE(filled_cache_slots(g_machine), 0);

    kelvarune::runtime_machine_reset();

    EXPECT_EQ(timing(g_machine), timing(fresh));
    EXPECT_EQ(io_and_host(g_machine), io_and_host(fresh));
    EXPECT_EQ(present(g_machine), present(fresh));
    EXPECT_EQ(calls(g_machine), calls(fresh));
    EXPECT_EQ(filled_cache_slots(g_machine), 0);
}

}  // namespace

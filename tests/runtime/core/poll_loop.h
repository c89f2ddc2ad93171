#pragma once
// A three-instruction polling loop played the way translated Thumb code runs it: R15 and the
// yield check before each instruction, the load, the compare, the branch back with its tick,
// and the back-edge report of an idle candidate.
#include <cstdint>
#include <functional>

#include "runtime/runtime_arm.h"

namespace kvtest {

struct PollLoop {
    uint32_t head = 0x08000400;
    uint32_t address = 0;  // what the load polls
    uint32_t width = 4;
    std::function<bool(uint32_t)> done;
    bool count_passes = false;  // also increments R2 each pass: the registers never repeat
    bool store_each_pass = false;  // also writes the pass count to EWRAM

    // Runs passes until done() or max_passes; the number of passes run.
    uint64_t run(uint64_t max_passes) const {
        for (uint64_t pass = 1; pass <= max_passes; ++pass)
            if (run_pass()) return pass;
        return max_passes;
    }

    bool run_pass() const {
        g_cpu.r[15] = head;
        runtime_should_yield();
        const uint32_t value = width == 1 ? bus_read_u8(address) : width == 2 ? bus_read_u16(address) : bus_read_u32(address);
        g_cpu.r[0] = value;
        if (count_passes) ++g_cpu.r[2];
        if (store_each_pass) bus_write_u32(0x02000100, g_cpu.r[2]++);
        g_cpu.r[15] = head + 2;
        runtime_tick(3 + runtime_mem_cycles(address, width, 0));
        runtime_should_yield();
        const bool finished = done(value);
        arm_set_nz(finished ? 0 : 1);
        g_cpu.r[15] = head + 4;
        runtime_tick(3);
        runtime_should_yield();
        if (finished) {
            g_cpu.r[15] = head + 6;
            runtime_tick(3);
            return true;
        }
        g_cpu.r[15] = head;
        runtime_tick(3 + 2 * 3 + 3);
        runtime_idle_backedge(head);
        return false;
    }
};

}  // namespace kvtest

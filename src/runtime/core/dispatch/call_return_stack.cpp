/*
 * Holds the return addresses that translated guest calls are waiting for, so that a jump can be
 * recognised as a return to a pending caller. A call pushes its address, a later jump is matched
 * from the top down to the floor, and a match pops the stack to that point. Bit 0 is cleared on
 * the way in and before each comparison, so Thumb and ARM forms of an address match. The lowest
 * `hostless` entries came from a savestate, and hostless must stay at or below depth.
 */
#include "runtime/core/dispatch/call_return_stack.h"

#include "runtime/core/runtime_trace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using kelvarune::g_machine;

namespace {

// Aux codes of call events, for reading traces.
enum CallAux : uint32_t {
    kAuxPush = 1,
    kAuxReturnTop = 2,
    kAuxNotPending = 3,
    kAuxCancel = 4,
    kAuxReturnDeeper = 5,
    kAuxEviction = 6,
};

void trace_call(uint32_t pc, uint32_t address, uint32_t value, uint32_t aux) {
    if (g_runtime_trace_enabled) runtime_trace_event(kelvarune::kTraceCall, pc, address, value, aux);
}

constexpr bool is_one_or_power_of_two(uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

[[noreturn]] void overflow(uint32_t return_pc) {
    std::fprintf(stderr, "runtime_arm: generated call-return stack overflow at return_pc=0x%08X\n", return_pc);
    runtime_trace_dump_recent(96);
    std::abort();
}

void pop_to(uint32_t depth) {
    g_machine.calls.depth = depth;
    // Without the clamp, live calls pushed later into the freed slots would count as host-less and
    // could be evicted.
    g_machine.calls.hostless = std::min(g_machine.calls.hostless, depth);
}

// A full stack may only shed entries restored from a savestate: live entries still have a host
// frame waiting for them. Half of the host-less entries above the floor go, oldest first.
void evict_hostless(uint32_t return_pc) {
    const uint32_t floor = g_machine.calls.floor;
    if (floor >= g_machine.calls.hostless) overflow(return_pc);
    // Rounded up so that at least one slot comes free: with floor 0, hostless 5 and depth 1024, n
    // is 3, depth becomes 1021 and hostless 2.
    const uint32_t n = (g_machine.calls.hostless - floor + 1) / 2;
    uint32_t* base = g_machine.calls.entries + floor;
    std::memmove(base, base + n, (g_machine.calls.depth - floor - n) * sizeof(uint32_t));
    g_machine.calls.depth -= n;
    g_machine.calls.hostless -= n;
    const uint64_t count = ++g_machine.calls.evictions;
    // Prints for evictions 1, 2, 4, 8 and so on, so a long run of them does not flood stderr.
    if (is_one_or_power_of_two(count)) {
        std::fprintf(stderr,
                     "runtime_arm: evicted %u host-less call-return entries at return_pc=0x%08X "
                     "(eviction #%llu)\n",
                     n, return_pc, static_cast<unsigned long long>(count));
    }
    trace_call(return_pc, n, g_machine.calls.depth, kAuxEviction);
}

}  // namespace

extern "C" {

void runtime_call_push_return(uint32_t return_pc) {
    const uint32_t r = return_pc & ~1u;
    if (g_machine.calls.depth == kCallReturnStackSize) evict_hostless(r);
    g_machine.calls.entries[g_machine.calls.depth++] = r;
    trace_call(r, r, g_machine.calls.depth, kAuxPush);
}

int runtime_call_should_return(uint32_t pc) {
    const uint32_t p = pc & ~1u;
    const uint32_t depth = g_machine.calls.depth;
    // A match below the top drops everything above it as well: with A, B and C pending above the
    // floor, a return to A removes all three. Where recursion has pushed an address twice, the
    // newest entry matches.
    for (uint32_t i = depth; i > g_machine.calls.floor; --i) {
        if (g_machine.calls.entries[i - 1] != p) continue;
        trace_call(p, p, depth, i == depth ? kAuxReturnTop : kAuxReturnDeeper);
        pop_to(i - 1);
        return 1;
    }
    // 0xFFFFFFFF marks an empty stack in the trace; it cannot be a stored address, because those
    // have bit 0 clear.
    trace_call(p, depth ? g_machine.calls.entries[depth - 1] : 0xFFFFFFFFu, depth, kAuxNotPending);
    return 0;
}

void runtime_call_cancel_return(uint32_t return_pc) {
    const uint32_t r = return_pc & ~1u;
    const uint32_t depth = g_machine.calls.depth;
    // Looks at the top entry alone, so the same address pending deeper stays in place.
    if (depth <= g_machine.calls.floor || g_machine.calls.entries[depth - 1] != r) return;
    trace_call(r, r, depth, kAuxCancel);
    pop_to(depth - 1);
}

uint32_t runtime_call_stack_depth() { return g_machine.calls.depth; }

uint32_t runtime_call_stack_floor() { return g_machine.calls.floor; }

const uint32_t* runtime_call_stack_data() { return g_machine.calls.entries; }

void runtime_call_stack_restore(const uint32_t* values, uint32_t count) {
    // Null `values` empties the stack, whatever `count` says.
    const uint32_t n = values ? std::min(count, kCallReturnStackSize) : 0;
    for (uint32_t i = 0; i < n; ++i) g_machine.calls.entries[i] = values[i] & ~1u;
    g_machine.calls.depth = n;
    g_machine.calls.hostless = n;
}

}  // extern "C"

/*
 * Moves the global guest CPU state and the call-return stack to and from the CPU0 payload.
 * cpu_section_valid judges raw bytes without touching either global and must pass first, because
 * read_cpu_section overwrites both and reports no failure.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "debug/savestate/savestate_sections.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/call_return_stack.h"

namespace kelvarune::debug {

namespace {

constexpr uint32_t kCpuWords = 45;
// 45 * 4 + 4 = 184 bytes, the size of a payload with an empty call-return stack.
constexpr uint64_t kFixedBytes = kCpuWords * 4 + 4;
constexpr uint32_t kModes[] = {kModeUser, kModeFiq, kModeIrq, kModeSupervisor, kModeAbort, kModeUndefined, kModeSystem};

bool valid_mode(uint32_t cpsr) {
    for (const uint32_t mode : kModes) {
        if ((cpsr & kCpsrModeMask) == mode) return true;
    }
    return false;
}

}  // namespace

void write_cpu_section(SnapshotWriter& w) {
    uint32_t words[kCpuWords];
    std::memcpy(words, &g_cpu, sizeof words);
    for (const uint32_t word : words) w.u32(word);
    const uint32_t depth = runtime_call_stack_depth();
    const uint32_t* entries = runtime_call_stack_data();
    w.u32(depth);
    for (uint32_t i = 0; i < depth; ++i) w.u32(entries[i]);
}

bool cpu_section_valid(const uint8_t* payload, uint64_t size) {
    SnapshotReader r(payload, size);
    for (uint32_t i = 0; i < 16; ++i) r.u32();
    const uint32_t cpsr = r.u32();
    // The size test must come before the depth reader below, which points straight at bytes 180 to
    // 183.
    if (size < kFixedBytes || !valid_mode(cpsr)) return false;
    SnapshotReader depth_reader(payload + kCpuWords * 4, 4);
    // Kept in 64 bits so that depth * 4 cannot wrap: 0x40000000 entries would come to 0 in 32 bits
    // and pass.
    const uint64_t depth = depth_reader.u32();
    return size - kFixedBytes >= depth * 4;
}

void read_cpu_section(SnapshotReader r) {
    uint32_t words[kCpuWords];
    for (uint32_t& word : words) word = r.u32();
    std::memcpy(&g_cpu, words, sizeof words);
    const uint32_t depth = std::min<uint32_t>(r.u32(), kCallReturnStackSize);
    std::vector<uint32_t> entries(depth);
    for (uint32_t& e : entries) e = r.u32();
    runtime_call_stack_restore(entries.data(), depth);
}

}  // namespace kelvarune::debug

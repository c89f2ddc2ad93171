// Nanoseconds per runtime_dispatch: a game-sized table (27,380 rows, of which every eighth is a
// function entry) hit at addresses that the 4,096-slot cache holds, then at addresses spread
// wider than it; and a RAM address resolved through a 64-byte native-RAM template.
#include <chrono>
#include <cstdio>
#include <vector>

#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch_tables.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/dispatch/runtime_dispatch.h"
#include "support/machine/dispatch_state.h"

namespace {

// Times runtime_dispatch over three sets of targets, which all lead to the same tiny function, so
// the figures show lookup cost rather than guest work. main resets the dispatch state, registers
// the rows and times two ROM sets, then registers the RAM template and its view before timing the
// third. The setup stays outside the timed loops.
constexpr uint32_t kRows = 27380;
constexpr uint32_t kBase = 0x08000000;
uint64_t g_calls = 0;

void translated() {
    ++g_calls;
    g_runtime_resume_pc = 0;
}

uint8_t g_ram[64];
// Testing the lower bound first keeps the subtraction from wrapping. At 0x0300003E a length of 2
// ends exactly at 64 and is served, while 4 would reach 66 and gives null.
const uint8_t* ram_view(uint32_t address, uint32_t length) {
    return address >= 0x03000000 && address - 0x03000000 + length <= sizeof g_ram ? g_ram + (address - 0x03000000)
                                                                                    : nullptr;
}

double ns_per_dispatch(const std::vector<uint32_t>& targets, uint32_t rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t r = 0; r < rounds; ++r)
        for (uint32_t t : targets) runtime_dispatch(t);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return ns / (static_cast<double>(targets.size()) * rounds);
}

}  // namespace

int main() {
    kvtest::reset_dispatch_state();
    g_cpu.cpsr = kelvarune::kModeSystem | kelvarune::kCpsrT;
    std::vector<DispatchEntry> rows;
    for (uint32_t i = 0; i < kRows; ++i) rows.push_back({kBase + 2 * i, 1, static_cast<uint8_t>(i % 8 != 0), translated});
    runtime_register_dispatch_tables(rows.data(), kRows, nullptr, 0);

    std::vector<uint32_t> cached, spread;
    for (uint32_t i = 0; i < 1024; ++i) cached.push_back(kBase + 2 * i);
    // 7919 shares no factor with kRows, so the 9,127 targets are distinct rows in scattered order:
    // i = 3 picks row 23757, i = 6 row 20134.
    for (uint32_t i = 0; i < kRows; i += 3) spread.push_back(kBase + 2 * ((i * 7919u) % kRows));
    const double hot = ns_per_dispatch(cached, 2000);
    const double cold = ns_per_dispatch(spread, 200);

    // A 32-instruction Thumb routine of distinct opcodes, copied to IWRAM.
    std::vector<RuntimeNativeRamEntry> entries;
    for (uint32_t i = 0; i < 32; ++i) {
        const uint16_t op = static_cast<uint16_t>(0x2000 + i);
        g_ram[2 * i] = static_cast<uint8_t>(op);
        g_ram[2 * i + 1] = static_cast<uint8_t>(op >> 8);
        // The key holds the opcode shifted left with bit 0 set, so 0x2001 gives 0x4003.
        entries.push_back({(uint64_t{op} << 1) | 1, 0, 2 * i});
    }
    const RuntimeNativeRamTemplate tmpl{g_ram, sizeof g_ram, 1, translated, nullptr, nullptr};
    runtime_register_native_ram_templates(&tmpl, 1, entries.data(), static_cast<uint32_t>(entries.size()));
    g_runtime_ram_code_view = ram_view;
    // The first, sixteenth and last instructions of the routine.
    const double ram = ns_per_dispatch({0x03000000, 0x0300001E, 0x0300003E}, 200000);

    // With one call per dispatch, calls comes to 4,473,400.
    std::printf("bench=dispatch rows=%u cached_ns=%.1f spread_ns=%.1f template_ns=%.1f calls=%llu\n", kRows, hot,
                cold, ram, static_cast<unsigned long long>(g_calls));
    return 0;
}

/*
 * Profiles the guest by polling its R15 from a separate host thread and counting how often each
 * address is seen. pc_sampler_start launches the thread and registers the exit handler; the thread
 * prints its own live reports, and the handler joins it before the last one. The histogram has no
 * lock, so pc_sampler_dump must not be called from another thread while sampling runs.
 */
#include "runtime/core/pc_sampler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "gba/ppu/gba_ppu.h"
#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_trace.h"

namespace kelvarune {

std::thread g_sampler;
std::atomic<bool> g_sampling{false};
std::unordered_map<uint32_t, uint64_t> g_pc_hist;

namespace {

using Clock = std::chrono::steady_clock;

// A sleep lasts at least this long, so the counts give shares of samples, not exact times.
constexpr auto kSampleInterval = std::chrono::nanoseconds(250000);
constexpr size_t kDumpRows = 30;

// The guest thread writes these without synchronisation; a sample may be one instruction stale.
template <typename T> T relaxed(const T& value) { return __atomic_load_n(&value, __ATOMIC_RELAXED); }

void print_header(const char* label, uint64_t total) {
    std::fprintf(stderr, "[sample] %s samples=%llu current_pc=0x%08X cpsr=0x%08X cycles=%llu", label,
                 static_cast<unsigned long long>(total), relaxed(g_cpu.r[15]), relaxed(g_cpu.cpsr),
                 static_cast<unsigned long long>(relaxed(g_runtime_cycles)));
    if (const gba::GbaPpu* ppu = active_ppu())
        std::fprintf(stderr, " ppu_frame=%llu vcount=%u", static_cast<unsigned long long>(ppu->frame_counter()),
                     ppu->line());
    std::fputc('\n', stderr);
}

void sampler_loop(int64_t live_seconds) {
    Clock::time_point last_live = Clock::now();
    while (g_sampling.load()) {
        ++g_pc_hist[relaxed(g_cpu.r[15])];
        // Zero or a negative number of seconds turns live reports off.
        if (live_seconds >= 1 && Clock::now() - last_live >= std::chrono::seconds(live_seconds)) {
            pc_sampler_dump("live");
            // Taken after printing, so the time spent on a report does not shorten the next
            // interval.
            last_live = Clock::now();
        }
        std::this_thread::sleep_for(kSampleInterval);  // resumes after a signal
    }
}

void stop_and_dump() {
    // Must come before the join, which would otherwise wait forever on the loop.
    g_sampling.store(false);
    if (g_sampler.joinable()) g_sampler.join();
    pc_sampler_dump("exit");
}

}  // namespace

void pc_sampler_start() {
    if (!std::getenv("KELVARUNE_SAMPLE")) return;
    // Set before the thread exists, so the loop cannot find it false and quit at once; a repeated
    // call returns here.
    if (g_sampling.exchange(true)) return;
    const char* live = std::getenv("KELVARUNE_SAMPLE_LIVE_SECONDS");
    g_sampler = std::thread(sampler_loop, live ? static_cast<int64_t>(std::atoll(live)) : 0);
    // Registered after the globals were built, so it runs before their destructors; destroying a
    // joinable std::thread would terminate the process.
    std::atexit(stop_and_dump);
}

void pc_sampler_dump(const char* label) {
    std::vector<std::pair<uint32_t, uint64_t>> rows(g_pc_hist.begin(), g_pc_hist.end());
    uint64_t total = 0;
    for (const auto& row : rows) total += row.second;
    if (total == 0) return;
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    print_header(label, total);
    for (size_t i = 0; i < rows.size() && i < kDumpRows; ++i) {
        // The share is of all samples, not of the printed rows: 1500 out of 6000 gives 25.00%.
        const double share = 100.0 * static_cast<double>(rows[i].second) / static_cast<double>(total);
        std::fprintf(stderr, "  0x%08X%s  %5.2f%%  (%llu)\n", rows[i].first, code_symbol_suffix(rows[i].first).c_str(), share,
                     static_cast<unsigned long long>(rows[i].second));
    }
    std::fflush(stderr);
}

}  // namespace kelvarune

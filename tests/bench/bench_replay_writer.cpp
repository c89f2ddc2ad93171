// What recording costs the thread that runs guest slices: one frame's pushes (the I line and the
// H record with this program's nine fingerprint regions) with every region changed and with the
// usual few changed; and how fast the writer thread turns records into files.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "debug/replay/replay_writer.h"
#include "support/files/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using kelvarune::debug::ReplayWriter;

constexpr double kFrameUs = 1e6 / 60.0;

struct Region {
    const char* name;
    size_t size;
    bool changes_usually;
};

constexpr Region kRegions[] = {
    {"ewram", 256 * 1024, false}, {"iwram", 32 * 1024, true}, {"cpu", 180, true},
    {"io", 1024, true},           {"stack", 4 * 1024, false}, {"vram", 96 * 1024, false},
    {"palette", 1024, false},     {"oam", 1024, true},        {"save", 64 * 1024, false},
};
constexpr unsigned kCount = sizeof kRegions / sizeof kRegions[0];

struct Run {
    double push_us = 0;  // time inside successful pushes only
    uint64_t bytes = 0;  // payload bytes queued
    int stalls = 0;      // pushes refused because the writer was behind
};

// One push, timed when it is queued; a refused one waits for room, untimed, and is tried again.
template <class Push> void timed_push(Run& run, const ReplayWriter& w, Push push) {
    for (;;) {
        const Clock::time_point start = Clock::now();
        const bool queued = push();
        if (queued) {
            run.push_us += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            return;
        }
        if (w.status() != 1) return;  // failed for good: the figures will show it
        ++run.stalls;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Pushes `frames` frames into a fresh segment.
Run record(ReplayWriter& w, const std::string& path, int frames, bool all_changed) {
    std::vector<std::vector<uint8_t>> memory;
    for (const Region& r : kRegions) memory.emplace_back(r.size, 0x5a);
    Run run;
    if (!w.begin(path, "KELVARUNE-REPLAY 1\n", {}, {})) return run;
    for (int f = 0; f < frames; ++f) {
        ReplayWriter::Part parts[kCount];
        for (unsigned i = 0; i < kCount; ++i) {
            const bool changed = f == 0 || all_changed || kRegions[i].changes_usually;
            if (changed) memory[i][static_cast<size_t>(f) % memory[i].size()] ^= 0xff;
            parts[i] = {memory[i].data(), memory[i].size(), !changed};
            if (changed) run.bytes += memory[i].size();
        }
        const std::string input = "I " + std::to_string(f) + " 03ff 0 -1 -9223372036854775808 240 160 0 0 0 0 h\n";
        timed_push(run, w, [&] { return w.line(input); });
        timed_push(run, w, [&] { return w.frame(static_cast<uint64_t>(f) + 1, parts, kCount); });
    }
    w.end();
    return run;
}

void report_push(const char* name, const Run& run, int frames) {
    const double us = run.push_us / frames;
    std::printf("replay_push case=%s frames=%d bytes_per_frame=%llu us_per_frame=%.2f frame_pct=%.3f stalls=%d\n", name,
                frames, static_cast<unsigned long long>(run.bytes / frames), us, 100.0 * us / kFrameUs, run.stalls);
}

}  // namespace

int main() {
    kvtest::ScratchDir dir;
    std::unique_ptr<ReplayWriter> w = ReplayWriter::create();
    if (!w) {
        std::fprintf(stderr, "bench_replay_writer: the writer thread did not start\n");
        return 1;
    }
    record(*w, dir.file("warm.replay"), 80, true);  // touches every page of the ring once
    w->remove(dir.file("warm.replay"));
    report_push("typical", record(*w, dir.file("typical.replay"), 1200, false), 1200);

    const int frames = 240;
    const Clock::time_point start = Clock::now();
    const Run all = record(*w, dir.file("all.replay"), frames, true);
    const char* failure = w->shutdown();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    report_push("all_changed", all, frames);
    std::printf("replay_writer bytes=%llu seconds=%.3f throughput_mib_s=%.1f failure=%s\n",
                static_cast<unsigned long long>(all.bytes), seconds, all.bytes / seconds / (1024.0 * 1024.0),
                failure ? "yes" : "no");
    return 0;
}

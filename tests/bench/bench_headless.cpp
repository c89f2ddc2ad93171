// Frames and instructions per second of the program's headless run on the interpreted path,
// for a CPU-bound test ROM (FuzzARM computes for about 900 frames) and for our own program
// that takes an HBlank interrupt on every line. Runs the built program itself, so start-up is
// included (and printed apart from the frame loop); the best of three runs is printed, then the
// peak resident memory of the runs.
// Targets: 1,500 frames/s each on one core, at most 64 MiB resident.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/session/session_slice.h"
#include "support/machine/bridge_machine.h"
#include "support/session/headless_session.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

using kelvarune::g_machine;

namespace {

constexpr int kFrames = 900;
// Best of five: on a shared host, runs come out slower for stretches, old and new code alike.
constexpr int kRuns = 5;
constexpr uint64_t kBatch = 1u << 20;  // slices per batch at most, as the session asks

struct Program {
    const char* name;
    kvtest::Image rom;
    std::string bios;
};

struct Timed {
    double seconds = 0;
    unsigned long long steps = 0;
    uint32_t final_pc = 0;
};

// The best of kRuns runs of the program for `frames` frames; seconds 0 when a run failed.
Timed best_run(const Program& p, int frames) {
    Timed best;
    for (int i = 0; i < kRuns; ++i) {
        kvtest::ScratchDir dir;
        const auto start = std::chrono::steady_clock::now();
        const kvtest::ProgramRun run = kvtest::run_headless(
            dir, p.rom, p.bios, {"--frames", std::to_string(frames), "--bios-skip-intro", "--quiet"}, {}, 600);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (run.exit_code != 0) {
            std::fprintf(stderr, "bench_headless: the run of %s failed (exit %d)\n%s", p.name, run.exit_code,
                         run.err.c_str());
            return {};
        }
        const auto status = kvtest::status_fields(run.out, "final_pc");
        const unsigned long long steps = std::stoull(status.at("steps"));
        const auto final_pc = static_cast<uint32_t>(std::stoul(status.at("final_pc"), nullptr, 16));
        if (best.seconds == 0 || seconds < best.seconds) best = {seconds, steps, final_pc};
    }
    return best;
}

// The program prints no instruction count, so the same run is counted in this process: the same
// console from a skipped BIOS intro on the same forced-interpretation path (the session's slice
// batches, the bridge, interrupt handlers run in one go), for as many frames. Every instruction
// the program runs, handlers and counted halt passes included, is in the interpreter's count.
// The count stands for the program's run only when both end at the same R15; 0 otherwise.
uint64_t counted_instructions(const Program& p, uint32_t program_final_pc) {
    kvtest::BridgeMachine machine;
    machine.load(kvtest::read_bytes(p.rom.path), kvtest::read_bytes(p.bios));
    kvtest::BridgeMachine::boot_cartridge();
    g_force_interp = true;
    kelvarune::GuestSlicer slicer(machine.bus(), machine.ppu());
    const uint64_t before = kelvarune::g_machine.bridge.interp_insns;
    while (machine.ppu().frame_counter() < kFrames) slicer.run_batch(kBatch);
    g_force_interp = false;
    return g_cpu.r[15] == program_final_pc ? kelvarune::g_machine.bridge.interp_insns - before : 0;
}

// Each forced-interpreter slice runs one instruction and a halted slice (a few per frame) counts
// as one too, so for a guest that never halts slices are instructions. Interrupt handlers that
// the tick of a halted slice runs add instructions but no slices: for the HBlank program the
// slice figure counts only the main loop, and the counted instructions are all of them. A
// one-frame run gives the start-up, and the loop figures leave it out.
bool bench(const Program& p) {
    const Timed whole = best_run(p, kFrames);
    const Timed start_up = best_run(p, 1);
    if (whole.seconds == 0 || start_up.seconds == 0) return false;
    const double loop = whole.seconds - start_up.seconds;
    const auto instructions = static_cast<double>(counted_instructions(p, whole.final_pc));
    std::printf("bench_headless rom=%s backend=interpreter frames=%d seconds=%.3f fps=%.1f slices_per_second=%.0f "
                "instructions=%.0f instructions_per_second=%.0f startup_seconds=%.3f loop_fps=%.1f\n",
                p.name, kFrames, whole.seconds, kFrames / whole.seconds, static_cast<double>(whole.steps) / whole.seconds,
                instructions, instructions / whole.seconds, start_up.seconds, loop > 0 ? (kFrames - 1) / loop : 0.0);
    return true;
}

long peak_child_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main() {
    std::vector<Program> programs;
    const std::string fuzzarm = "fuzzarm/FuzzARM.gba";
    const std::string cult = "cult-of-gba-bios/bios.bin";
    if (kvtest::missing_testrom(fuzzarm).empty() && kvtest::missing_testrom(cult).empty()) {
        programs.push_back({"FuzzARM.gba", kvtest::image_at(kvtest::testrom(fuzzarm)), kvtest::cult_bios()});
    } else {
        std::printf("bench_headless rom=FuzzARM.gba skipped: missing outside test files\n");
    }
    programs.push_back({"hblank_affine.gba", kvtest::image_at(kvtest::guest("hblank_affine")), kvtest::demo_bios()});
    for (const Program& p : programs)
        if (!bench(p)) return 1;
    std::printf("bench_headless peak_rss_kib=%ld peak_rss_mib=%.1f\n", peak_child_rss_kib(), peak_child_rss_kib() / 1024.0);
    return 0;
}

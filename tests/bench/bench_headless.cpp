// Frames per second of the program's headless run on the interpreted path, on a CPU-bound test
// ROM (FuzzARM computes for about 900 frames before it stops). Runs the built program itself, so
// start-up is included; the best of three runs is printed.
#include <chrono>
#include <cstdio>
#include <string>

#include "support/headless_session.h"
#include "support/paths.h"
#include "support/scratch_dir.h"

int main() {
    constexpr int kFrames = 600;
    constexpr int kRuns = 3;
    const kvtest::Image rom = kvtest::image_at(kvtest::testrom("fuzzarm/FuzzARM.gba"));
    double best = 0;
    unsigned long long steps = 0;
    for (int i = 0; i < kRuns; ++i) {
        kvtest::ScratchDir dir;
        const auto start = std::chrono::steady_clock::now();
        const kvtest::ProgramRun run =
            kvtest::run_headless(dir, rom, kvtest::cult_bios(),
                                 {"--frames", std::to_string(kFrames), "--bios-skip-intro", "--quiet"}, {}, 600);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (run.exit_code != 0) {
            std::fprintf(stderr, "bench_headless: the run failed (exit %d)\n%s", run.exit_code, run.err.c_str());
            return 1;
        }
        steps = std::stoull(kvtest::status_fields(run.out, "final_pc").at("steps"));
        if (best == 0 || seconds < best) best = seconds;
    }
    std::printf(
        "bench_headless rom=FuzzARM.gba backend=interpreter frames=%d seconds=%.3f fps=%.1f "
        "slices_per_second=%.0f\n",
        kFrames, best, kFrames / best, static_cast<double>(steps) / best);
    return 0;
}

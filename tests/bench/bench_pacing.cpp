// Frames per second that presentation holds with the real clock over 600 frames, against the
// console's 59.7275: the pacer alone, and the program run windowed on SDL's dummy drivers.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "runtime/session/frame_pacer.h"
#include "support/session/headless_session.h"
#include "support/files/paths.h"

namespace {

constexpr int kFrames = 600;

void report(const char* source, double fps) {
    const double deviation = 100.0 * (fps - kelvarune::kGbaFrameRate) / kelvarune::kGbaFrameRate;
    std::printf("pacing source=%s frames=%d fps=%.4f target=%.4f deviation_pct=%+.3f within_1pct=%s\n", source, kFrames,
                fps, kelvarune::kGbaFrameRate, deviation, std::fabs(deviation) <= 1.0 ? "yes" : "no");
}

double pacer_fps() {
    kelvarune::FramePacer pacer(kelvarune::kGbaFrameRate);
    pacer.reset();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) pacer.wait_for_next_frame();
    return kFrames / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The program's own closing line gives the presents per second of the bounded windowed run.
double program_fps() {
    kvtest::ScratchDir dir;
    const kvtest::ProgramRun r = kvtest::run_headless(
        dir, kvtest::image_at(kvtest::guest("window_keys")), kvtest::demo_bios(),
        {"--window", "--frames", std::to_string(kFrames)}, {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}},
        60);
    const std::string key = "bounded_window ";
    for (const std::string& line : kvtest::lines_of(r.out)) {
        if (line.rfind(key, 0) != 0) continue;
        const auto fields = kvtest::status_fields(line.substr(key.size()), "start_frame");
        const auto fps = fields.find("present_fps");
        if (fps != fields.end()) return std::stod(fps->second);
    }
    std::fprintf(stderr, "bench_pacing: the windowed run gave no bounded_window line (exit %d)\n%s", r.exit_code,
                 r.err.c_str());
    return 0.0;
}

}  // namespace

int main() {
    report("pacer", pacer_fps());
    report("program", program_fps());
    return 0;
}

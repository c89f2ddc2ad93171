// Headless frames per second of one program on the translated and on the interpreted path, in
// one run of this executable, which is built per program with that program's translation (see
// tests/translated). The guest runs from the BIOS's reset with the replacement BIOS translated
// too; only the guest run is timed, and the best of five runs of each path is printed with the
// process's peak resident memory. Given "translated" or "interpreted", it runs that path alone,
// for a profiler.
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/translated_code.h"
#include "support/files/paths.h"
#include "translated_session.h"

namespace {

// A minute of the console's frames, so that start-up and the first translations weigh little.
constexpr size_t kFrames = 3600;
constexpr int kRuns = 5;

#ifdef KV_TRANSLATED_TESTROM
const std::string kRomName = KV_TRANSLATED_TESTROM;
std::string rom_path() { return kvtest::testrom(kRomName); }
#else
const std::string kRomName = KV_TRANSLATED_GUEST;
std::string rom_path() { return kvtest::guest(kRomName); }
#endif

const char* path_name(kvtest::Path path) { return path == kvtest::Path::kTranslated ? "translated" : "interpreted"; }

double best_fps(const std::vector<uint8_t>& rom, const std::vector<uint8_t>& bios, kvtest::Path path) {
    double best = 0;
    for (int i = 0; i < kRuns; ++i) {
        const kvtest::Run run = kvtest::run(rom, bios, path, kFrames, false);
        if (run.presented < kFrames || run.seconds <= 0) {
            std::fprintf(stderr, "bench_translated: the %s run stopped after %zu of %zu frames\n", path_name(path),
                         run.presented, kFrames);
            return 0;
        }
        best = std::max(best, static_cast<double>(run.presented) / run.seconds);
    }
    return best;
}

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // KiB on Linux
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    if (!only.empty() && only != "translated" && only != "interpreted") {
        std::fprintf(stderr, "usage: %s [translated|interpreted]\n", argv[0]);
        return 2;
    }
    const std::vector<uint8_t> rom = kvtest::read_bytes(rom_path());
    const std::vector<uint8_t> bios = kvtest::read_bytes(kvtest::testrom("cult-of-gba-bios/bios.bin"));
    if (!KV_TRANSLATED_LINKED || rom.empty() || bios.empty()) {
        std::fprintf(stderr, "bench_translated: no translation or inputs for %s\n", kRomName.c_str());
        return 1;
    }
    game_register_translated_code();
    const double translated = only == "interpreted" ? 1 : best_fps(rom, bios, kvtest::Path::kTranslated);
    const double interpreted = only == "translated" ? 1 : best_fps(rom, bios, kvtest::Path::kInterpreted);
    if (translated == 0 || interpreted == 0) return 1;
    if (!only.empty()) {
        std::printf("bench_translated rom=%s frames=%zu %s_fps=%.1f peak_rss_mib=%.1f\n", kRomName.c_str(), kFrames,
                    only.c_str(), only == "translated" ? translated : interpreted, peak_rss_mib());
        return 0;
    }
    std::printf("bench_translated rom=%s frames=%zu translated_fps=%.1f interpreted_fps=%.1f speedup=%.2f "
                "peak_rss_mib=%.1f\n",
                kRomName.c_str(), kFrames, translated, interpreted, translated / interpreted, peak_rss_mib());
    return 0;
}

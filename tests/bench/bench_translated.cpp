// Headless frames per second of one program on the translated and on the interpreted path, in
// one run of this executable, which is built per program with that program's translation (see
// tests/translated). The guest runs from the BIOS's reset with the replacement BIOS translated
// too; only the guest run is timed, and the best of five runs of each path is printed with the
// process's peak resident memory. Given "translated" or "interpreted", it runs that path alone,
// for a profiler, and then takes a frame count and a run count too (an instruction counter
// wants a short run). "self-heal" runs the default back end with nothing translated, on the heal
// cache folder given after the run count: the first call fills it, later ones run warm.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/translated_code.h"
#include "support/files/paths.h"
#include "translated_session.h"

namespace {

// A minute of the console's frames, so that start-up and the first translations weigh little.
constexpr size_t kFrames = 3600;
constexpr int kRuns = 5;

struct Plan {
    std::string only;  // "translated", "interpreted", "self-heal" or empty for both of the first two
    size_t frames = kFrames;
    int runs = kRuns;
    std::string heal_cache;  // for "self-heal"
};

bool parse_count(const char* text, unsigned long max, unsigned long* out) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || n == 0 || n > max) return false;
    *out = n;
    return true;
}

bool parse_plan(int argc, char** argv, Plan* plan) {
    if (argc > 5) return false;
    if (argc > 1) plan->only = argv[1];
    const bool heal = plan->only == "self-heal";
    if (!plan->only.empty() && plan->only != "translated" && plan->only != "interpreted" && !heal) return false;
    if (heal != (argc == 5)) return false;
    if (heal) plan->heal_cache = argv[4];
    unsigned long n = 0;
    if (argc > 2) {
        if (!parse_count(argv[2], 1000000, &n)) return false;
        plan->frames = n;
    }
    if (argc > 3) {
        if (!parse_count(argv[3], 100, &n)) return false;
        plan->runs = static_cast<int>(n);
    }
    return true;
}

#ifdef KV_TRANSLATED_TESTROM
const std::string kRomName = KV_TRANSLATED_TESTROM;
std::string rom_path() { return kvtest::testrom(kRomName); }
#else
const std::string kRomName = KV_TRANSLATED_GUEST;
std::string rom_path() { return kvtest::guest(kRomName); }
#endif

const char* path_name(kvtest::Path path) {
    return path == kvtest::Path::kTranslated ? "translated" : path == kvtest::Path::kSelfHeal ? "self-heal" : "interpreted";
}

// What one run of a path did besides its frames: the instructions the interpreter ran and the
// visible lines drawn and kept.
struct RunCounts {
    uint64_t interpreted = 0;
    uint64_t rows_drawn = 0;
    uint64_t rows_kept = 0;
};

// The best of the plan's runs; *counts gets those of one.
double best_fps(const std::vector<uint8_t>& rom, const std::vector<uint8_t>& bios, kvtest::Path path,
                const Plan& plan, RunCounts* counts = nullptr) {
    double best = 0;
    for (int i = 0; i < plan.runs; ++i) {
        const kvtest::Run run = kvtest::run(rom, bios, path, plan.frames, false, plan.heal_cache);
        if (run.presented < plan.frames || run.seconds <= 0) {
            std::fprintf(stderr, "bench_translated: the %s run stopped after %zu of %zu frames\n", path_name(path),
                         run.presented, plan.frames);
            return 0;
        }
        best = std::max(best, static_cast<double>(run.presented) / run.seconds);
        if (counts) *counts = RunCounts{run.bridged_insns, run.rows_drawn, run.rows_kept};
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
    Plan plan;
    if (!parse_plan(argc, argv, &plan)) {
        std::fprintf(stderr, "usage: %s [translated|interpreted [frames [runs]] | self-heal frames runs cache]\n",
                     argv[0]);
        return 2;
    }
    const std::string& only = plan.only;
    const std::vector<uint8_t> rom = kvtest::read_bytes(rom_path());
    const std::vector<uint8_t> bios = kvtest::read_bytes(kvtest::testrom("cult-of-gba-bios/bios.bin"));
    if (!KV_TRANSLATED_LINKED || rom.empty() || bios.empty()) {
        std::fprintf(stderr, "bench_translated: no translation or inputs for %s\n", kRomName.c_str());
        return 1;
    }
    if (only == "self-heal") {
        const double healed = best_fps(rom, bios, kvtest::Path::kSelfHeal, plan);
        if (healed == 0) return 1;
        std::printf("bench_translated rom=%s frames=%zu self_heal_fps=%.1f peak_rss_mib=%.1f\n", kRomName.c_str(),
                    plan.frames, healed, peak_rss_mib());
        return 0;
    }
    game_register_translated_code();
    RunCounts counts;
    const double translated =
        only == "interpreted" ? 1 : best_fps(rom, bios, kvtest::Path::kTranslated, plan, &counts);
    const double interpreted =
        only == "translated" ? 1 : best_fps(rom, bios, kvtest::Path::kInterpreted, plan, &counts);
    if (translated == 0 || interpreted == 0) return 1;
    if (!only.empty()) {
        std::printf("bench_translated rom=%s frames=%zu %s_fps=%.1f peak_rss_mib=%.1f", kRomName.c_str(), plan.frames,
                    only.c_str(), only == "translated" ? translated : interpreted, peak_rss_mib());
        std::printf(" interpreted_insns=%llu rows_drawn=%llu rows_kept=%llu\n",
                    static_cast<unsigned long long>(counts.interpreted), static_cast<unsigned long long>(counts.rows_drawn),
                    static_cast<unsigned long long>(counts.rows_kept));
        return 0;
    }
    std::printf("bench_translated rom=%s frames=%zu translated_fps=%.1f interpreted_fps=%.1f speedup=%.2f "
                "peak_rss_mib=%.1f\n",
                kRomName.c_str(), plan.frames, translated, interpreted, translated / interpreted, peak_rss_mib());
    return 0;
}

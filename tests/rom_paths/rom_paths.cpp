// One outside test ROM run by the program itself, headless, on every path it has: every
// instruction interpreted (the reference), self-heal from a cold cache, self-heal again from the
// cache the cold run left, and, where the build translated this ROM, the program with that
// translation linked in. Every 60th frame each path must have the interpreter's frame, registers,
// cycle count, memory and picture. A step can pass the frame asked for (an interrupt handler
// that holds the CPU is let go only after two VBlanks); where a path's steps stopped at other
// frames than the interpreter's, the interpreter is run again to the frames that path reached.
// The paths must agree whatever the console would do, so a ROM whose verdict is a known
// simplification of the hardware model is compared all the same.
//
// ctest runs this once per ROM, naming it in KV_ROM_PATHS_ROM (a path under the test-ROM folder)
// with a scratch folder of its own in KV_ROM_PATHS_SCRATCH, which keeps the self-heal cache and,
// on a difference, the two frames as PNG files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "path_run.h"
#include "support/files/paths.h"

namespace {

namespace fs = std::filesystem;
using rompaths::PathRun;
using rompaths::PathSpec;

constexpr int kEvery = 60;
#ifdef KV_ROM_PATHS_SHORT
// The sanitizers slow the program several times over: two samples per path there.
constexpr int kDefaultFrames = 120;
constexpr bool kShortRuns = true;
#else
constexpr int kDefaultFrames = 600;
constexpr bool kShortRuns = false;
#endif

// ROMs that need more frames to reach their end, by the start of their path.
struct LongRun {
    const char* prefix;
    int frames;
};
constexpr LongRun kLongRuns[] = {
    {"fuzzarm/", 900},  // about 700 frames of generated cases
};

int frames_for(const std::string& rom) {
    if (kShortRuns) return kDefaultFrames;
    for (const LongRun& r : kLongRuns) {
        if (rom.rfind(r.prefix, 0) == 0) return r.frames;
    }
    return kDefaultFrames;
}

// The program built with this ROM's translation, where tests/translated puts it; "" without one.
std::string translated_program(const std::string& rom) {
    std::string stem = rom.substr(0, rom.size() - fs::path(rom).extension().string().size());
    for (char& c : stem) c = c == '/' ? '_' : c;
    const std::string program = std::string(KV_BINARY_DIR) + "/translated_programs/" + stem;
    return fs::exists(program) ? program : std::string();
}

std::vector<PathSpec> compared_paths(const std::string& rom, const std::string& scratch) {
    // The default backend, whose misses self-heal builds with tcc into a cache in the scratch folder.
    const auto native = [&scratch](const std::string& cache) {
        return kvtest::Env{{"KELVARUNE_FORCE_INTERP", "0"},
                           {"KELVARUNE_HEAL_BACKEND", "tcc"},
                           {"KELVARUNE_HEAL_CACHE", scratch + "/" + cache}};
    };
    const std::string program = std::string(KV_BINARY_DIR) + "/ThornvaleRecomp";
    std::vector<PathSpec> paths = {{"self-heal-cold", program, native("cache"), true, true},
                                   {"self-heal-warm", program, native("cache"), false, true}};
    if (const std::string translated = translated_program(rom); !translated.empty()) {
        paths.push_back({"translated", translated, native("translated-cache"), false, false});
    }
    return paths;
}

std::string describe(const std::string& rom, const std::string& path, const rompaths::Difference& d,
                     const std::vector<std::string>& pictures) {
    std::string text = rom + ": " + path + " differs from forced interpretation at frame " + std::to_string(d.frame) +
                       " (sample " + std::to_string(d.sample) + "): " + d.what;
    if (!d.expected.empty() || !d.actual.empty()) text += " interpreted=" + d.expected + " " + path + "=" + d.actual;
    for (const std::string& p : pictures) text += "\n  " + p;
    return text;
}

// A fresh scratch folder for this run: what an earlier run left there is no evidence of this one.
std::string fresh_scratch() {
    const char* folder = std::getenv("KV_ROM_PATHS_SCRATCH");
    if (!folder || !*folder) return {};
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    return ec ? std::string() : std::string(folder);
}

TEST(RomPaths, EveryPathRunsAsTheInterpreter) {
    const char* named = std::getenv("KV_ROM_PATHS_ROM");
    if (!named || !*named) GTEST_SKIP() << "no ROM named: ctest names one in KV_ROM_PATHS_ROM";
    const std::string rom = named;
    KV_REQUIRE_TESTROM(rom);
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    if (std::system("command -v tcc >/dev/null 2>&1") != 0) GTEST_SKIP() << "tcc is not installed";
    const std::string scratch = fresh_scratch();
    ASSERT_FALSE(scratch.empty()) << "no scratch folder in KV_ROM_PATHS_SCRATCH";
    const kvtest::Image image = kvtest::image_at(kvtest::testrom(rom));
    const int frames = frames_for(rom);

    const PathSpec interpreted{"interpreted", std::string(KV_BINARY_DIR) + "/ThornvaleRecomp",
                               {{"KELVARUNE_FORCE_INTERP", "1"}}, false, false};
    std::vector<uint64_t> plan;
    for (int f = kEvery; f <= frames; f += kEvery) plan.push_back(static_cast<uint64_t>(f - 1));
    const PathRun reference = rompaths::run_path(interpreted, image, plan);
    ASSERT_TRUE(reference.error.empty()) << rom << " interpreted: " << reference.error;
    ASSERT_EQ(reference.samples.size(), plan.size());
    const std::vector<uint64_t> reference_frames = rompaths::sampled_frames(reference);

    for (const PathSpec& spec : compared_paths(rom, scratch)) {
        const PathRun run = rompaths::run_path(spec, image, plan);
        ASSERT_TRUE(run.error.empty()) << rom << " " << spec.name << ": " << run.error;
        // Where its steps stopped elsewhere, the interpreter is run again to the frames this run reached.
        const std::vector<uint64_t> reached = rompaths::sampled_frames(run);
        const bool aligned = reached == reference_frames;
        const PathRun realigned = aligned ? PathRun{} : rompaths::run_path(interpreted, image, reached);
        const PathRun& against = aligned ? reference : realigned;
        ASSERT_TRUE(against.error.empty()) << rom << " interpreted to the frames of " << spec.name << ": "
                                           << against.error;
        if (spec.heals) {
            EXPECT_GT(run.healed, 0u) << rom << " " << spec.name << " adopted no overlay";
        }
        const std::optional<rompaths::Difference> d = rompaths::first_difference(against, run);
        std::printf("rom=%s path=%s frames=%d samples=%zu last_frame=%llu healed=%llu agrees=%d\n", rom.c_str(),
                    spec.name.c_str(), frames, run.samples.size(),
                    static_cast<unsigned long long>(reached.empty() ? 0 : reached.back()),
                    static_cast<unsigned long long>(run.healed), d ? 0 : 1);
        if (!d) continue;
        const std::vector<std::string> pictures =
            d->sample < run.samples.size() && d->sample < against.samples.size()
                ? rompaths::keep_pictures(scratch, fs::path(rom).stem().string(), against.samples[d->sample],
                                          "interpreted", run.samples[d->sample], spec.name)
                : std::vector<std::string>{};
        ADD_FAILURE() << describe(rom, spec.name, *d, pictures);
    }
}

}  // namespace

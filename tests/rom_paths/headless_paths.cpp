// The program's own headless runs (`--frames N`) on every path it has: forced interpretation (the
// reference), self-heal from a fresh cache at every run, self-heal from the cache the runs before
// it left, and, where the build translated the program, the program with that translation. At
// every 60th frame (a run of that many frames each) the end must be the interpreter's: the PPU
// frame and line it stopped at, the program counter, the guest's own result words and the
// picture. A key trace drives the keypad program, so a key must reach the guest on the same
// cycle whatever runs its code and whenever a compile finishes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "../guest/pad_quarter/pad_quarter.h"
#include "support/files/paths.h"
#include "support/session/headless_session.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Env;
using kvtest::ScratchDir;

#ifdef KV_ROM_PATHS_SHORT
// The sanitizers slow the program several times over: two ends per path there.
constexpr int kLastFrame = 120;
#else
constexpr int kLastFrame = 600;
#endif
constexpr int kEvery = 60;
constexpr size_t kResultWords = 64;

// Down, Up, A and B in turn, each pressed at a frame of every residue modulo the program's poll
// interval of 4 and held 1, 2 or 3 frames: all twelve pairings, some read and some missed.
std::string key_schedule() {
    constexpr unsigned kKeys[] = {0x080, 0x040, 0x001, 0x002};
    std::string trace = "# kelvarune-keyinput-v1\n# frame,keyinput_active_low\n0,0x03FF\n";
    for (int i = 0; i < 12; ++i) {
        const int start = 20 + 7 * i;  // all within the sanitized builds' 120 frames
        const int held = 1 + i % 3;
        char lines[64];
        std::snprintf(lines, sizeof lines, "%d,0x%04X\n%d,0x03FF\n", start, 0x3FF & ~kKeys[i % 4], start + held);
        trace += lines;
    }
    return trace;
}

struct Program {
    const char* name;
    const char* testrom;  // under the test-ROM folder, or null for a guest program of ours
    bool keys;            // driven by the key schedule
};

const Program kPrograms[] = {
    {"pad_quarter", nullptr, true},
    {"FuzzARM", "fuzzarm/FuzzARM.gba", false},
    {"ARM_Any", "fuzzarm/ARM_Any.gba", false},
    {"THUMB_Any", "fuzzarm/THUMB_Any.gba", false},
    {"ARM_DataProcessing", "fuzzarm/ARM_DataProcessing.gba", false},
    {"THUMB_DataProcessing", "fuzzarm/THUMB_DataProcessing.gba", false},
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

// Where a run ended and what it left.
struct End {
    std::map<std::string, std::string> status;
    std::vector<uint32_t> results;
    std::string picture;  // SHA-1 of the PNG file
    std::string error;
};

struct Path {
    std::string name;
    std::string program;
    Env env;
    bool fresh_cache = false;  // a new self-heal cache for every run
};

std::string translated_program(const Program& p) {
    std::string stem = p.testrom ? std::string(p.testrom) : std::string(p.name);
    if (p.testrom) stem = stem.substr(0, stem.size() - fs::path(stem).extension().string().size());
    for (char& c : stem) c = c == '/' ? '_' : c;
    const std::string program = std::string(KV_BINARY_DIR) + "/translated_programs/" + stem;
    return fs::exists(program) ? program : std::string();
}

std::vector<Path> paths(const Program& p, const ScratchDir& dir) {
    const std::string plain = std::string(KV_BINARY_DIR) + "/ThornvaleRecomp";
    const auto native = [&dir](const std::string& cache) {
        return Env{{"KELVARUNE_FORCE_INTERP", "0"}, {"KELVARUNE_HEAL_BACKEND", "tcc"},
                   {"KELVARUNE_HEAL_CACHE", dir.file(cache)}};
    };
    std::vector<Path> out = {{"interpreted", plain, {{"KELVARUNE_FORCE_INTERP", "1"}}},
                             {"self-heal-cold", plain, native("cold"), true},
                             {"self-heal-warm", plain, native("warm")}};
    if (const std::string translated = translated_program(p); !translated.empty())
        out.push_back({"translated", translated, native("translated")});
    return out;
}

End run_to(const Program& p, const Path& path, const ScratchDir& dir, int frames) {
    const std::string results = dir.file("results.jsonl");
    const std::string picture = dir.file("end.png");
    fs::remove(results);
    fs::remove(picture);
    Env env = kvtest::results_trace_env(results);
    env.insert(env.end(), path.env.begin(), path.env.end());
    if (path.fresh_cache) {
        for (const auto& [name, value] : path.env)
            if (name == "KELVARUNE_HEAL_CACHE") fs::remove_all(value);
    }
    if (p.keys) env.emplace_back("KELVARUNE_INPUT_REPLAY", dir.file("keys.txt"));
    const kvtest::Image rom = kvtest::image_at(p.testrom ? kvtest::testrom(p.testrom) : kvtest::guest(p.name));
    // The replacement BIOS, which the translations were made with.
    kvtest::ProgramCall call = kvtest::headless_call(
        dir, rom, kvtest::cult_bios(), {"--bios-skip-intro", "--frames", std::to_string(frames), "--dump-png", picture}, env, 300);
    call.program = path.program;
    call.args[0] = path.program;
    const kvtest::ProgramRun run = kvtest::run_program(call);
    End end;
    if (run.exit_code != 0) {
        end.error = "exit " + std::to_string(run.exit_code) + ": " + run.err;
        return end;
    }
    end.status = kvtest::status_fields(run.out, "final_pc");
    end.results = kvtest::results_from_trace(results, kvtest::kResultsBase, kResultWords);
    end.picture = fs::exists(picture) ? kvtest::file_sha1(picture) : "";
    return end;
}

// The first field in which `other` differs from the reference, or "".
std::string difference(const End& reference, const End& other) {
    for (const char* key : {"ppu_frames", "ppu_vcount", "final_pc"}) {
        const auto a = reference.status.find(key);
        const auto b = other.status.find(key);
        const std::string va = a == reference.status.end() ? "?" : a->second;
        const std::string vb = b == other.status.end() ? "?" : b->second;
        if (va != vb) return std::string(key) + " interpreted=" + va + " other=" + vb;
    }
    for (size_t i = 0; i < reference.results.size() && i < other.results.size(); ++i) {
        if (reference.results[i] != other.results[i])
            return "result word " + std::to_string(i) + " interpreted=" + std::to_string(reference.results[i]) +
                   " other=" + std::to_string(other.results[i]);
    }
    if (reference.picture != other.picture) return "picture";
    return "";
}

class HeadlessPaths : public testing::TestWithParam<Program> {};

TEST_P(HeadlessPaths, EveryPathEndsWhereTheInterpreterDoes) {
    const Program& p = GetParam();
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    if (p.testrom) KV_REQUIRE_TESTROM(p.testrom);
    if (std::system("command -v tcc >/dev/null 2>&1") != 0) GTEST_SKIP() << "tcc is not installed";
    ScratchDir dir;
    if (p.keys) dir.write("keys.txt", key_schedule());
    const std::vector<Path> compared = paths(p, dir);
    for (int frames = kEvery; frames <= kLastFrame; frames += kEvery) {
        const End reference = run_to(p, compared[0], dir, frames);
        ASSERT_TRUE(reference.error.empty()) << p.name << " interpreted: " << reference.error;
        ASSERT_EQ(reference.status.at("ppu_frames"), std::to_string(frames)) << p.name;
        for (size_t i = 1; i < compared.size(); ++i) {
            const End end = run_to(p, compared[i], dir, frames);
            ASSERT_TRUE(end.error.empty()) << p.name << " " << compared[i].name << ": " << end.error;
            const std::string d = difference(reference, end);
            EXPECT_TRUE(d.empty()) << p.name << ": " << compared[i].name << " differs from forced interpretation after "
                                   << frames << " frames: " << d;
        }
        if (p.keys && frames == kLastFrame) {
            EXPECT_GE(reference.results[PQ_CHANGES], 8u) << "the schedule's presses were read";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, HeadlessPaths, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace

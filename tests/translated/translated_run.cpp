// One program run in this process from the BIOS's reset, translated (this executable is linked
// with the program's and the BIOS's translation), with every instruction interpreted, and
// self-healing with nothing translated: at the start of every frame each run must have the
// interpreter's registers, cycle count, memory and picture, and end on the same frame and result
// registers after the same number of presented frames. A program listed in expected_results.h
// must also end each run with the results listed there.
//
// Built once per program, with KV_TRANSLATED_TESTROM (a file under the outside test-ROM folder)
// or KV_TRANSLATED_GUEST (a guest program of ours), KV_TRANSLATED_FRAMES, KV_TRANSLATED_RESULT_REG
// and KV_TRANSLATED_LINKED (1 when a translation is linked in).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/translated_code.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/native_ram.h"
#include "runtime/core/dispatch/runtime_dispatch.h"
#include "runtime/diagnostics/symbol_lookup.h"
#include "support/machine/bridge_machine.h"
#include "expected_results.h"
#include "translated_session.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"
#include "support/session/scoped_env.h"
#if defined(KV_TRANSLATED_HOOK) || defined(KV_TRANSLATED_COPIED)
#include "support/session/guest_symbols.h"
#endif
#ifdef KV_TRANSLATED_COPIED
#include "runtime/core/runtime_machine.h"
#endif
#ifdef KV_TRANSLATED_HOOK
#include "mods/mod_function_hooks.h"
#include "runtime/core/dispatch/mod_function_entry.h"
#endif

namespace {

using kvtest::FrameRecord;

#ifdef KV_TRANSLATED_TESTROM
const std::string kRomName = KV_TRANSLATED_TESTROM;
std::string rom_path() { return kvtest::testrom(kRomName); }
#define KV_REQUIRE_INPUTS()                              \
    do {                                                 \
        KV_REQUIRE_TESTROM(kRomName);                    \
        KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin"); \
    } while (0)
#else
const std::string kRomName = KV_TRANSLATED_GUEST;
std::string rom_path() { return kvtest::guest(kRomName); }
#define KV_REQUIRE_INPUTS() KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin")
#endif

std::string side_by_side(const FrameRecord& a, const FrameRecord& b, const std::string& other) {
    std::ostringstream out;
    out << std::hex;
    auto line = [&](const std::string& name, uint64_t x, uint64_t y) {
        out << (x == y ? "  " : "* ") << name << "  interpreted=0x" << x << "  " << other << "=0x" << y << "\n";
    };
    for (int r = 0; r < 16; ++r) line("r" + std::to_string(r), a.cpu.r[r], b.cpu.r[r]);
    line("cpsr", a.cpu.cpsr, b.cpu.cpsr);
    line("cycles", a.cycles, b.cycles);
    line("memory", a.memory, b.memory);
    line("picture", a.picture, b.picture);
    return out.str();
}

// `other` presented as many frames as the interpreted run, and every frame start and the end
// match it.
void expect_same_frames(const kvtest::Run& interpreted, const kvtest::Run& other, const std::string& name) {
    ASSERT_EQ(interpreted.presented, size_t{KV_TRANSLATED_FRAMES}) << "the interpreted run stopped early";
    ASSERT_EQ(other.presented, interpreted.presented) << name;
    ASSERT_GE(interpreted.frames.size(), size_t{KV_TRANSLATED_FRAMES} - 1);
    ASSERT_EQ(other.frames.size(), interpreted.frames.size()) << name;
    for (size_t i = 0; i < interpreted.frames.size(); ++i) {
        ASSERT_TRUE(interpreted.frames[i] == other.frames[i])
            << kRomName << ": frame " << i << " differs\n" << side_by_side(interpreted.frames[i], other.frames[i], name);
    }
    EXPECT_TRUE(interpreted.last_picture == other.last_picture) << name << ": final frames differ";
    EXPECT_EQ(std::memcmp(&interpreted.cpu, &other.cpu, sizeof(ArmCpuState)), 0) << name;
}

// The results the console's rules give the program, on every path.
void expect_results(const kvtest::Run& r, const std::string& path) {
    for (const kvtest::ExpectedResult& e : kvtest::kExpectedResults) {
        if (kRomName != e.program) continue;
        ASSERT_LT(e.index, r.results.size()) << e.program;
        EXPECT_EQ(r.results[e.index], e.value)
            << kRomName << " " << path << ": KV_RESULTS[" << e.index << "]: " << e.why;
    }
}

void print_results(const std::string& path, const kvtest::Run& r) {
    std::printf("%s %s: frames=%zu result_r%d=0x%X pc=0x%08X results=", kRomName.c_str(), path.c_str(), r.presented,
                KV_TRANSLATED_RESULT_REG, r.cpu.r[KV_TRANSLATED_RESULT_REG], r.cpu.r[15]);
    for (const uint32_t v : r.results) std::printf("%u ", v);
    std::printf("\n");
}

class TranslatedProgram : public testing::Test {
protected:
    void SetUp() override { game_register_translated_code(); }
    void TearDown() override { kvtest::reset_bridge_state(); }

    const std::vector<uint8_t> rom_ = kvtest::read_bytes(rom_path());
    const std::vector<uint8_t> bios_ = kvtest::read_bytes(kvtest::testrom("cult-of-gba-bios/bios.bin"));
};

TEST_F(TranslatedProgram, TheBootEntriesAndTheStartVectorAreTranslated) {
    KV_REQUIRE_INPUTS();
    ASSERT_EQ(KV_TRANSLATED_LINKED, 1) << "no translation was linked although the inputs exist";
    EXPECT_EQ(runtime_has_static_entry(0x00000000, 0), 1);
    EXPECT_EQ(runtime_has_static_entry(0x08000000, 0), 1);
    uint32_t offset = 1;
    const char* name = gba_symbol_lookup(0x08000000, &offset);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "gf_start_vector");
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(std::strlen(game_translated_rom_sha1()), 40u);
}

TEST_F(TranslatedProgram, RunsFrameByFrameAsTheInterpreter) {
    KV_REQUIRE_INPUTS();
    ASSERT_FALSE(rom_.empty()) << rom_path();
    const kvtest::Run interpreted = kvtest::run(rom_, bios_, kvtest::Path::kInterpreted, KV_TRANSLATED_FRAMES);
    const kvtest::Run translated = kvtest::run(rom_, bios_, kvtest::Path::kTranslated, KV_TRANSLATED_FRAMES);
    EXPECT_EQ(interpreted.translated_entries, 0u) << "KELVARUNE_FORCE_INTERP alone let translated code run";
    EXPECT_GT(translated.translated_entries, 0u) << "the translated run never entered translated code";
    if (kelvarune::native_ram_templates_registered()) {
        EXPECT_GT(translated.ram_entries, 0u) << "no native-RAM template ran, although the translation has some";
    }
    // Transfers between translated functions are jumps: no chain of them outgrows the host stack.
    EXPECT_EQ(translated.stack_unwinds, 0u) << "present-in-place unwound the translated run for want of host stack";
    print_results("interpreted", interpreted);
    print_results("translated", translated);
    expect_results(interpreted, "interpreted");
    expect_results(translated, "translated");
    expect_same_frames(interpreted, translated, "translated");
    std::printf("%s translated: translated_entries=%llu ram_entries=%llu\n", kRomName.c_str(),
                static_cast<unsigned long long>(translated.translated_entries),
                static_cast<unsigned long long>(translated.ram_entries));
}

// With no translation at all, self-heal builds what the run misses, the BIOS's code included, and
// adopts it while the run goes on; the overlays must run exactly as the interpreter does.
TEST_F(TranslatedProgram, SelfHealRunsFrameByFrameAsTheInterpreter) {
    KV_REQUIRE_INPUTS();
    if (!kvtest::self_heal_available()) GTEST_SKIP() << "tcc is not installed";
    ASSERT_FALSE(rom_.empty()) << rom_path();
    const kvtest::Run interpreted = kvtest::run(rom_, bios_, kvtest::Path::kInterpreted, KV_TRANSLATED_FRAMES);
    const kvtest::Run healed = kvtest::run(rom_, bios_, kvtest::Path::kSelfHeal, KV_TRANSLATED_FRAMES);
    game_register_translated_code();
    print_results("interpreted", interpreted);
    print_results("self-heal", healed);
    std::printf("%s self-heal: overlays_adopted=%llu bridged_insns=%llu\n", kRomName.c_str(),
                static_cast<unsigned long long>(healed.overlays_adopted),
                static_cast<unsigned long long>(healed.bridged_insns));
    EXPECT_GT(healed.overlays_adopted, 0u) << "self-heal adopted no overlay";
    expect_results(healed, "self-heal");
    expect_same_frames(interpreted, healed, "self-heal");
}

#ifdef KV_TRANSLATED_GCC_HEAL
// The gcc back end compiles the same overlay text as C++, with the tick, the flags and the access
// costs in line: its overlays too must run exactly as the interpreter does.
TEST_F(TranslatedProgram, SelfHealWithTheGccBackEndRunsFrameByFrameAsTheInterpreter) {
    KV_REQUIRE_INPUTS();
    if (std::system("command -v g++ >/dev/null 2>&1") != 0) GTEST_SKIP() << "g++ is not installed";
    ASSERT_FALSE(rom_.empty()) << rom_path();
    const kvtest::Run interpreted = kvtest::run(rom_, bios_, kvtest::Path::kInterpreted, KV_TRANSLATED_FRAMES);
    kvtest::ScopedEnv gcc("KELVARUNE_HEAL_BACKEND", "gcc");
    const kvtest::Run healed = kvtest::run(rom_, bios_, kvtest::Path::kSelfHeal, KV_TRANSLATED_FRAMES);
    game_register_translated_code();
    EXPECT_GT(healed.overlays_adopted, 0u) << "self-heal adopted no overlay";
    expect_results(healed, "self-heal (gcc)");
    expect_same_frames(interpreted, healed, "self-heal (gcc)");
}
#endif

// The files of a self-heal cache: sources, logs and libraries of every build.
std::set<std::string> cache_files(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) names.insert(e.path().string());
    }
    return names;
}

// A cold run that went on until its compiles were done leaves a cache from which the next run
// builds nothing, and runs as the interpreter does.
TEST_F(TranslatedProgram, ASecondSelfHealRunBuildsNothing) {
    KV_REQUIRE_INPUTS();
    if (!kvtest::self_heal_available()) GTEST_SKIP() << "tcc is not installed";
    ASSERT_FALSE(rom_.empty()) << rom_path();
    kvtest::ScratchDir cache;
    const kvtest::Run cold = kvtest::run(rom_, bios_, kvtest::Path::kSelfHeal, KV_TRANSLATED_FRAMES, false, cache.path());
    ASSERT_TRUE(cold.settled) << "compiles were still queued after " << kvtest::kSettleSeconds << " s";
    const std::set<std::string> built = cache_files(cache.path());
    const kvtest::Run interpreted = kvtest::run(rom_, bios_, kvtest::Path::kInterpreted, KV_TRANSLATED_FRAMES);
    const kvtest::Run warm = kvtest::run(rom_, bios_, kvtest::Path::kSelfHeal, KV_TRANSLATED_FRAMES, true, cache.path());
    game_register_translated_code();
    std::printf("%s warm self-heal: overlays_adopted=%llu bridged_insns=%llu\n", kRomName.c_str(),
                static_cast<unsigned long long>(warm.overlays_adopted),
                static_cast<unsigned long long>(warm.bridged_insns));
    // tcc makes no tail calls, so transfers between overlays grow the host stack until a present
    // unwinds it, and the run then resumes inside a function, where no overlay begins.
    if (warm.stack_unwinds == 0) {
        EXPECT_EQ(cache_files(cache.path()), built) << "the warm run built something";
    }
    expect_results(warm, "warm self-heal");
    expect_same_frames(interpreted, warm, "warm self-heal");
}

#ifdef KV_TRANSLATED_COPIED
// The program copies a routine from <name>_start to <name>_end in ROM to <name>_ram, and no list
// names it: its translated run bridges it, and the miss log proposes exactly that copy.
TEST_F(TranslatedProgram, BridgedRamCodeIsProposedAsTheCopyItCameFrom) {
    KV_REQUIRE_INPUTS();
    const kvtest::GuestSymbols symbols(kRomName);
    const std::string name = KV_TRANSLATED_COPIED;
    const uint32_t start = symbols[name + "_start"];
    const uint32_t dest = symbols[name + "_ram"];
    ASSERT_NE(start, 0u);
    ASSERT_NE(dest, 0u);
    const kvtest::Run translated = kvtest::run(rom_, bios_, kvtest::Path::kTranslated, KV_TRANSLATED_FRAMES, false);
    EXPECT_GT(translated.bridged_insns, 0u);
    const auto& copies = kelvarune::g_machine.rom_code_copies;
    ASSERT_EQ(copies.size(), 1u);
    const kelvarune::RomCodeCopy& copy = copies.begin()->second;
    EXPECT_EQ(copy.dest, dest);
    EXPECT_EQ(copy.source, start);
    EXPECT_EQ(copy.length, symbols[name + "_end"] - start);
    EXPECT_EQ(copy.thumb, 0);
}
#endif

#ifdef KV_TRANSLATED_NATIVE_FROM_RAM
// The main loop runs from RAM, entered by a call from translated code, and calls translated ROM
// code through a register: the bridge hands that code over at the call, so the interpreter runs
// only the loop's own instructions, a small part of what the forced interpreter runs.
TEST_F(TranslatedProgram, CodeThatRamCodeCallsRunsNative) {
    KV_REQUIRE_INPUTS();
    const kvtest::Run interpreted = kvtest::run(rom_, bios_, kvtest::Path::kInterpreted, KV_TRANSLATED_FRAMES, false);
    const kvtest::Run translated = kvtest::run(rom_, bios_, kvtest::Path::kTranslated, KV_TRANSLATED_FRAMES, false);
    std::printf("%s: interpreted_insns=%llu bridged_insns=%llu\n", kRomName.c_str(),
                static_cast<unsigned long long>(interpreted.bridged_insns),
                static_cast<unsigned long long>(translated.bridged_insns));
    ASSERT_GT(translated.bridged_insns, 0u) << "the loop in RAM has no translation";
    EXPECT_LT(translated.bridged_insns * 5, interpreted.bridged_insns);
}
#endif

#ifdef KV_TRANSLATED_HOOK
// The program's ARM helper uint32_t f(uint32_t a, uint32_t b), taken over by a mod hook that
// computes the same result and returns as the guest would, to the caller's state.
uint32_t hooked_blend(uint32_t a, uint32_t b) { return (a * 3u) ^ (b << 2) ^ (a >> 5); }

int take_over_blend(uint32_t, int, ArmCpuState* cpu) {
    cpu->r[0] = hooked_blend(cpu->r[0], cpu->r[1]);
    const uint32_t lr = cpu->r[14];
    cpu->r[15] = lr & ~1u;
    cpu->cpsr = (lr & 1u) ? cpu->cpsr | 0x20u : cpu->cpsr & ~0x20u;
    return 1;
}

struct HookedRun {
    kvtest::Run run;
    uint64_t hits = 0;
};

// A hook taking the helper over must fire on every path, as often and at the same points: the
// runs must agree with each other frame by frame and end with the unhooked program's results.
TEST_F(TranslatedProgram, AModHookTakesTheFunctionOverOnEveryPath) {
    KV_REQUIRE_INPUTS();
    const kvtest::GuestSymbols symbols(kRomName);
    const uint32_t entry = symbols[KV_TRANSLATED_HOOK];
    ASSERT_NE(entry, 0u) << KV_TRANSLATED_HOOK;
    const kvtest::Run plain = kvtest::run(rom_, bios_, kvtest::Path::kInterpreted, KV_TRANSLATED_FRAMES);
    ASSERT_EQ(gba_mod_register_function_entry_plugin("test.blend", entry, 0, take_over_blend), 1);
    kelvarune::runtime_set_mod_entry_check(&kelvarune::mods::function_entry,
                                           kelvarune::mods::function_hooks_active_count());
    ASSERT_EQ(gba_mod_set_function_hook_enabled("test.blend", 1), 1);
    auto hooked = [&](kvtest::Path path) {
        const uint64_t before = gba_mod_function_hook_hits();
        HookedRun r{kvtest::run(rom_, bios_, path, KV_TRANSLATED_FRAMES), 0};
        r.hits = gba_mod_function_hook_hits() - before;
        return r;
    };
    const HookedRun interpreted = hooked(kvtest::Path::kInterpreted);
    const HookedRun translated = hooked(kvtest::Path::kTranslated);
    EXPECT_GT(interpreted.hits, 0u) << "the hook never fired in forced interpretation";
    EXPECT_EQ(translated.hits, interpreted.hits);
    EXPECT_EQ(interpreted.run.results, plain.results);
    expect_same_frames(interpreted.run, translated.run, "hooked translated");
    if (kvtest::self_heal_available()) {
        const HookedRun healed = hooked(kvtest::Path::kSelfHeal);
        game_register_translated_code();
        EXPECT_EQ(healed.hits, interpreted.hits);
        expect_same_frames(interpreted.run, healed.run, "hooked self-heal");
    }
    std::printf("%s hooked: hits=%llu\n", kRomName.c_str(), static_cast<unsigned long long>(interpreted.hits));
    gba_mod_disable_all_function_hooks();
    kelvarune::runtime_set_mod_entry_check(nullptr, nullptr);
}
#endif

}  // namespace

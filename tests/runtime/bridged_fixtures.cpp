// The dispatch fixtures with functions left out of the dispatch tables: the dispatcher misses
// them and the interpreter bridge runs them, and the run must end, and pass every instruction,
// exactly as the fully translated run and the interpreter alone do.
#include <gtest/gtest.h>

#include "support/paths.h"

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fixture_runner.h"
#include "fixtures.h"
#include "runtime/dispatch_miss.h"
#include "runtime/interp_bridge.h"
#include "runtime/miss_bridge.h"
#include "runtime/miss_report.h"
#include "runtime/runtime_dispatch.h"
#include "runtime/runtime_fingerprint.h"
#include "support/fingerprint_diff.h"
#include "support/scratch_dir.h"

namespace {

using kvtest::FixtureEnd;
using kvtest::FixtureOptions;
using kvtest::FixtureRun;

constexpr uint16_t kGameWaits = 0x4317;
// This is 0xFF6A: a 16-bit counter that starts there overflows after 150 counts.
constexpr uint16_t kTimerReload = 0x10000 - 150;

// Builds a dispatch table from the fixture functions, minus the named ones. A name that matches no
// function is ignored here; the miss check in bridged() catches a case that leaves nothing out.
std::vector<DispatchEntry> rows_without(const FixtureFunction* functions, uint32_t count,
                                        const std::set<std::string>& left_out) {
    std::vector<DispatchEntry> rows;
    for (uint32_t i = 0; i < count; ++i) {
        const FixtureFunction& f = functions[i];
        if (left_out.count(f.name)) continue;
        // One row per instruction address, with `last` included. A Thumb function from 0x08000200
        // to 0x08000204 gives three rows, and the two after the entry are marked interior.
        for (uint32_t a = f.entry; a <= f.last; a += f.thumb ? 2 : 4)
            rows.push_back({a, f.thumb, static_cast<uint8_t>(a != f.entry), f.fn});
    }
    // Where two functions cover the same address in the same mode, false sorts before true, so the
    // row that enters a function there precedes the one that lands inside another.
    std::sort(rows.begin(), rows.end(), [](const DispatchEntry& a, const DispatchEntry& b) {
        return std::tie(a.addr, a.thumb, a.interior) < std::tie(b.addr, b.thumb, b.interior);
    });
    return rows;
}

// One test case. The same set of names is applied to both the game and the BIOS table.
struct Partial {
    const char* name;
    std::set<std::string> left_out;
    bool template_left_out;
};

// googletest finds this by argument lookup and prints the case's name instead of the object's raw
// bytes.
void PrintTo(const Partial& p, std::ostream* os) { *os << p.name; }

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
const Partial kPartials[] = {
    {"main", {"gf_tfunc_08000200"}, false},
    {"leaf", {"gf_tfunc_08000234"}, false},
    {"arm_callee", {"gf_afunc_080002A8"}, false},
    {"fall_through_chain", {"gf_tfunc_08000256", "gf_tfunc_08000258"}, false},
    {"ram_copy_loop_and_template", {"gf_tfunc_0800025C"}, true},
    {"irq_handler", {"gf_afunc_080002C8"}, false},
    {"bios_div", {"afunc_00000734", "afunc_00000794"}, false},
    {"swi_vector", {"bios_swi_vector"}, false},
};

// Runs the same fixture in three ways under equal options. The dispatch tables are global, so each
// helper registers its own set before it starts.
class BridgedFixtures : public ::testing::TestWithParam<std::tuple<Partial, uint16_t>> {
protected:
    static FixtureOptions options(bool fingerprints = false) {
        return {kGameWaits, std::get<1>(GetParam()), fingerprints};
    }

    static FixtureEnd translated(const FixtureOptions& o) {
        FixtureRun run(o);
        kvtest::register_fixture_tables();
        EXPECT_TRUE(run.dispatch_to_end());
        return run.end();
    }

    static FixtureEnd interpreted(const FixtureOptions& o) {
        FixtureRun run(o);
        kvtest::register_no_tables();
        EXPECT_TRUE(run.interpret_to_end());
        return run.end();
    }

    // The real bridge behind the dispatcher, with the partial tables.
    static FixtureEnd bridged(const FixtureOptions& o) {
        const Partial& p = std::get<0>(GetParam());
        FixtureRun run(o);
        g_runtime_interpret_fallback = nullptr;
        kelvarune::self_heal_reset();
        // Static because registration receives bare pointers, and the rows have to outlive this
        // call if those are kept. Refilling the vectors can invalidate the earlier pointers, so
        // nothing may dispatch until the new ones are registered.
        static std::vector<DispatchEntry> game, bios;
        game = rows_without(kFixtureGameFunctions, kFixtureGameFunctionCount, p.left_out);
        bios = rows_without(kFixtureBiosFunctions, kFixtureBiosFunctionCount, p.left_out);
        runtime_register_dispatch_tables(game.data(), static_cast<uint32_t>(game.size()), bios.data(),
                                         static_cast<uint32_t>(bios.size()));
        // Templates are registered apart from the function rows, so leaving a function out of the
        // rows does not remove its template; null with zero counts does.
        if (p.template_left_out)
            runtime_register_native_ram_templates(nullptr, 0, nullptr, 0);
        else
            runtime_register_native_ram_templates(kFixtureTemplates, kFixtureTemplateCount, kFixtureTemplateEntries,
                                                  kFixtureTemplateEntryCount);
        EXPECT_TRUE(run.dispatch_to_end());
        // Without these two checks, a case whose functions are never reached would run fully
        // translated and pass without testing the bridge.
        EXPECT_FALSE(kelvarune::g_misses.empty()) << "nothing was left to the bridge";
        EXPECT_GT(kelvarune::g_interp_insns, 0u);
        return run.end();
    }
};

TEST_P(BridgedFixtures, EndAsTheTranslatedAndTheInterpretedRuns) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const FixtureEnd b = bridged(options());
    // An empty description means the two ends are equal.
    EXPECT_EQ(kvtest::describe_difference(translated(options()), b), "");
    EXPECT_EQ(kvtest::describe_difference(interpreted(options()), b), "");
}

TEST_P(BridgedFixtures, EveryInstructionLeavesTheSameFingerprint) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    kvtest::ScratchDir dir;
    translated(options(true));
    // Saved before the bridged run starts, because the fingerprints live in the runtime and not in
    // the FixtureEnd. Requiring a nonzero result keeps two empty recordings from passing as equal.
    ASSERT_GT(runtime_fp_save_file(dir.file("translated.gfp1").c_str()), 0u);
    bridged(options(true));
    ASSERT_GT(runtime_fp_save_file(dir.file("bridged.gfp1").c_str()), 0u);
    const kvtest::FingerprintDiff d =
        kvtest::diff_fingerprint_files(dir.file("translated.gfp1"), dir.file("bridged.gfp1"));
    EXPECT_EQ(d.differences, 0u) << d.report;
}

// Eight cases by two reload values make 16 instances of each test.
INSTANTIATE_TEST_SUITE_P(LeftOut, BridgedFixtures,
                         ::testing::Combine(::testing::ValuesIn(kPartials), ::testing::Values(0, kTimerReload)),
                         [](const auto& info) {
                             // A reload of 0 adds no suffix, so one case yields "main" and
                             // "main_with_timer_irqs".
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_with_timer_irqs" : "");
                         });

}  // namespace

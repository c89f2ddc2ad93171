/*
 * Checks what the self-heal reporter derives from the miss log: the stdout summary, the TOML
 * fragment, the coverage JSON and the grouping of neighbouring misses. The fixture's tests write
 * rows and counters straight into g_machine and then call the report functions, so no guest code
 * has to run. That state is global, so the fixture resets it before and after each test. Long
 * outputs are compared with golden files, short ones with literal text. The clustering test passes
 * its rows as arguments and needs no fixture.
 */
#include "runtime/selfheal/miss_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/dispatch/dispatch_miss.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/selfheal/self_heal_cluster.h"
#include "runtime/diagnostics/symbol_lookup.h"
#include "support/files/golden_file.h"
#include "support/files/scratch_dir.h"

namespace {

using kelvarune::g_machine;
using kelvarune::SelfHealMiss;

class MissReport : public ::testing::Test {
protected:
    void SetUp() override {
        kelvarune::self_heal_reset();
        kelvarune::self_heal_set_program_identity(nullptr, nullptr, nullptr);
    }
    // Drops the symbol table as well, because typical_run registers one and it would otherwise
    // stay in force for later tests in the same process.
    void TearDown() override {
        kelvarune::self_heal_reset();
        gba_symbol_register_cart(nullptr, 0);
    }

    // Writes the log entry directly, without a dispatch. A repeated pc overwrites its mode and
    // count instead of adding to them.
    static void miss(uint32_t pc, uint8_t thumb, uint64_t count) {
        g_machine.misses[pc].thumb = thumb;
        g_machine.misses[pc].count = count;
    }

    // A run that missed a three-case switch, a lone Thumb function far from it, an ARM routine
    // right after the switch, and an address that a top-level bridge entered without a miss.
    static void typical_run() {
        // Static so that the array outlives this function: the table stays registered until
        // TearDown. Its symbol lies 0x100 bytes below the first miss.
        static const GbaSymbol symbols[] = {{0x08000F00, 0, "gf_tfunc_08000F00"}};
        gba_symbol_register_cart(symbols, 1);
        kelvarune::self_heal_set_program_identity("THORNVALE", "ATVE", "0123456789abcdef0123456789abcdef01234567");
        // The ARM row at 0x08001084 is only 4 bytes past the last of the three Thumb rows, so its
        // mode and not its distance has to tell it apart.
        miss(0x08001000, 1, 2);
        miss(0x08001040, 1, 1);
        miss(0x08001080, 1, 1);
        miss(0x08001084, 0, 3);
        miss(0x08002000, 1, 5);
        // A count of zero marks the bridged address: the entry exists and has a mode, but no miss
        // is counted for it.
        miss(0x03000100, 0, 0);
        kelvarune::g_machine.bridge.interp_insns = 4321;
    }

    // Captures stdout only. A test that expects an error message starts its own stderr capture
    // around this call.
    std::string report(const char* path) {
        testing::internal::CaptureStdout();
        kelvarune::self_heal_write_report(path);
        return testing::internal::GetCapturedStdout();
    }

    kvtest::ScratchDir dir_;
};

TEST_F(MissReport, SummaryFragmentAndJsonOfATypicalRunMatchTheirGoldens) {
    typical_run();
    const std::string frag = dir_.file("misses.toml.frag");
    const std::string out = report(frag.c_str());
    // The scratch path is not fixed text, so a placeholder replaces it before the golden
    // comparison. If the phrase is absent, find returns npos and replace throws, which fails the
    // test.
    const std::string shown = "see " + frag + " for";
    std::string summary = out;
    summary.replace(summary.find(shown), shown.size(), "see <fragment> for");
    EXPECT_EQ(kvtest::compare_with_golden(summary, "runtime/golden/miss_summary.txt"), "");
    EXPECT_EQ(kvtest::compare_with_golden(dir_.read("misses.toml.frag"), "runtime/golden/misses.toml.frag"), "");
    // The JSON text comes without a final newline; the golden has one, and so does the file that
    // self_heal_write_coverage_json writes.
    EXPECT_EQ(kvtest::compare_with_golden(kelvarune::self_heal_misses_json() + "\n", "runtime/golden/coverage.json"),
              "");
    ASSERT_TRUE(kelvarune::self_heal_write_coverage_json(dir_.file("coverage.json").c_str()));
    EXPECT_EQ(dir_.read("coverage.json"), kelvarune::self_heal_misses_json() + "\n");
}

TEST_F(MissReport, FullyStaticRunPrintsOneLineAndWritesNothing) {
    EXPECT_EQ(report(dir_.file("f").c_str()),
              "self_heal_coverage=FULLY_STATIC dispatch_misses=0 interpreted_insns=0 healed_native=0\n");
    EXPECT_FALSE(dir_.exists("f"));
    EXPECT_FALSE(kelvarune::self_heal_any_misses());
    // Spelling out the whole object pins the key order and the form of absent values: null
    // identity texts appear as empty strings and the miss list as an empty array.
    EXPECT_EQ(kelvarune::self_heal_misses_json(),
              "{\"ok\":true,\"program\":\"\",\"code\":\"\",\"sha1\":\"\",\"coverage\":\"FULLY_STATIC\",\"enabled\":false,"
              "\"distinct_misses\":0,\"interpreted_insns\":0,\"healed_native\":0,\"native_calls\":0,\"inflight\":0,"
              "\"failed\":0,\"jump_table_candidate_regions\":0,\"misses\":[]}");
}

// Coverage depends on both numbers: seven interpreted instructions with an empty log already give
// NOT_STATIC. The line then also carries the native call, inflight and failed counters, which the
// fully static line leaves out.
TEST_F(MissReport, InterpretedInstructionsWithoutMissesAreNotStaticButProposeNothing) {
    kelvarune::g_machine.bridge.interp_insns = 7;
    EXPECT_EQ(report(dir_.file("f").c_str()),
              "self_heal_coverage=NOT_STATIC dispatch_misses=0 interpreted_insns=7 healed_native=0 native_calls=0 "
              "inflight=0 failed=0\n");
    EXPECT_FALSE(dir_.exists("f"));
    EXPECT_NE(kelvarune::self_heal_misses_json().find("\"coverage\":\"NOT_STATIC\""), std::string::npos);
}

TEST_F(MissReport, WithoutAPathTheSummarySaysNoneAndNoFragmentIsWritten) {
    miss(0x08000200, 1, 1);
    // A null path asks for the summary alone, and the bridged addresses are still listed in it.
    const std::string out = report(nullptr);
    EXPECT_NE(out.find("see (none) for [[extra_func]]"), std::string::npos) << out;
    EXPECT_NE(out.find("    bridged 0x08000200 (thumb) x1\n"), std::string::npos) << out;
}

TEST_F(MissReport, AFragmentThatCannotBeWrittenIsReportedAndTheSummaryStillPrinted) {
    miss(0x08000200, 1, 1);
    const std::string path = dir_.file("missing/misses.toml.frag");
    testing::internal::CaptureStderr();
    const std::string out = report(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "self_heal: could not open " + path + " for the miss proposal\n");
    EXPECT_NE(out.find("bridged 0x08000200"), std::string::npos);

    // A null path also gives false. This call sits between the two stderr captures, so only its
    // result is checked and not what it prints.
    EXPECT_FALSE(kelvarune::self_heal_write_coverage_json(nullptr));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(kelvarune::self_heal_write_coverage_json(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "self_heal: could not open " + path + " for the coverage summary\n");
}

TEST_F(MissReport, ANewReportReplacesTheOldFragmentWhole) {
    // The long filler would show through if the new text were written over the old bytes without
    // truncating the file. The last check requires that no temporary sibling remains.
    const std::string frag = dir_.write("misses.toml.frag", std::string(10000, '~'));
    miss(0x08000200, 0, 1);
    report(frag.c_str());
    const std::string text = dir_.read("misses.toml.frag");
    EXPECT_EQ(text.find('~'), std::string::npos);
    EXPECT_NE(text.find("addr = 0x08000200\nmode = \"arm\"\n"), std::string::npos);
    EXPECT_FALSE(dir_.exists("misses.toml.frag.tmp"));
}

// Bridged RAM code equal to a ROM range is proposed as the copy that translates it, ahead of the
// per-address entries that the copy makes valid.
TEST_F(MissReport, RamCodeCopiedFromTheRomIsProposedAsACodeCopy) {
    miss(0x03000200, 0, 227);
    miss(0x03000240, 0, 3);
    // The first three fields are destination, source and length. 160 bytes from 0x03000200 end at
    // 0x0300029F, so the second miss at 0x03000240 lies inside the same copy, and the summary
    // counts one routine for the two misses.
    g_machine.rom_code_copies[0x03000200] = {0x03000200, 0x080012A0, 160, 0};
    const std::string frag = dir_.file("misses.toml.frag");
    const std::string out = report(frag.c_str());
    EXPECT_NE(out.find("  1 bridged RAM routine(s) equal a ROM range — a [[code_copy]] is proposed for each.\n"),
              std::string::npos)
        << out;
    const std::string text = dir_.read("misses.toml.frag");
    const std::string copy =
        "# ── RAM CODE COPIED FROM ROM: 160 bytes at 0x03000200 equal the ROM at 0x080012A0 ──\n"
        "[[code_copy]]\ndest = 0x03000200\nsource = 0x080012A0\nlength = 160\nmode = \"arm\"\n"
        "note = \"proposed from self-heal miss-log; bridged RAM code equal to the ROM\"\n\n";
    const size_t at = text.find(copy);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_LT(at, text.find("[[extra_func]]\naddr = 0x03000200\n")) << text;
    // An address inside the copy still keeps its own entry.
    EXPECT_NE(text.find("[[extra_func]]\naddr = 0x03000240\n"), std::string::npos) << text;
}

TEST_F(MissReport, IdentityTextsStayValidJson) {
    kelvarune::self_heal_set_program_identity("A \"B\" \\C\n", "X", "");
    const std::string json = kelvarune::self_heal_misses_json();
    EXPECT_EQ(json.rfind("{\"ok\":true,\"program\":\"A \\\"B\\\" \\\\C\\u000a\",\"code\":\"X\",", 0), 0u) << json;
}

TEST_F(MissReport, CountersFollowTheMissLog) {
    miss(0x08000200, 1, 3);
    miss(0x08000300, 0, 1);
    kelvarune::g_machine.bridge.interp_insns = 99;
    EXPECT_TRUE(kelvarune::self_heal_any_misses());
    // Counts addresses, not events: the two rows stand for 3 + 1 = 4 misses.
    EXPECT_EQ(kelvarune::self_heal_distinct_misses(), 2u);
    EXPECT_EQ(kelvarune::self_heal_interpreted_insns(), 99u);
    kelvarune::self_heal_reset();
    EXPECT_EQ(kelvarune::self_heal_distinct_misses(), 0u);
    EXPECT_EQ(kelvarune::self_heal_interpreted_insns(), 0u);
}

struct ClusterCase {
    const char* name;
    std::vector<SelfHealMiss> rows;
    // Half-open ranges of row indexes: {0, 3, true} covers rows 0 to 2 and is flagged.
    std::vector<kelvarune::SelfHealCluster> expected;
};

TEST(SelfHealCluster, GroupsTightSameModeRunsOfMisses) {
    const std::vector<ClusterCase> cases = {
        {"empty", {}, {}},
        {"three within 128 in Thumb", {{0x08001000, 1, 1}, {0x08001040, 1, 1}, {0x08001080, 1, 1}}, {{0, 3, true}}},
        {"a mode change splits", {{0x08001000, 1, 1}, {0x08001004, 0, 1}}, {{0, 1, false}, {1, 2, false}}},
        {"a gap of 0x100 splits", {{0x08001000, 1, 1}, {0x08001100, 1, 1}}, {{0, 1, false}, {1, 2, false}}},
        {"exactly 128 apart stays together", {{0x08001000, 0, 1}, {0x08001080, 0, 1}}, {{0, 2, false}}},
        {"129 apart splits", {{0x08001000, 0, 1}, {0x08001081, 0, 1}}, {{0, 1, false}, {1, 2, false}}},
        {"a pc below the previous splits", {{0x08001040, 1, 1}, {0x08001000, 1, 1}}, {{0, 1, false}, {1, 2, false}}},
        {"runs in row order",
         {{0x08000000, 1, 1}, {0x08000002, 1, 1}, {0x08000004, 1, 1}, {0x08000004, 0, 1}, {0x09000000, 0, 1}},
         {{0, 3, true}, {3, 4, false}, {4, 5, false}}},
    };
    for (const ClusterCase& c : cases) {
        // The gap limit of 128 bytes is inclusive and a cluster is flagged from three rows on, so
        // 0x08001000 and 0x08001080 stay together unflagged. In the last case, rows 2 and 3 share
        // a pc but differ in mode, which ends the first cluster at index 3.
        const auto got = kelvarune::self_heal_cluster_misses(c.rows, 128, 3);
        // Stops here on a size mismatch, since the loop below indexes expected by the size of got.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].begin, c.expected[i].begin) << c.name << " cluster " << i;
            EXPECT_EQ(got[i].end, c.expected[i].end) << c.name << " cluster " << i;
            EXPECT_EQ(got[i].flagged, c.expected[i].flagged) << c.name << " cluster " << i;
        }
    }
}

}  // namespace

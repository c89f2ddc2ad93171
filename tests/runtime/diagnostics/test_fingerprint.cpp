/*
 * Checks the ring of per-instruction fingerprints, its two file formats and the tool that compares
 * two recordings. runtime_insn_fp() takes a snapshot of the global clock and CPU state, so the
 * tests set g_runtime_cycles and g_cpu and then call it. The ring is written out as a binary GFP1
 * file or as CSV, and read_gfp1() turns the binary form back into records for the diff. The ring
 * is global too: it has to be emptied between two recordings, or the second file would also hold
 * the first.
 */
#include "runtime/diagnostics/runtime_fingerprint.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/runtime_trace.h"
#include "runtime/core/runtime_yield.h"
#include "support/machine/fingerprint_diff.h"
#include "support/files/golden_file.h"
#include "support/machine/runtime_state.h"
#include "support/files/scratch_dir.h"

namespace {

class Fingerprints : public ::testing::Test {
protected:
    void SetUp() override {
        kvtest::reset_runtime_state();
        // Comes after the reset, because a trace reset sets this switch from the environment and
        // would turn it off again.
        kelvarune::runtime_set_insn_trace(true);
    }

    // Record i has cycles 100 + i, R15 0x08000000 + 2i and every register distinct.
    static void record(uint32_t count, uint32_t first = 0) {
        for (uint32_t i = first; i < first + count; ++i) {
            g_runtime_cycles = 100 + i;
            // The record number goes above the low byte and the register number into it: R14 of
            // record 2 is 0x20E.
            for (uint32_t r = 0; r < 15; ++r) g_cpu.r[r] = (i << 8) | r;
            g_cpu.r[15] = 0x08000000 + 2 * i;
            g_cpu.cpsr = 0x6000003F;
            runtime_insn_fp();
        }
    }

    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    kvtest::ScratchDir dir_;
};

// The file is a 16-byte header and 80 bytes for each record: 8 for the cycles, 4 each for R15 and
// CPSR, and 64 for R0 to R15. R15 is therefore stored twice.
TEST_F(Fingerprints, Gfp1FileHoldsAHeaderAndTheRecordsOldestFirst) {
    record(3);
    const std::string path = dir_.file("run.gfp1");
    EXPECT_EQ(runtime_fp_save_file(path.c_str()), 3u);

    const std::string bytes = dir_.read("run.gfp1");
    ASSERT_EQ(bytes.size(), 16u + 240u);
    EXPECT_EQ(bytes.substr(0, 4), "GFP1");
    // 0x50 is the record size of 80 and 3 the record count, both little-endian. The length of 12
    // is given because the literal contains zero bytes, at which the string would otherwise end.
    EXPECT_EQ(bytes.substr(4, 12), std::string("\x50\0\0\0\x03\0\0\0\0\0\0\0", 12));
    // First record: cycles 100 as eight bytes, then R15, CPSR and R0.
    EXPECT_EQ(bytes.substr(16, 20), std::string("\x64\0\0\0\0\0\0\0\0\0\0\x08\x3F\0\0\x60\0\0\0\0", 20));
    // The golden file holds exactly what record(3) produces, so changing the values in record()
    // means changing that file too.
    EXPECT_TRUE(kvtest::compare_with_golden(bytes, "runtime/golden/three_records.gfp1").empty())
        << "the file differs from tests/runtime/golden/three_records.gfp1";

    std::vector<RuntimeInsnFingerprint> back;
    std::string error;
    ASSERT_TRUE(kvtest::read_gfp1(path, &back, &error)) << error;
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[2].cycles, 102u);
    EXPECT_EQ(back[2].r15, 0x08000004u);
    EXPECT_EQ(back[2].r[14], 0x20Eu);
    EXPECT_EQ(back[2].r[15], 0x08000004u);
}

TEST_F(Fingerprints, NothingIsWrittenWithoutRecords) {
    const std::string path = dir_.file("empty.gfp1");
    EXPECT_EQ(runtime_fp_save_file(path.c_str()), 0u);
    EXPECT_EQ(runtime_fp_save_tail_csv(path.c_str(), 0), 0u);
    EXPECT_FALSE(dir_.exists("empty.gfp1"));
    // With a record in the ring, the zeros below come from the path, null or in a directory that
    // does not exist, and not from an empty ring.
    record(1);
    EXPECT_EQ(runtime_fp_save_file(nullptr), 0u);
    EXPECT_EQ(runtime_fp_save_file(dir_.file("missing/run.gfp1").c_str()), 0u);
}

TEST_F(Fingerprints, ResetsEmptyTheRing) {
    record(5);
    EXPECT_EQ(runtime_fp_count(), 5u);
    runtime_fp_reset();
    EXPECT_EQ(runtime_fp_count(), 0u);
    // Filled again so that the second kind of reset has something to empty.
    record(2);
    runtime_trace_reset();
    EXPECT_EQ(runtime_fp_count(), 0u);
    EXPECT_EQ(g_runtime_insn_trace, 0u) << "KELVARUNE_INSN_TRACE is not set for this test";
}

TEST_F(Fingerprints, TailCsvHasTheNewestRecordsNumberedFromZero) {
    record(4);
    // Of records 0 to 3 the newest two are 2 and 3. The idx column counts rows in the file, so
    // they appear as 0 and 1.
    EXPECT_EQ(runtime_fp_save_tail_csv(dir_.file("tail.csv").c_str(), 2), 2u);
    const std::vector<std::string> rows = lines(dir_.read("tail.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "idx,cycles,pc,cpsr,r0,r1,r2,r3,r4,r5,r6,r7,r8,r9,r10,r11,r12,sp,lr,r15");
    EXPECT_EQ(rows[1],
              "0,102,0x08000004,0x6000003F,0x00000200,0x00000201,0x00000202,0x00000203,0x00000204,0x00000205,"
              "0x00000206,0x00000207,0x00000208,0x00000209,0x0000020A,0x0000020B,0x0000020C,0x0000020D,0x0000020E,"
              "0x08000004");
    EXPECT_EQ(rows[2].substr(0, 17), "1,103,0x08000006,");

    // 0 asks for all records, and a number above the record count is cut down to it.
    EXPECT_EQ(runtime_fp_save_tail_csv(dir_.file("all.csv").c_str(), 0), 4u);
    EXPECT_EQ(runtime_fp_save_tail_csv(dir_.file("more.csv").c_str(), 99), 4u);
    EXPECT_EQ(lines(dir_.read("more.csv")).size(), 5u);
}

TEST_F(Fingerprints, QueryByPcReturnsCycleStampsOldestFirst) {
    for (uint64_t cycles : {10u, 20u, 30u, 40u}) {
        g_runtime_cycles = cycles;
        // The stamp 20 gets another pc, so the query has to skip a record between two matches and
        // return 10, 30 and 40.
        g_cpu.r[15] = cycles == 20 ? 0x08000200 : 0x08000100;
        runtime_insn_fp();
    }
    uint64_t out[4] = {};
    EXPECT_EQ(runtime_fp_query_pc(0x08000100, 4, out), 3u);
    EXPECT_EQ(out[0], 10u);
    EXPECT_EQ(out[1], 30u);
    EXPECT_EQ(out[2], 40u);
    EXPECT_EQ(runtime_fp_query_pc(0x08000100, 1, out), 1u);
    EXPECT_EQ(runtime_fp_query_pc(0x08000300, 4, out), 0u);
    // Without an output array the result is 0, although three records match.
    EXPECT_EQ(runtime_fp_query_pc(0x08000100, 4, nullptr), 0u);
}

TEST_F(Fingerprints, DiffOfTwoRecordingsOfTheSameRunIsEmpty) {
    record(6);
    runtime_fp_save_file(dir_.file("a.gfp1").c_str());
    // Without this the second file would hold twelve records and not six.
    runtime_fp_reset();
    record(6);
    runtime_fp_save_file(dir_.file("b.gfp1").c_str());
    const kvtest::FingerprintDiff d = kvtest::diff_fingerprint_files(dir_.file("a.gfp1"), dir_.file("b.gfp1"));
    EXPECT_EQ(d.differences, 0u);
    EXPECT_EQ(d.report, "");
}

TEST_F(Fingerprints, DiffNamesTheFirstDifferingRecordAndMarksItsFields) {
    record(6);
    runtime_fp_save_file(dir_.file("a.gfp1").c_str());
    std::vector<RuntimeInsnFingerprint> a;
    std::vector<RuntimeInsnFingerprint> b;
    ASSERT_TRUE(kvtest::read_gfp1(dir_.file("a.gfp1"), &a, nullptr));
    b = a;
    // Two records are changed, one field in each: CPSR in record 3, and R2 in record 4 from 0x402
    // to 0. differences counts records, and first is the index of the earliest.
    b[3].cpsr = 0x2000003F;
    b[4].r[2] = 0;
    const kvtest::FingerprintDiff e = kvtest::diff_fingerprints(a, b);
    EXPECT_EQ(e.differences, 2u);
    EXPECT_EQ(e.first, 3u);
    const std::vector<std::string> rows = lines(e.report);
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0], "first difference at record 3 (pc a=0x08000006 b=0x08000006)");
    EXPECT_EQ(rows[2], "   cycles 103         103");
    EXPECT_EQ(rows[3], "   pc     0x08000006  0x08000006");
    EXPECT_EQ(rows[4], " * cpsr   0x6000003F  0x2000003F");

    // With records 3 and 4 restored, only the length differs. That counts as one difference,
    // placed at index 5, the first record that run b lacks.
    b.pop_back();
    b[3] = a[3];
    b[4] = a[4];
    const kvtest::FingerprintDiff f = kvtest::diff_fingerprints(a, b);
    EXPECT_EQ(f.differences, 1u);
    EXPECT_EQ(f.first, 5u);
    EXPECT_EQ(f.report, "run a has 6 records, run b 5\n");
}

TEST_F(Fingerprints, DiffRejectsMalformedFiles) {
    std::vector<RuntimeInsnFingerprint> out;
    std::string error;
    // Announces two records of 80 bytes, so 160 bytes have to follow. 120 bytes are rejected below
    // and 160 zero bytes accepted, because the contents of a record are not checked.
    const std::string header("GFP1\x50\0\0\0\x02\0\0\0\0\0\0\0", 16);
    EXPECT_FALSE(kvtest::read_gfp1(dir_.write("short", "GFP1"), &out, &error));
    EXPECT_EQ(error.rfind("gfp1: short header", 0), 0u);
    // Only the first four bytes are wrong; the rest of the header is kept so that the magic alone
    // causes the error.
    EXPECT_FALSE(kvtest::read_gfp1(dir_.write("magic", "GFP2" + header.substr(4)), &out, &error));
    EXPECT_EQ(error.rfind("gfp1: bad magic", 0), 0u);
    EXPECT_FALSE(kvtest::read_gfp1(dir_.write("truncated", header + std::string(120, '\0')), &out, &error));
    EXPECT_EQ(error.rfind("gfp1: record count does not match", 0), 0u);
    EXPECT_TRUE(kvtest::read_gfp1(dir_.write("whole", header + std::string(160, '\0')), &out, &error)) << error;
    // A file that cannot be read counts as one difference, so a caller that looks only at the
    // count does not take it for a match.
    EXPECT_EQ(kvtest::diff_fingerprint_files(dir_.file("whole"), dir_.file("magic")).differences, 1u);
}

}  // namespace

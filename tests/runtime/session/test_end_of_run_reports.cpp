/*
 * Checks which files and status lines the reports at the end of a run produce. The fixture plants
 * one dispatch miss, moves into a scratch folder and calls the report writer with both output
 * streams captured; the tests then compare the folder's listing, the file contents and the text.
 * Environment variables choose the optional reports and the paths, and they belong to the whole
 * process, as do the recorded misses, so both are cleared around each test. Variables must be set
 * before write() is called.
 */
#include "runtime/session/reports/end_of_run_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/cpu/runtime_irq.h"
#include "runtime/core/runtime_machine.h"
#include "runtime/selfheal/miss_report.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Every switch the tests set must be listed here, or it would leak into the next test. Clearing
// them in SetUp as well keeps the caller's environment from adding or moving files.
constexpr const char* kVariables[] = {"KELVARUNE_MISS_FRAG", "KELVARUNE_COVERAGE_JSON", "KELVARUNE_FP_SAVE",
                                      "KELVARUNE_IRQ_LOG",   "KELVARUNE_SWI_LOG",       "KELVARUNE_IWRAM_DUMP"};

struct Output {
    std::string out;
    std::string err;
};

// The reports of a run with one dispatch miss, written from a scratch working folder.
class EndOfRunReports : public testing::Test {
protected:
    void SetUp() override {
        for (const char* v : kVariables) unsetenv(v);
        kelvarune::self_heal_reset();
        // Planted after the reset, which would otherwise wipe it.
        kelvarune::g_machine.misses[0x08000100].count = 1;
        header.game_code = "ATVE";
    }
    void TearDown() override {
        for (const char* v : kVariables) unsetenv(v);
        kelvarune::self_heal_reset();
    }

    // Both captures are ended on each call, so a test may call this repeatedly; googletest allows
    // one capture per stream at a time.
    Output write() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        kelvarune::write_end_of_run_reports(header, *bus);
        Output o;
        o.out = testing::internal::GetCapturedStdout();
        o.err = testing::internal::GetCapturedStderr();
        return o;
    }

    // Lists the top level only, so files inside a subfolder do not appear. Sorted because
    // directory iteration has no fixed order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Must stay before work, which is built from its path and is destroyed first.
    kvtest::ScratchDir dir;
    kvtest::WorkingDir work{dir.path()};
    gba::RomHeader header;
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
};

// Other characters are dropped, not replaced: "a1-2" gives "a12". When nothing is left, as with "
// ?!." or the two bytes above ASCII, the tag is "unknown".
TEST(ReportGameTag, KeepsLettersAndDigitsOfTheGameCode) {
    const struct {
        const char* code;
        const char* tag;
    } cases[] = {{"ATVE", "ATVE"}, {"X YZ", "XYZ"}, {"a1-2", "a12"}, {"", "unknown"}, {" ?!.", "unknown"},
                 {"\xC4\xD6", "unknown"}};
    for (const auto& c : cases) EXPECT_EQ(kelvarune::report_game_tag(c.code), c.tag) << '"' << c.code << '"';
}

TEST_F(EndOfRunReports, WithoutSwitchesOnlyTheProposalAndTheCoverageAreWritten) {
    const struct {
        const char* code;
        std::vector<std::string> files;
    } cases[] = {{"X YZ", {"recomp_coverage_XYZ.json", "recomp_master_misses_XYZ.toml.frag"}},
                 {"", {"recomp_coverage_unknown.json", "recomp_master_misses_unknown.toml.frag"}}};
    for (const auto& c : cases) {
        // Empties the folder so that the second case does not find the files of the first.
        for (const std::string& name : names()) fs::remove(dir.file(name));
        header.game_code = c.code;
        write();
        EXPECT_EQ(names(), c.files) << '"' << c.code << '"';
    }
    EXPECT_EQ(dir.read("recomp_coverage_unknown.json"), kelvarune::self_heal_misses_json() + "\n");
}

TEST_F(EndOfRunReports, OverridesTakeThePlaceOfTheDefaultNames) {
    fs::create_directory(dir.file("out"));
    setenv("KELVARUNE_MISS_FRAG", dir.file("out/misses.frag").c_str(), 1);
    setenv("KELVARUNE_COVERAGE_JSON", dir.file("out/coverage.json").c_str(), 1);
    write();
    // The lone folder name shows that neither default file was written beside the overrides.
    EXPECT_EQ(names(), std::vector<std::string>{"out"});
    EXPECT_TRUE(dir.exists("out/misses.frag"));
    EXPECT_EQ(dir.read("out/coverage.json"), kelvarune::self_heal_misses_json() + "\n");
}

TEST_F(EndOfRunReports, TheOptionalReportsPrintTheirStatusLines) {
    // The expected line below asks the log for its count instead of assuming 2, since another test
    // here also records into it and the fixture does not clear it directly.
    runtime_irq_log_record(1, 0x08000200, 0x1F);
    runtime_irq_log_record(8, 0x08000204, 0x1F);
    // Marks the first and last byte, so a shifted or shortened dump differs from the memory.
    bus->iwram[0] = 0x5A;
    bus->iwram[sizeof bus->iwram - 1] = 0xA5;
    const std::vector<std::pair<const char*, std::string>> paths = {{"KELVARUNE_FP_SAVE", dir.file("fp.gfp")},
                                                                    {"KELVARUNE_IRQ_LOG", dir.file("irq.csv")},
                                                                    {"KELVARUNE_SWI_LOG", dir.file("swi.csv")},
                                                                    {"KELVARUNE_IWRAM_DUMP", dir.file("iwram.bin")}};
    for (const auto& [variable, path] : paths) setenv(variable, path.c_str(), 1);
    const Output o = write();
    // The fingerprint ring and the SWI log (off without its variable at start) are empty: their
    // writers answer 0 and write nothing.
    const std::string lines = "fp_ring_saved path=\"" + paths[0].second + "\" records=0\n" +
                              "irq_log_saved path=\"" + paths[1].second + "\" records=" + std::to_string(runtime_irq_log_count()) + "\n" +
                              "swi_log_saved path=\"" + paths[2].second + "\" records=0\n" +
                              "iwram_dump_saved path=\"" + paths[3].second + "\" bytes=32768\n";
    // Guards the subtraction below: with shorter output the unsigned difference would wrap and
    // substr would throw. Only the tail is compared, as other lines may come before it.
    ASSERT_GE(o.out.size(), lines.size());
    EXPECT_EQ(o.out.substr(o.out.size() - lines.size()), lines);
    // The length is given because the memory contains zero bytes, which would end a plain C string
    // early.
    EXPECT_EQ(dir.read("iwram.bin"), std::string(reinterpret_cast<const char*>(bus->iwram), sizeof bus->iwram));
    EXPECT_TRUE(dir.exists("irq.csv"));
}

TEST_F(EndOfRunReports, AnIwramDumpIntoAMissingFolderIsReportedAndTheOthersStillWritten) {
    runtime_irq_log_record(1, 0x08000200, 0x1F);
    // The folder "missing" is never created, so the file cannot be opened. The listing at the end
    // shows that it was not created by the writer either.
    const std::string dump = dir.file("missing/iwram.bin");
    setenv("KELVARUNE_IWRAM_DUMP", dump.c_str(), 1);
    setenv("KELVARUNE_IRQ_LOG", dir.file("irq.csv").c_str(), 1);
    const Output o = write();
    EXPECT_NE(o.err.find("[kelvarune:runtime] could not write IWRAM dump \"" + dump + "\"\n"), std::string::npos)
        << o.err;
    EXPECT_EQ(o.out.find("iwram_dump_saved"), std::string::npos);
    EXPECT_EQ(names(), (std::vector<std::string>{"irq.csv", "recomp_coverage_ATVE.json",
                                                 "recomp_master_misses_ATVE.toml.frag"}));
}

}  // namespace

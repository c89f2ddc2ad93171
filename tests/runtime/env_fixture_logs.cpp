// Run with KELVARUNE_SWI_LOG=1: the IRQ and SWI logs of an interrupted fixture run, translated
// and then interpreted, against the goldens in golden/. KV_UPDATE_GOLDENS=1 rewrites them.
#include <gtest/gtest.h>

#include "support/paths.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_runner.h"
#include "support/scratch_dir.h"

namespace {

constexpr uint16_t kGameWaits = 0x4317;
constexpr uint16_t kReload = 0x10000 - 150;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string without_seq(const std::string& row) { return row.substr(row.find(',')); }

// The log of both runs: the header, the translated run's rows, then the interpreted run's,
// which must be the same rows numbered on.
void expect_log(const std::string& produced, const std::string& golden_name) {
    const std::vector<std::string> lines = lines_of(produced);
    ASSERT_GE(lines.size(), 3u);
    ASSERT_EQ(lines.size() % 2, 1u);
    const size_t n = (lines.size() - 1) / 2;
    for (size_t i = 1; i <= n; ++i) EXPECT_EQ(without_seq(lines[i]), without_seq(lines[i + n])) << "row " << i;
    std::string first_run;
    for (size_t i = 0; i <= n; ++i) first_run += lines[i] + "\n";
    const std::string golden = std::string(KV_SOURCE_DIR) + "/tests/runtime/golden/" + golden_name;
    if (std::getenv("KV_UPDATE_GOLDENS")) std::ofstream(golden, std::ios::binary) << first_run;
    EXPECT_EQ(first_run, read_text(golden)) << golden;
}

TEST(FixtureLogs, IrqAndSwiLogsMatchTheirGoldens) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const kvtest::FixtureOptions options{kGameWaits, kReload, false};
    {
        kvtest::FixtureRun run(options);
        kvtest::register_fixture_tables();
        ASSERT_TRUE(run.dispatch_to_end());
    }
    {
        kvtest::FixtureRun run(options);
        kvtest::register_no_tables();
        ASSERT_TRUE(run.dispatch_to_end());
    }
    kvtest::ScratchDir dir;
    ASSERT_GT(runtime_irq_log_save_file(dir.file("irq.csv").c_str()), 0u);
    ASSERT_GT(runtime_swi_log_save_file(dir.file("swi.csv").c_str()), 0u);
    expect_log(dir.read("irq.csv"), "fixture_irq_log.csv");
    expect_log(dir.read("swi.csv"), "fixture_swi_log.csv");
}

}  // namespace

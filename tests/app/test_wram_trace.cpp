// The memory write trace: one JSON line per changed byte and pass, inside the address window.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/diagnostics/wram_trace.h"
#include "support/files/scratch_dir.h"

namespace {

using kelvarune::WramTrace;

// Small arrays stand in for memory: a trace is opened on a file, given regions, and run through
// passes while the test changes bytes, and the file is then compared with lines built by this
// helper. Pass 0 only records the starting values, so the first reportable pass is 1. Traces that
// write a file live in an inner block and are destroyed before the file is checked. The
// environment and the current directory are shared by the process, so the last test puts them
// back.
std::string line(uint64_t pass, uint32_t address, unsigned before, unsigned value) {
    char text[96];
    // The cast matches %llu on platforms where uint64_t is unsigned long. With byte values a line
    // takes at most 72 characters, which fits the buffer.
    std::snprintf(text, sizeof text, "{\"f\":%llu,\"adr\":\"0x%08x\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n",
                  static_cast<unsigned long long>(pass), address, before, value);
    return text;
}

TEST(WramTrace, FirstPassLearnsThenChangesAreWrittenOncePerPass) {
    kvtest::ScratchDir dir;
    uint8_t ram[16] = {};
    ram[2] = 7;  // there before the first pass: learnt, not reported
    {
        WramTrace trace;
        ASSERT_TRUE(trace.open(dir.file("t.jsonl"), 0, 0xFFFFFFFF));
        // The trace sees later writes to `ram` through this pointer, so the array is declared
        // outside the block and outlives it.
        trace.add_region(0x02000000, ram, sizeof ram);
        trace.write_pass();
        ram[5] = 1;
        ram[5] = 9;  // changed twice between passes: one line, first old value, latest new one
        trace.write_pass();
        // Nothing has changed since the last pass, so no line is written, but the pass still
        // counts: the next changes are numbered 3.
        trace.write_pass();
        ram[0] = 3;
        ram[2] = 0;
        trace.write_pass();
    }
    // Within one pass, lines come in rising address order.
    EXPECT_EQ(dir.read("t.jsonl"), line(1, 0x02000005, 0, 9) + line(3, 0x02000000, 0, 3) + line(3, 0x02000002, 7, 0));
}

TEST(WramTrace, TheWindowDropsRegionsOutsideItAndBytesOutsideItsEdges) {
    kvtest::ScratchDir dir;
    uint8_t ewram[8] = {}, iwram[8] = {};
    {
        WramTrace trace;
        ASSERT_TRUE(trace.open(dir.file("t.jsonl"), 0x03000002, 0x03000005));
        trace.add_region(0x02000000, ewram, sizeof ewram);
        trace.add_region(0x03000000, iwram, sizeof iwram);
        // The first region ends at 0x02000007, below the window, so it is not kept at all; the
        // second overlaps it and is.
        EXPECT_EQ(trace.region_count(), 1u);
        trace.write_pass();
        // All eight bytes change, but only offsets 2 to 5 are expected, since both window bounds
        // are inclusive.
        for (uint8_t& b : iwram) b = 0xAA;
        ewram[0] = 1;
        trace.write_pass();
    }
    std::string expected;
    for (uint32_t a = 0x03000002; a <= 0x03000005; ++a) expected += line(1, a, 0, 0xAA);
    EXPECT_EQ(dir.read("t.jsonl"), expected);
}

TEST(WramTrace, OffUnlessTheVariableIsPresent) {
    // Clears a value the shell may have passed in.
    unsetenv("KELVARUNE_WRAM_TRACE");
    WramTrace trace;
    trace.open_from_env();
    EXPECT_FALSE(trace.enabled());
}

TEST(WramTrace, AnEmptyVariableNamesTheDefaultFileAndTheWindowComesFromItsBounds) {
    kvtest::ScratchDir dir;
    const std::string cwd = std::filesystem::current_path().string();
    // The default file name is relative, so running from the scratch folder makes the file land
    // there.
    std::filesystem::current_path(dir.path());
    setenv("KELVARUNE_WRAM_TRACE", "", 1);
    setenv("KELVARUNE_WRAM_TRACE_LO", "0x03000000", 1);
    setenv("KELVARUNE_WRAM_TRACE_HI", "0x03007FFF", 1);
    uint8_t ewram[4] = {}, iwram[4] = {};
    {
        WramTrace trace;
        trace.open_from_env();
        ASSERT_TRUE(trace.enabled());
        trace.add_region(0x02000000, ewram, sizeof ewram);
        trace.add_region(0x03000000, iwram, sizeof iwram);
        EXPECT_EQ(trace.region_count(), 1u) << "only IWRAM lies in the window";
    }
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(dir.exists("kelvarune_trace.jsonl"));
    unsetenv("KELVARUNE_WRAM_TRACE");
    unsetenv("KELVARUNE_WRAM_TRACE_LO");
    unsetenv("KELVARUNE_WRAM_TRACE_HI");
}

}  // namespace

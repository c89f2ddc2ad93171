/*
 * Checks the ring of runtime trace events: what an entry captures, how the ring wraps and how a
 * dump prints it. Events go in through runtime_trace_event() and come out oldest first, as entries
 * from runtime_trace_copy_recent() or as text on stderr from runtime_trace_dump_recent().
 * g_runtime_trace_enabled gates recording and copying alike. runtime_trace_reset() sets that
 * switch again from the environment, so a test that goes on tracing after a reset has to turn it
 * back on.
 */
#include "runtime/core/runtime_trace.h"
#include "runtime/diagnostics/symbol_lookup.h"
#include "support/machine/runtime_state.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

class TraceRing : public ::testing::Test {
protected:
    void SetUp() override {
        kvtest::reset_runtime_state();
        g_runtime_trace_enabled = 1;
    }
    void TearDown() override {
        // Symbols are registered globally; without this, names from one test would show up in the
        // dumps of another.
        gba_symbol_register_cart(nullptr, 0);
        gba_data_symbol_register_cart(nullptr, 0);
    }

    // Event i has pc 0x08000000 + i and address i. Sequence numbers start at 1, so after one call
    // on an emptied ring seq is address + 1.
    static void record(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) runtime_trace_event(kelvarune::kTraceBranch, 0x08000000 + i, i, 0, 0);
    }

    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};

}  // namespace

TEST_F(TraceRing, EntryCapturesTheMachineAtTheEvent) {
    // Each register gets its own value, so that a swapped one shows: R12 holds 0xC00 and R13
    // 0xD00.
    for (uint32_t i = 0; i < 16; ++i) g_cpu.r[i] = 0x100u * i;
    g_cpu.cpsr = 0x6000001F;
    g_runtime_cycles = 123456789012ull;
    runtime_trace_event(kelvarune::kTraceMemWrite, 0x08000400, 0x03001000, 0xCAFE, 2);
    RuntimeTraceEntry e{};
    ASSERT_EQ(runtime_trace_copy_recent(&e, 8), 1u);
    EXPECT_EQ(e.seq, 1u);
    EXPECT_EQ(e.cycles, 123456789012ull);
    // Pins the number behind kTraceMemWrite, so that renumbering the kinds is noticed.
    EXPECT_EQ(e.kind, 4u);
    EXPECT_EQ(e.pc, 0x08000400u);
    EXPECT_EQ(e.cpsr, 0x6000001Fu);
    EXPECT_EQ(e.address, 0x03001000u);
    EXPECT_EQ(e.value, 0xCAFEu);
    EXPECT_EQ(e.aux, 2u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(e.r0_r5[i], 0x100u * i);
    EXPECT_EQ(e.r12, 0xC00u);
    EXPECT_EQ(e.r13, 0xD00u);
    EXPECT_EQ(e.r14, 0xE00u);
}

TEST_F(TraceRing, WrapsAfter4096AndKeepsCounting) {
    // 5000 - 4096 = 904 events are overwritten, so the oldest one left has seq 905 and address
    // 904.
    record(5000);
    std::vector<RuntimeTraceEntry> out(5000);
    ASSERT_EQ(runtime_trace_copy_recent(out.data(), 5000), 4096u);
    for (uint32_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(out[i].seq, 905u + i);
        ASSERT_EQ(out[i].address, 904u + i);
    }
    // A smaller limit picks the newest events but still returns them oldest first: 4998, 4999,
    // 5000.
    ASSERT_EQ(runtime_trace_copy_recent(out.data(), 3), 3u);
    EXPECT_EQ(out[0].seq, 4998u);
    EXPECT_EQ(out[2].seq, 5000u);
}

TEST_F(TraceRing, NothingIsRecordedOrCopiedWhileTracingIsOff) {
    record(3);
    // Events are now lost, and copying gives nothing although three are in the ring. Those three
    // come back below, since turning the switch off clears nothing.
    g_runtime_trace_enabled = 0;
    record(3);
    RuntimeTraceEntry e[8]{};
    EXPECT_EQ(runtime_trace_copy_recent(e, 8), 0u);
    g_runtime_trace_enabled = 1;
    EXPECT_EQ(runtime_trace_copy_recent(e, 8), 3u);
    // A null buffer or a limit of 0 gives 0 even with events to copy.
    EXPECT_EQ(runtime_trace_copy_recent(nullptr, 8), 0u);
    EXPECT_EQ(runtime_trace_copy_recent(e, 0), 0u);
}

TEST_F(TraceRing, ResetEmptiesTheRingAndTheClock) {
    record(10);
    g_runtime_cycles = 99;
    runtime_trace_reset();
    // The reset has turned the switch off. Without this line the copy below would return 0
    // whatever the ring held.
    g_runtime_trace_enabled = 1;
    RuntimeTraceEntry e{};
    EXPECT_EQ(runtime_trace_copy_recent(&e, 1), 0u);
    EXPECT_EQ(g_runtime_cycles, 0u);
    record(1);
    ASSERT_EQ(runtime_trace_copy_recent(&e, 1), 1u);
    EXPECT_EQ(e.seq, 1u);
}

TEST_F(TraceRing, SwitchIsOffWithoutTheEnvironment) {
    // SetUp() turned tracing on, so the 0 below is the work of the reset. The test needs both
    // trace variables to be unset.
    runtime_trace_reset();
    EXPECT_EQ(g_runtime_trace_enabled, 0u);
    EXPECT_EQ(g_runtime_insn_trace, 0u);
}

TEST_F(TraceRing, DumpShowsAtMostTheRecordedEventsOldestFirst) {
    record(10);
    testing::internal::CaptureStderr();
    runtime_trace_dump_recent(96);
    const std::vector<std::string> out = lines(testing::internal::GetCapturedStderr());
    // One header line and the ten events there are, although 96 were asked for.
    ASSERT_EQ(out.size(), 11u);
    EXPECT_EQ(out[0], "runtime_trace: last 10 event(s)");
    // rfind(text, 0) returns 0 only when the line starts with the text, so the rest of the line is
    // left open.
    EXPECT_EQ(out[1].rfind("  #1 branch   pc=0x08000000 ", 0), 0u) << out[1];
    EXPECT_EQ(out[10].rfind("  #10 branch   pc=0x08000009 ", 0), 0u) << out[10];
    testing::internal::CaptureStderr();
    runtime_trace_dump_recent(2);
    const std::vector<std::string> two = lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[1].rfind("  #9 ", 0), 0u);
}

TEST_F(TraceRing, DumpLineFormatWithSymbols) {
    // 0x08000124 prints as +0x24 from this symbol and 0x03001004 as +0x4 from the next. The second
    // event lies outside both and prints bare addresses.
    static const GbaSymbol code[] = {{0x08000100, 0, "gf_tfunc_08000100"}};
    static const GbaSymbol data[] = {{0x03001000, 16, "g_player"}};
    gba_symbol_register_cart(code, 1);
    gba_data_symbol_register_cart(data, 1);
    const uint32_t regs[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
    for (int i = 0; i < 6; ++i) g_cpu.r[i] = regs[i];
    g_cpu.r[12] = 0xC;
    g_cpu.r[13] = 0x03007F00;
    g_cpu.r[14] = 0x08000131;
    g_cpu.cpsr = 0x3F;
    runtime_trace_event(kelvarune::kTraceMemWrite, 0x08000124, 0x03001004, 0xAB, 1);
    // 42 is not a known kind; it has to print as unknown without upsetting the line.
    runtime_trace_event(42, 0x02000000, 0x02000000, 0, 0x1F);
    testing::internal::CaptureStderr();
    runtime_trace_dump_recent(2);
    const std::vector<std::string> out = lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1],
              "  #1 mem_w    pc=0x08000124 <gf_tfunc_08000100+0x24> cpsr=0x0000003F addr=0x03001004 <g_player+0x4> "
              "value=0x000000AB aux=0x1 r0=0x00000010 r1=0x00000011 r2=0x00000012 r3=0x00000013 r4=0x00000014 "
              "r5=0x00000015 r12=0x0000000C sp=0x03007F00 lr=0x08000131");
    EXPECT_EQ(out[2],
              "  #2 unknown  pc=0x02000000 cpsr=0x0000003F addr=0x02000000 value=0x00000000 aux=0x1F r0=0x00000010 "
              "r1=0x00000011 r2=0x00000012 r3=0x00000013 r4=0x00000014 r5=0x00000015 r12=0x0000000C sp=0x03007F00 "
              "lr=0x08000131");
}

TEST(TraceKinds, NamesOfEveryKind) {
    // The index is the number of the kind. 0 and 10 lie just outside the named range of 1 to 9 and
    // get the fallback name.
    const char* names[] = {"unknown", "dispatch", "exchange", "swi",   "mem_w",        "branch",
                           "irq",     "call",     "mem_r",    "code_mismatch", "unknown"};
    for (uint32_t kind = 0; kind <= 10; ++kind) EXPECT_STREQ(kelvarune::trace_kind_name(kind), names[kind]);
}

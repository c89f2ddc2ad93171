// The FIFO trace, switched on by KELVARUNE_AUDIO_FIFO_TRACE: one entry per FIFO sample step,
// the last 1,024 kept, oldest first.
#include <gtest/gtest.h>

#include "audio_test_support.h"

namespace {

// Steps FIFO A once and checks the recorded entry field by field, then makes 1,100 more steps on
// alternating FIFOs to overfill the trace and checks which entries remain.
TEST(AudioFifoTrace, KeepsTheNewestStepsOldestFirst) {
    ASSERT_TRUE(gba::GbaAudio::debug_fifo_trace_enabled());
    audiotest::Chip c;
    c.write({0x82, 0x4000, 2});  // FIFO B on timer 1
    EXPECT_EQ(c.chip->debug_trace_count(), 0u);
    c.write({0xA0, 0x000000F0, 4});
    c.chip->tick(700);
    c.chip->timer_overflow(0);
    const gba::GbaAudio::FifoTraceEntry first = c.chip->debug_trace_entry(0);
    EXPECT_EQ(first.base, 2u);
    EXPECT_EQ(first.fifo, 0);
    // 700 cycles into a 1,024-cycle event leave 324. At 512 cycles per sample, 700 / 512 = 1 gives
    // the first slot affected.
    EXPECT_EQ(first.cycles_left, 324u);
    EXPECT_EQ(first.first_slot, 1u);
    EXPECT_EQ(first.slots, 2u);
    EXPECT_EQ(first.words_queued, 0);
    EXPECT_EQ(first.bytes_left, 4) << "before the shift";
    EXPECT_EQ(first.sample, -16);
    for (uint32_t i = 0; i < 1100; ++i) {
        c.chip->timer_overflow(i % 2);
        c.chip->tick(1024);
    }
    EXPECT_EQ(c.chip->debug_trace_count(), 1024u);
    const gba::GbaAudio::FifoTraceEntry oldest = c.chip->debug_trace_entry(0);
    const gba::GbaAudio::FifoTraceEntry newest = c.chip->debug_trace_entry(1023);
    // A full event of two samples follows each step in the loop, so 1,023 steps apart means 2,046
    // samples.
    EXPECT_EQ(newest.base - oldest.base, 2u * 1023);
    EXPECT_EQ(newest.fifo, 1);
    EXPECT_EQ(c.chip->debug_trace_entry(1024).slots, 0u) << "past the fill count: all zero";
}

}  // namespace

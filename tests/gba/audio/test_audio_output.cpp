// The sound chip's output stage: sample events and rates, the FIFOs and their refill through
// the I/O block's DMA, the output ring with its rate tags, and the capture ring.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio_test_support.h"
#include "gba/bus/gba_bus.h"

namespace {

using audiotest::Chip;
using audiotest::Write;
using gba::GbaAudio;

// Checks the path from sample events to drained output, mostly by counting: cycles are ticked in
// known amounts, and the samples, queue entries or records that result are compared with
// worked-out numbers. An event spans 1,024 cycles and the rate decides how many samples it yields.
// Timer overflows move the FIFOs on, either called directly or, in the DMA test, raised by the
// bus's own timer. That test interleaves chip and timers, so the order of its ticks matters.
TEST(AudioOutput, PowerOnRunsAnEventAtTheFirstTick) {
    auto a = std::make_unique<GbaAudio>();
    // Reads 1 although a tick of 0 cycles is enough to run the power-on event.
    EXPECT_EQ(a->cycles_until_next_sample_event(), 1u);
    a->tick(0);
    EXPECT_EQ(a->samples_emitted(), 2u);
    EXPECT_EQ(a->cycles_until_next_sample_event(), 1024u);
    a->tick(1023);
    EXPECT_EQ(a->samples_emitted(), 2u);
    a->tick(1);
    EXPECT_EQ(a->samples_emitted(), 4u);
}

// Bits 14 and 15 of the bias value pick the rate, and both counts follow from the 1,024 cycles of
// an event: 0x8200 gives 1024 / 128 = 8 samples.
TEST(AudioOutput, SoundbiasSelectsSamplesPerEvent) {
    struct Case {
        uint16_t bias;
        uint32_t cycles_per_sample;
        uint32_t per_event;
        uint32_t rate;
    };
    const Case cases[] = {{0x0200, 512, 2, 32768}, {0x4200, 256, 4, 65536}, {0x8200, 128, 8, 131072},
                          {0xC200, 64, 16, 262144}};
    for (const Case& k : cases) {
        Chip c;
        c.write({0x88, k.bias, 2});
        EXPECT_EQ(c.chip->cycles_per_sample(), k.cycles_per_sample);
        EXPECT_EQ(c.chip->samples_per_event(), k.per_event);
        c.chip->tick(1024);
        int16_t block[32];
        uint32_t rate = 0;
        EXPECT_EQ(c.chip->drain_sample_block(block, 32, &rate), k.per_event);
        EXPECT_EQ(rate, k.rate);
    }
}

TEST(AudioOutput, RingDropsItsOldestSampleAndBlocksSplitAtRateChanges) {
    Chip c;
    int16_t buffer[2048];
    EXPECT_EQ(c.chip->drain_samples(buffer, 2048), 0u) << "empty ring";
    c.chip->tick(1024 * 8192);  // 16,384 samples
    size_t total = 0;
    size_t n;
    while ((n = c.chip->drain_samples(buffer, 2048)) > 0) total += n;
    // One fewer than was emitted: the ring holds at most 16,383 samples, so the last one pushed
    // out the first.
    EXPECT_EQ(total, 16383u);

    c.chip->tick(1024 * 3);
    c.write({0x88, 0x4200, 2});
    c.chip->tick(1024 * 2);
    uint32_t rate = 0;
    EXPECT_EQ(c.chip->drain_sample_block(buffer, 0, &rate), 0u);
    EXPECT_EQ(rate, 0u) << "a maximum of 0 sets no rate";
    // Three events at two samples each make 6; the block ends there, although more is queued,
    // because the next samples have another rate. The two later events give 4 each, read below as
    // 5 and 3.
    EXPECT_EQ(c.chip->drain_sample_block(buffer, 2048, &rate), 6u);
    EXPECT_EQ(rate, 32768u);
    EXPECT_EQ(c.chip->drain_sample_block(buffer, 5, &rate), 5u);
    EXPECT_EQ(rate, 65536u);
    EXPECT_EQ(c.chip->drain_sample_block(buffer, 2048, &rate), 3u);
    EXPECT_EQ(c.chip->drain_sample_block(buffer, 2048, &rate), 0u);
}

TEST(AudioOutput, CaptureKeepsTheNewestRecords) {
    Chip c;
    c.write_all(audiotest::kLoudPsg);
    c.write_all({{0x68, 0xF080, 2}, {0x6C, 0x8600, 2}});
    // The power-on pair is already counted, so one event fewer is needed to reach 0x50000 samples.
    c.chip->tick(1024 * (0x50000 / 2 - 1));  // 0x50000 emitted with the power-on pair
    ASSERT_EQ(c.chip->samples_emitted(), 0x50000u);
    std::vector<GbaAudio::CapSample> records(8);
    uint64_t start = 99;
    EXPECT_EQ(c.chip->query_capture(0, 8, records.data(), &start), 8u);
    // Record 0 is long overwritten. The ring keeps the newest 0x40000 records, so the query starts
    // at 0x50000 - 0x40000.
    EXPECT_EQ(start, 0x10000u);
    EXPECT_EQ(records[0].mixed, records[0].channel[1] * 600) << "channel 2 alone at full scale";
    EXPECT_NE(records[0].channel[1], 0);
    EXPECT_EQ(c.chip->query_capture(0x4FFFE, 8, records.data(), &start), 2u) << "never past the newest";
    EXPECT_EQ(c.chip->query_capture(0x50000, 8, records.data(), &start), 0u);
    start = 7;
    EXPECT_EQ(c.chip->query_capture(0x20000, 0, records.data(), &start), 0u);
    // A request for no records still reports where it would start; the 7 set before shows that it
    // was written.
    EXPECT_EQ(start, 0x20000u);
}

TEST(AudioOutput, FifoQueueEdges) {
    Chip c;
    // The queue holds eight words, so the ninth replaces the first and the read index moves on to
    // 1.
    for (uint32_t i = 0; i < 9; ++i) c.write({0xA0, 0x01010101u * (i + 1), 4});
    EXPECT_EQ(c.chip->fifo_a.count, 8);
    EXPECT_EQ(c.chip->debug_fifo_state(0).read_index, 1) << "the oldest word was overwritten";
    c.write({0xA0, 5, 2});
    c.write({0xA2, 5, 1});
    EXPECT_EQ(c.chip->fifo_a.count, 8) << "narrow writes never queue";

    Chip mid;  // a reset in the middle of a word plays the rest of it
    mid.write({0xA4, 0x44332211, 4});
    mid.write({0x82, 0x4000, 2});  // FIFO B on timer 1
    // Takes the word out of the queue and plays its low byte, 0x11, leaving three bytes that a
    // queue reset does not touch.
    mid.chip->timer_overflow(1);
    // Byte 0x83 is the upper half of the control register at 0x82. 0x80 resets FIFO B, and 0x40
    // must be repeated to keep it on timer 1, or the overflows below would not clock it.
    mid.write({0x83, 0x80 | 0x40, 1});
    EXPECT_EQ(mid.chip->fifo_b.count, 0);
    int8_t heard[5];
    for (int8_t& h : heard) {
        mid.chip->timer_overflow(1);
        h = mid.chip->debug_fifo_state(1).slots[1];
    }
    EXPECT_EQ(heard[0], 0x22);
    EXPECT_EQ(heard[1], 0x33);
    EXPECT_EQ(heard[2], 0x44);
    EXPECT_EQ(heard[3], 0) << "dry: the shifted-out word";
    EXPECT_EQ(heard[4], 0);
}

// At full volume one FIFO gives 127 * 4 * 24 * 2 = 24384, so two add up to 48768, beyond 16 bits.
// The negative limit is -32767, not -32768.
TEST(AudioOutput, FullScaleFifosClamp) {
    struct Case {
        uint32_t word;
        int16_t expected;
    };
    for (const Case& k : {Case{0x7F7F7F7F, 32767}, Case{0x80808080, -32767}}) {
        Chip c;
        c.write_all({{0x84, 0x80, 1}, {0x82, 0x330C, 2}, {0xA0, k.word, 4}, {0xA4, k.word, 4}});
        c.chip->timer_overflow(0);
        c.chip->tick(1024);
        c.drain();
        ASSERT_EQ(c.out.size(), 2u);
        EXPECT_EQ(c.out[1], k.expected);
    }
}

// An overflow in the middle of an event sets the level from the slot it falls in.
TEST(AudioOutput, FifoLevelStartsAtTheSlotOfTheOverflow) {
    Chip c;
    c.write_all({{0x84, 0x80, 1}, {0x88, 0xC200, 2}, {0x82, 0x0300, 2}, {0xA0, 0x00000010, 4}});
    // At 64 cycles per sample, 330 cycles lie within slot 5, so samples 0 to 4 keep the old level.
    c.chip->tick(64 * 5 + 10);
    c.chip->timer_overflow(0);
    c.chip->tick(1024 - (64 * 5 + 10));
    c.drain();
    ASSERT_EQ(c.out.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c.out[i], i < 5 ? 0 : 16 * 2 * 24 * 2) << i;
}

// Timer 0 clocks FIFO A once per output sample; DMA 1 refills it from a ramp in EWRAM whenever
// fewer than four words are queued. Every ramp byte must come out once, in order.
TEST(AudioOutput, DmaRefillsKeepTheFifoFedAtTimerOverflows) {
    auto bus = std::make_unique<gba::GbaBus>();
    gba::GbaIo& io = bus->io;
    io.bus = bus.get();
    // A step of 7 visits all 256 byte values before repeating, so a lost or doubled byte shifts
    // every later sample away from its expected value.
    for (uint32_t i = 0; i < 0x4000; ++i) bus->ewram[i] = static_cast<uint8_t>(i * 7 + 3);
    const auto io_write = [&](uint32_t offset, uint32_t value, int width) {
        if (width == 2) bus->write16(0x04000000 + offset, static_cast<uint16_t>(value));
        if (width == 4) bus->write32(0x04000000 + offset, value);
    };
    GbaAudio& a = bus->audio;
    a.tick(0);
    io_write(0x084, 0x80, 2);
    io_write(0x082, 0x0B04, 2);  // FIFO A full volume, both sides, timer 0, queue reset
    io_write(0x0BC, 0x02000000, 4);
    io_write(0x0C0, 0x040000A0, 4);
    // Source and destination go in first, because a DMA channel latches them when its enable bit
    // is set.
    io_write(0x0C4, 0xB6400000, 4);  // DMA 1: enable, special timing, 32-bit, repeat, dest fixed
    io_write(0x100, 0x0000FE00, 4);  // timer 0: reload -512, counting every cycle
    io_write(0x102, 0x0080, 2);
    std::vector<int16_t> out;
    int16_t buffer[2048];
    for (uint64_t done = 0; done < 512 * 6000;) {
        // Stops at the nearer of the two events, so no timer overflow is passed in the middle of a
        // step.
        const uint32_t step = std::min(a.cycles_until_next_sample(), io.cycles_until_next_timer_event());
        // The chip goes first: an overflow raised by the timers at the end of the step then meets
        // a chip that has reached the same cycle.
        a.tick(step);
        io.tick_timers(step);
        done += step;
        size_t n;
        while ((n = a.drain_samples(buffer, 2048)) > 0) out.insert(out.end(), buffer, buffer + n);
    }
    ASSERT_GT(out.size(), 5900u);
    size_t first = 0;
    while (first < out.size() && out[first] != static_cast<int8_t>(3) * 4 * 24 * 2) ++first;
    ASSERT_LT(first, 8u) << "the first ramp byte is heard at once";
    for (size_t k = 0; first + k < out.size(); ++k) {
        // The ramp is read as signed bytes: at k = 18 the value 129 becomes -127, so -24384 is
        // expected.
        ASSERT_EQ(out[first + k], static_cast<int8_t>(k * 7 + 3) * 4 * 24 * 2) << "sample " << k;
    }
    EXPECT_GE(a.fifo_a.count, 3);
}

TEST(AudioOutput, FifoTraceStaysEmptyWhenSwitchedOff) {
    ASSERT_FALSE(GbaAudio::debug_fifo_trace_enabled());
    Chip c;
    c.write({0xA0, 1, 4});
    c.chip->timer_overflow(0);
    EXPECT_EQ(c.chip->debug_trace_count(), 0u);
    EXPECT_EQ(c.chip->debug_trace_entry(0).slots, 0u);
}

}  // namespace

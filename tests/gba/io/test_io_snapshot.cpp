/*
 * Checks the saved form of GbaIo: its byte layout, a full round trip, and loads from input that is
 * too short or too long. make_busy first gives the block state that differs from a fresh one, so
 * that a field lost on the way shows up. A failed load must change nothing, which is judged by
 * cosim_hash and by single fields.
 */
#include <gtest/gtest.h>

#include "base/snapshot.h"
#include "gba/io/gba_io.h"

namespace {

using gba::GbaIo;
using kelvarune::debug::SnapshotReader;
using kelvarune::debug::SnapshotWriter;

// The sum is 1169 bytes: register file, halted, io_unhandled, two 32-byte blocks, then three
// 8-byte and three 16-byte blocks. A field added to serialize changes it.
constexpr size_t kPayloadSize = 1024 + 1 + 8 + 32 + 32 + 8 * 3 + 16 * 3;

void make_busy(GbaIo& io) {
    for (uint32_t i = 0; i < 0x60; ++i) io.write8(i, static_cast<uint8_t>(i * 3 + 1));
    io.write32(0x100, 0x00C1FF00);
    io.write32(0x108, 0x00841234);
    // 3000 cycles at prescaler 64 are 46 counts with 56 cycles left over, so timer 0 is saved
    // mid-count at 0xFF2E, before any overflow.
    io.tick_timers(3000);
    io.write32(0xB0, 0x02000000);
    io.write32(0xB4, 0x03000000);
    io.write32(0xB8, 0xA0000010);  // HBlank, enabled: sets the internal addresses
    io.write16(0x200, 0x3FFF);
    io.request_irq(0x0041);
    io.write8(0x301, 0);
    io.dma_runs[2] = 5;
    io.dma_units[3] = 0x123456789ull;
    io.io_unhandled = 17;
}

TEST(IoSnapshot, PayloadLayout) {
    GbaIo io;
    make_busy(io);
    SnapshotWriter w;
    io.serialize(w);
    ASSERT_EQ(w.data.size(), kPayloadSize);
    EXPECT_EQ(w.data[0x202], 0x41) << "register file first";
    EXPECT_EQ(w.data[1024], 1) << "then halted";
    EXPECT_EQ(w.data[1025], 17) << "then io_unhandled";
    const size_t reload = 1024 + 1 + 8 + 32 + 32;
    EXPECT_EQ(w.data[reload], 0x00);
    EXPECT_EQ(w.data[reload + 1], 0xFF);
    const size_t dest = kPayloadSize - 16;
    EXPECT_EQ(w.data[dest + 3], 0x03) << "dma_dest[0] last, little-endian";
}

TEST(IoSnapshot, RoundTripRestoresEverySavedField) {
    GbaIo io;
    make_busy(io);
    SnapshotWriter w;
    io.serialize(w);

    GbaIo copy;
    copy.set_keyinput(0x3F0);
    copy.dma_cycles = 99;
    SnapshotReader r(w.data.data(), w.data.size());
    ASSERT_TRUE(copy.deserialize(r));
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(copy.cosim_hash(), io.cosim_hash());
    EXPECT_TRUE(copy.halted);
    EXPECT_EQ(copy.io_unhandled, 17u);
    EXPECT_EQ(copy.dma_runs[2], 5u);
    EXPECT_EQ(copy.dma_units[3], 0x123456789ull);
    EXPECT_EQ(copy.host_keys, 0x3F0) << "key masks keep their live values";
    EXPECT_EQ(copy.dma_cycles, 99u) << "not part of the payload";
    // A second save must give the same bytes, which also covers saved fields not compared above.
    SnapshotWriter again;
    copy.serialize(again);
    EXPECT_EQ(again.data, w.data);
}

TEST(IoSnapshot, TruncatedPayloadLeavesTheBlockUntouched) {
    GbaIo source;
    make_busy(source);
    SnapshotWriter w;
    source.serialize(w);
    // The cuts fall before the first byte, inside the register file, right after it, inside
    // io_unhandled, and one byte short of the end.
    for (size_t keep : {size_t{0}, size_t{100}, size_t{1024}, size_t{1030}, kPayloadSize - 1}) {
        GbaIo live;
        live.write32(0x104, 0x00800042);
        live.tick_timers(7);
        const uint64_t before = live.cosim_hash();
        SnapshotReader r(w.data.data(), keep);
        EXPECT_FALSE(live.deserialize(r)) << keep;
        EXPECT_FALSE(r.ok) << keep;
        EXPECT_EQ(live.cosim_hash(), before) << keep;
        EXPECT_EQ(live.timer_counter[1], 0x0049) << keep;
        EXPECT_EQ(live.io_unhandled, 0u) << keep;
    }
}

TEST(IoSnapshot, ExtraBytesAreIgnored) {
    GbaIo source;
    make_busy(source);
    SnapshotWriter w;
    source.serialize(w);
    w.u32(0xDEADBEEF);
    GbaIo copy;
    SnapshotReader r(w.data.data(), w.data.size());
    EXPECT_TRUE(copy.deserialize(r));
    EXPECT_EQ(copy.cosim_hash(), source.cosim_hash());
}

}  // namespace

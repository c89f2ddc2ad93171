/*
 * Checks the byte writer and reader against hand-written bytes and against each other. Integers go
 * out low byte first with no padding, and must be read back in the order and widths they were
 * written. A read past the end gives zero for what is missing and clears ok for good, so a caller
 * can read a run of fields and test ok once afterwards.
 */
#include "base/snapshot.h"

#include <gtest/gtest.h>

using kelvarune::debug::SnapshotReader;
using kelvarune::debug::SnapshotWriter;

TEST(SnapshotWriter, LittleEndianLayout) {
    SnapshotWriter w;
    w.u32(1);
    w.u64(258);
    w.u16(513);
    w.bytes(nullptr, 0);
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 1, 2};
    EXPECT_EQ(w.data, expected);
}

TEST(SnapshotReader, RoundTripsEveryWidth) {
    SnapshotWriter w;
    w.u8(0xAB);
    w.u16(0xBEEF);
    w.u32(0xDEADBEEF);
    w.u64(0x0123456789ABCDEFull);
    const uint8_t raw[3] = {7, 8, 9};
    w.bytes(raw, 3);
    SnapshotReader r(w.data.data(), w.data.size());
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.u16(), 0xBEEF);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_EQ(r.u64(), 0x0123456789ABCDEFull);
    uint8_t back[3] = {};
    r.bytes(back, 3);
    EXPECT_EQ(back[2], 9);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.at_end());
}

TEST(SnapshotReader, PartialWideReadKeepsPresentBytes) {
    const uint8_t raw[3] = {1, 2, 3};
    SnapshotReader r(raw, 3);
    // The three present bytes give 1 | 2 << 8 | 3 << 16, the missing top byte counts as zero, and
    // the input is used up.
    EXPECT_EQ(r.u32(), 0x030201u);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.at_end());
}

TEST(SnapshotReader, FailedBytesConsumeNothing) {
    const uint8_t raw[5] = {1, 2, 3, 4, 5};
    SnapshotReader r(raw, 5);
    uint8_t dst[8];
    // Starts from 0xFF so that the zeros below must come from the failed call.
    std::fill(std::begin(dst), std::end(dst), 0xFF);
    r.bytes(dst, 8);
    for (uint8_t b : dst) EXPECT_EQ(b, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.u32(), 0x04030201u);
    EXPECT_FALSE(r.ok) << "ok never comes back";
}

TEST(SnapshotReader, EmptyReaderReadsZero) {
    SnapshotReader r;
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.u8(), 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.u64(), 0u);
    EXPECT_TRUE(r.at_end());
}

TEST(SnapshotReader, BoolIsNonZeroByte) {
    const uint8_t raw[2] = {2, 0};
    SnapshotReader r(raw, 2);
    EXPECT_TRUE(r.boolean());
    EXPECT_FALSE(r.boolean());
    EXPECT_TRUE(r.ok);
}

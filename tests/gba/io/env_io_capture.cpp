// Runs with KELVARUNE_MMIO_CAP=1.
#include <gtest/gtest.h>

#include <vector>

#include "gba/io/gba_io.h"
#include "gba/io/gba_io_capture.h"
#include "gba/io/gba_serial_device.h"

namespace {

using gba::GbaIo;
using gba::MmioCapEntry;

// Guest time and R15 as the test sets them.
class SetClock final : public gba::IoCaptureClock {
public:
    uint64_t cycles() const override { return cycles_now; }
    uint32_t pc() const override { return pc_now; }

    uint64_t cycles_now = 0;
    uint32_t pc_now = 0;
};

// The buffer starts at max entries and shrinks to the number returned. actual receives the index
// of the first entry, which is later than start when older ones have been overwritten.
std::vector<MmioCapEntry> query(uint64_t start, uint64_t max, uint64_t& actual) {
    std::vector<MmioCapEntry> out(max);
    out.resize(gba::gba_mmio_cap_query(start, max, out.data(), actual));
    return out;
}

TEST(IoCapture, RecordsEachWriteOnceWithItsContext) {
    ASSERT_TRUE(gba::gba_mmio_cap_enabled());
    // The capture ring belongs to the process, not to one GbaIo, so tests count from the total
    // they find instead of from 0.
    const uint64_t base = gba::gba_mmio_cap_total();
    GbaIo io;
    SetClock clock;
    gba::set_io_capture_clock(&clock);
    clock.cycles_now = 1234;
    clock.pc_now = 0x08000100;
    io.write32(0x100, 0x00C0FFF0);
    clock.cycles_now = 1240;
    io.write8(0x410, 0xFF);
    io.write16(0x202, 0x0001);
    io.write16(0x500, 1);  // beyond the file: warned, not captured
    io.write16(0x060, 0x0008);
    // The capture holds a pointer to the local clock, so it is removed before the clock goes out
    // of scope.
    gba::set_io_capture_clock(nullptr);
    EXPECT_EQ(gba::gba_mmio_cap_total(), base + 4);
    uint64_t actual = 99;
    const auto e = query(base, 10, actual);
    EXPECT_EQ(actual, base);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].cycles, 1234u);
    EXPECT_EQ(e[0].address, 0x04000100u);
    EXPECT_EQ(e[0].value, 0x00C0FFF0u);
    EXPECT_EQ(e[0].size, 4u);
    EXPECT_EQ(e[0].pc, 0x08000100u);
    EXPECT_EQ(e[1].address, 0x04000410u);
    EXPECT_EQ(e[1].size, 1u);
    EXPECT_EQ(e[1].cycles, 1240u);
    EXPECT_EQ(e[2].address, 0x04000202u);
    EXPECT_EQ(e[3].address, 0x04000060u);
}

TEST(IoCapture, InlineStoresAreCapturedAsTheGeneralOnes) {
    const uint64_t base = gba::gba_mmio_cap_total();
    GbaIo io;
    // A true result means the inline path took the store itself; without that the test would not
    // show that this path captures.
    ASSERT_TRUE(io.write_common<1>(0x301, 0));
    ASSERT_TRUE(io.write_common<4>(0x020, 0x01000100));
    uint64_t actual = 0;
    const auto e = query(base, 10, actual);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].address, 0x04000301u);
    EXPECT_EQ(e[0].size, 1u);
    EXPECT_EQ(e[1].address, 0x04000020u);
    EXPECT_EQ(e[1].value, 0x01000100u);
    EXPECT_EQ(e[1].size, 4u);
}

TEST(IoCapture, WithNoClockWritesCarryNoTimeOrPc) {
    GbaIo io;
    io.write16(0x204, 0x4317);
    uint64_t actual = 0;
    const auto e = query(gba::gba_mmio_cap_total() - 1, 1, actual);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].address, 0x04000204u);
    EXPECT_EQ(e[0].cycles, 0u);
    EXPECT_EQ(e[0].pc, 0u);
}

class SilentLink : public gba::GbaSerialDevice {
public:
    uint16_t read_register(uint32_t) override { return 0; }
    void write_register(uint32_t, uint16_t, uint16_t) override {}
    void tick(uint32_t) override {}
    // The largest value, so the device does not ask for an early event.
    uint32_t cycles_until_next_event() override { return 0xFFFFFFFF; }
};

TEST(IoCapture, SerialDeviceWritesAreNotCaptured) {
    const uint64_t base = gba::gba_mmio_cap_total();
    GbaIo io;
    SilentLink link;
    io.set_serial_device(&link);
    io.write16(0x128, 0x0081);
    io.write32(0x120, 1);
    io.write8(0x134, 1);
    EXPECT_EQ(gba::gba_mmio_cap_total(), base);
    // With the device detached, the same write to 0x128 reaches the I/O block's own register and
    // is counted.
    io.set_serial_device(nullptr);
    io.write16(0x128, 0x0081);
    EXPECT_EQ(gba::gba_mmio_cap_total(), base + 1);
}

TEST(IoCapture, RingKeepsTheNewestEntries) {
    // Brings the process-wide total to 300,000; write k carries k's low half as its value.
    const uint64_t base = gba::gba_mmio_cap_total();
    // The ring holds 300000 - 37856 = 262144 entries. Starting below 37856 means this loop wrote
    // each entry that is left, so entry k is known to carry k's low half.
    ASSERT_LT(base, 37856u);
    GbaIo io;
    for (uint64_t k = base; k < 300000; ++k) io.write16(0x050, static_cast<uint16_t>(k));
    EXPECT_EQ(gba::gba_mmio_cap_total(), 300000u);
    EXPECT_EQ(gba::gba_mmio_cap_oldest(), 37856u);
    uint64_t actual = 0;
    // Entry 0 has been overwritten, so the query moves its start to the oldest one kept and
    // reports that in actual.
    auto e = query(0, 3, actual);
    EXPECT_EQ(actual, 37856u);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].value, 37856u & 0xFFFF);
    EXPECT_EQ(e[2].value, 37858u & 0xFFFF);
    // Only entries 299998 and 299999 remain from here, so asking for 10 gives 2. The last value is
    // 299999 - 4 * 65536 = 37855.
    e = query(299998, 10, actual);
    EXPECT_EQ(actual, 299998u);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].value, 299999u & 0xFFFF);
    EXPECT_TRUE(query(300000, 10, actual).empty());
    EXPECT_EQ(actual, 300000u);
}

TEST(IoCapture, QueryRejectsEmptyRequests) {
    uint64_t actual = 5;
    MmioCapEntry buffer[10];
    // Runs only if nothing has been captured in this process yet, as when this test runs alone;
    // after the other tests it is skipped.
    if (gba::gba_mmio_cap_total() == 0) {
        EXPECT_EQ(gba::gba_mmio_cap_query(5, 10, buffer, actual), 0u) << "ring never allocated";
        EXPECT_EQ(actual, 5u);
    }
    GbaIo io;
    io.write8(0x000, 1);
    const uint64_t newest = gba::gba_mmio_cap_total() - 1;
    // A count of 0 returns no entries but still sets actual, which held another value unless
    // newest happens to be 5. A null buffer also gives 0.
    EXPECT_EQ(gba::gba_mmio_cap_query(newest, 0, buffer, actual), 0u);
    EXPECT_EQ(actual, newest);
    EXPECT_EQ(gba::gba_mmio_cap_query(newest, 1, nullptr, actual), 0u);
    EXPECT_EQ(gba::gba_mmio_cap_query(newest, 10, buffer, actual), 1u);
    EXPECT_EQ(buffer[0].address, 0x04000000u);
}

}  // namespace

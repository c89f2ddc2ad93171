/*
 * Checks the serial port of GbaIo in its two modes: the built-in transfer, and an attached device
 * that takes over the serial registers. A write to 0x128 starts the built-in transfer, tick_sio
 * uses up sio_remaining, and the end clears the start bit and may raise interrupt flag 0x0080.
 * FakeLink records what the block forwards to it. Block and device point at each other through
 * serial and owner, so the later tests attach, replace and destroy either side and look for stale
 * pointers.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "gba/io/gba_io.h"
#include "gba/io/gba_serial_device.h"

namespace {

using gba::GbaIo;

TEST(IoSerial, InternalClockTransferCompletesAfterItsTime) {
    struct Case {
        uint16_t siocnt;
        uint32_t cycles;
    };
    // The length is bits times cycles per bit: bit 12 picks 32 bits over 8, and bit 1 picks 8
    // cycles per bit over 64. So 0x5083 takes 32 * 8 = 256 cycles.
    const Case cases[] = {{0x4081, 512}, {0x4083, 64}, {0x5081, 2048}, {0x5083, 256}};
    for (const Case& c : cases) {
        GbaIo io;
        io.write16(0x128, c.siocnt);
        EXPECT_EQ(io.cycles_until_next_sio_event(), c.cycles);
        io.tick_sio(c.cycles - 1);
        EXPECT_TRUE(io.sio_active) << std::hex << c.siocnt;
        EXPECT_EQ(io.cycles_until_next_sio_event(), 1u);
        EXPECT_EQ(io.if_reg(), 0);
        io.tick_sio(1);
        EXPECT_FALSE(io.sio_active);
        EXPECT_EQ(io.read32(0x120), 0xFFFFFFFFu) << "nobody answered";
        EXPECT_EQ(io.read16(0x128), c.siocnt & ~0x80);
        EXPECT_EQ(io.if_reg(), 0x0080);
        EXPECT_EQ(io.cycles_until_next_sio_event(), 0xFFFFFFFFu);
    }
}

TEST(IoSerial, TransferWithoutInterruptEnableRaisesNothing) {
    GbaIo io;
    // Bit 14 is clear, so the end of the 512-cycle transfer clears bit 7 but leaves the interrupt
    // flags alone.
    io.write16(0x128, 0x0081);
    io.tick_sio(10000);
    EXPECT_EQ(io.read16(0x128), 0x0001);
    EXPECT_EQ(io.if_reg(), 0);
}

TEST(IoSerial, ExternalClockNeverCompletes) {
    GbaIo io;
    // With bit 0 clear the clock comes from the other side, so bit 7 stays set and no countdown
    // runs.
    io.write16(0x128, 0x4080);
    EXPECT_FALSE(io.sio_active);
    io.tick_sio(1000000);
    EXPECT_EQ(io.read16(0x128), 0x4080);
    EXPECT_EQ(io.if_reg(), 0);
}

TEST(IoSerial, StartWhileRunningDoesNotRestart) {
    GbaIo io;
    io.write16(0x128, 0x0081);
    io.tick_sio(500);
    // 512 - 500 leaves 12 cycles; a restart at the faster rate would show 64.
    io.write16(0x128, 0x0083);
    EXPECT_EQ(io.sio_remaining, 12u);
    io.write8(0x128, 0x81);  // byte writes are storage only
    EXPECT_EQ(io.sio_remaining, 12u);
}

class FakeLink : public gba::GbaSerialDevice {
public:
    uint16_t read_register(uint32_t offset) override {
        reads.push_back(offset);
        // The reply carries the offset, so a test can tell which halfword was asked for: 0x12A
        // gives 0xA52A.
        return static_cast<uint16_t>(0xA500 | offset);
    }
    void write_register(uint32_t offset, uint16_t value, uint16_t mask) override {
        writes.push_back({offset, value, mask});
    }
    void tick(uint32_t cycles) override { ticked += cycles; }
    uint32_t cycles_until_next_event() override { return 77; }
    void connection_changed() override { ++changes; }

    struct Write {
        uint32_t offset;
        uint16_t value;
        uint16_t mask;
        bool operator==(const Write& o) const { return offset == o.offset && value == o.value && mask == o.mask; }
    };
    std::vector<uint32_t> reads;
    std::vector<Write> writes;
    uint64_t ticked = 0;
    int changes = 0;
};

TEST(IoSerial, AttachedDeviceOwnsTheSerialRegisters) {
    GbaIo io;
    FakeLink link;
    io.write16(0x128, 0x0081);
    io.set_serial_device(&link);
    EXPECT_EQ(link.owner, &io);
    EXPECT_EQ(link.changes, 1);
    EXPECT_FALSE(io.sio_active) << "attaching drops the built-in transfer";

    EXPECT_EQ(io.read16(0x12A), 0xA52A);
    EXPECT_EQ(io.read8(0x135), 0xA5);
    EXPECT_EQ(io.read32(0x120), 0xA522A520u);
    // A byte write reaches the device as its aligned halfword with a mask: 0x12 at 0x129 becomes
    // 0x1200 under 0xFF00. A word write is split, low half first.
    io.write8(0x129, 0x12);
    io.write16(0x134, 0x8000);
    io.write32(0x120, 0x11112222);
    const std::vector<FakeLink::Write> expected = {
        {0x128, 0x1200, 0xFF00}, {0x134, 0x8000, 0xFFFF}, {0x120, 0x2222, 0xFFFF}, {0x122, 0x1111, 0xFFFF}};
    EXPECT_EQ(link.writes, expected);
    io.write16(0x12C, 0x5555);
    EXPECT_EQ(io.read16(0x12C), 0x5555) << "0x12C is not a serial register";

    io.tick_sio(40);
    EXPECT_EQ(link.ticked, 40u);
    EXPECT_EQ(io.cycles_until_next_sio_event(), 77u);
    link.request_irq();
    EXPECT_EQ(io.if_reg(), 0x0080);

    io.set_serial_device(nullptr);
    EXPECT_EQ(link.owner, nullptr);
    EXPECT_EQ(link.changes, 2);
    EXPECT_EQ(io.read16(0x12A), 0) << "back to plain storage";
}

TEST(IoSerial, DeviceBelongsToOneBlock) {
    GbaIo a;
    GbaIo b;
    FakeLink link;
    a.set_serial_device(&link);
    a.set_serial_device(&link);
    EXPECT_EQ(link.changes, 1) << "attaching the current device again does nothing";
    try {
        b.set_serial_device(&link);
        FAIL() << "expected an exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "serial device already belongs to a GBA");
    }
    EXPECT_EQ(b.serial, nullptr);
    FakeLink other;
    a.set_serial_device(&other);
    EXPECT_EQ(link.owner, nullptr) << "the old device was detached";
    EXPECT_EQ(other.owner, &a);
}

TEST(IoSerial, DestructionDetachesBothWays) {
    FakeLink link;
    {
        GbaIo io;
        io.set_serial_device(&link);
    }
    EXPECT_EQ(link.owner, nullptr);
    // Here the device dies first and must clear io.serial, after which a write to 0x128 starts the
    // built-in transfer again.
    GbaIo io;
    {
        FakeLink temporary;
        io.set_serial_device(&temporary);
    }
    EXPECT_EQ(io.serial, nullptr);
    io.write16(0x128, 0x0081);
    EXPECT_TRUE(io.sio_active);
}

}  // namespace

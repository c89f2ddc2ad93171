// The I/O block inside the console bus: DMA through the real routing and wait states.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gba/bus/gba_bus.h"

namespace {

// Owns a bus and the ROM image it reads. The bus keeps a raw pointer into rom, so the vector must
// not be resized, and io is a reference into *bus, so bus must stay declared first.
struct Console {
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x10000);
    gba::GbaIo& io = bus->io;
    Console() {
        for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 13 + 5);
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->matrix.configure(rom.data(), rom.size());
        io.bus = bus.get();
    }
    // The registers are written through the console bus. control_count carries the count in its
    // lower half and the control bits in its upper half, so an immediate transfer has finished
    // when the last write returns.
    void dma(int ch, uint32_t source, uint32_t dest, uint32_t control_count) {
        const uint32_t base = 0xB0 + 12 * ch;
        bus->write32(0x04000000 + base, source);
        bus->write32(0x04000000 + base + 4, dest);
        bus->write32(0x04000000 + base + 8, control_count);
    }
};

TEST(IoOnBus, CostUsesTheBusWaitStates) {
    Console c;
    c.dma(3, 0x08000000, 0x02000000, 0x80000008);
    EXPECT_EQ(c.io.dma_cycles, 52u) << "2 + 5 + 3 + 7 x (3 + 3) at power-on waits";
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(c.bus->ewram[i], c.rom[i]) << i;
    EXPECT_EQ(c.bus->ewram[16], 0);
    // A word costs two halfword accesses here. From ROM that is 5 + 3 for the first and 3 + 3 for
    // the next; EWRAM takes 3 + 3 each time.
    EXPECT_EQ(c.io.dma_transfer_cost(0x08000000, 0x02000000, true, 2), 2u + 8 + 6 + 6 + 6);
}

TEST(IoOnBus, DmaFollowsTheBusRoutingRules) {
    Console c;
    // Only the first word fits, in the last four bytes of VRAM; the other three go to 0x06018000
    // and up, where the stores must be dropped.
    c.dma(3, 0x08000000, 0x06017FFC, 0x84000004);  // words across the end of VRAM
    EXPECT_EQ(c.bus->vram[0x17FFC], c.rom[0]);
    EXPECT_EQ(c.bus->vram[0x17FFF], c.rom[3]);
    EXPECT_EQ(c.bus->read32(0x06018000), 0u) << "the upper 32 KiB of the window stay unwritable";
}

// Every memory the CPU reads is a DMA source too: OAM, palette and VRAM copy like work RAM.
TEST(IoOnBus, DmaCopiesFromVideoMemories) {
    struct Case {
        const char* what;
        int channel;
        uint32_t source;
        uint32_t dest;
        uint32_t control_count;
    };
    // Each row moves 16 bytes, as four words (0x84000004) or eight halfwords (0x80000008), so one
    // check serves them all.
    const Case cases[] = {
        {"oam to vram, words", 3, 0x07000000, 0x06000000, 0x84000004},
        {"oam to vram, halfwords", 3, 0x07000000, 0x06000000, 0x80000008},
        {"oam to vram, channel 0", 0, 0x07000000, 0x06000000, 0x84000004},
        {"oam mirror to vram", 1, 0x07000400, 0x06000000, 0x84000004},
        {"oam to ewram", 2, 0x07000100, 0x02000000, 0x84000004},
        {"palette to oam", 3, 0x05000000, 0x07000200, 0x84000004},
        {"vram to iwram", 3, 0x06010000, 0x03000000, 0x84000004},
    };
    for (const Case& k : cases) {
        Console c;
        for (uint32_t i = 0; i < 16; ++i) c.bus->write8(k.source + i, static_cast<uint8_t>(0xA0 + i));
        c.dma(k.channel, k.source, k.dest, k.control_count);
        for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(c.bus->read8(k.dest + i), 0xA0 + i) << k.what << " byte " << i;
    }
}

TEST(IoOnBus, DmaCanProgramAnotherChannel) {
    Console c;
    // An EWRAM table of three words that channel 0 copies into channel 3's SAD, DAD and CNT.
    const uint32_t table[] = {0x08000010, 0x03000000, 0x80000002};
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b) c.bus->ewram[4 * i + b] = static_cast<uint8_t>(table[i] >> (8 * b));
    // The third word lands on 0x040000DC and enables channel 3 from inside channel 0's transfer.
    // SAD and DAD have to come before it in the table, or channel 3 would start with old
    // addresses.
    c.dma(0, 0x02000000, 0x040000D4, 0x84000003);
    EXPECT_EQ(c.io.dma_runs[3], 1u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(c.bus->iwram[i], c.rom[0x10 + i]) << i;
}

TEST(IoOnBus, EepromSizeFollowsTheGamesRequests) {
    Console c;
    c.bus->save.configure_eeprom(8192);
    testing::internal::CaptureStderr();
    // One halfword carries one bit of the request, so the count is the request length: 9 means the
    // 512-byte part and 17 the 8192-byte one.
    c.dma(3, 0x02000000, 0x0D000000, 0x80000009);
    // Same length again: the size is already settled, so no second message.
    c.dma(3, 0x02000000, 0x0D000000, 0x80000009);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[kelvarune:save] EEPROM part taken from the game's requests: 4 Kbit (9-bit request, 512 bytes)\n");
    EXPECT_EQ(c.bus->save.eeprom_size, 512u);

    testing::internal::CaptureStderr();
    // A longer request switches the part back, so the size can change more than once in a session.
    c.dma(3, 0x02000000, 0x0D000000, 0x80000011);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[kelvarune:save] EEPROM part taken from the game's requests: 64 Kbit (17-bit request, 8192 bytes)\n");

    testing::internal::CaptureStderr();
    c.dma(2, 0x02000000, 0x0D000000, 0x80000009);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "only channel 3 is watched";
}

TEST(IoOnBus, TimerDrivenFifoRefillReachesTheSoundChip) {
    Console c;
    for (uint32_t i = 0; i < 32; ++i) c.bus->iwram[i] = static_cast<uint8_t>(0xA0 + i);
    c.bus->write16(0x04000082, 0x0B00);  // FIFO A on timer 0, reset
    // Special timing, so the enable itself moves nothing; channel 1 waits for the FIFO to ask for
    // data.
    c.dma(1, 0x03000000, 0x040000A0, 0xF6400000);
    // The counter starts at 0xFFFF with the timer enabled, so a single cycle overflows it. Its
    // interrupt bit is clear, so the request seen below is channel 1's alone.
    c.bus->write32(0x04000100, 0x0080FFFF);
    c.io.tick_timers(1);
    // The empty FIFO asks once and gets one refill of four words, the first built from bytes 0xA0
    // to 0xA3.
    EXPECT_EQ(c.bus->audio.fifo_a.count, 4);
    EXPECT_EQ(c.bus->audio.fifo_a.words[0], 0xA3A2A1A0u);
    EXPECT_EQ(c.io.if_reg(), 0x0200);
    EXPECT_EQ(c.io.dma_cycles, 2u + 1 + 1 + 3 * (1 + 1)) << "IWRAM and I/O cost 1 per word";
}

}  // namespace

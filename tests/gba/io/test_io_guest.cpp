// The io_block guest program, interpreted on the console bus with its I/O block, timers,
// serial port and LCD timing advanced by the cycles of every instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../../guest/io_block/io_block.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"
#include "support/machine/interp_harness.h"
#include "support/files/paths.h"

namespace {

// The device side of the core's tick, reduced to what the program observes: every device
// advances in steps that end at the next event, PPU events start timed DMA, and cycles that
// DMA took are run through the devices as well.
struct Devices {
    gba::GbaBus& bus;
    gba::GbaPpu& ppu;

    void advance(uint32_t cycles) {
        while (cycles > 0) {
            uint32_t step = std::min({cycles, bus.io.cycles_until_next_timer_event(),
                                      bus.io.cycles_until_next_sio_event(), ppu.cycles_until_next_event()});
            step = std::max(step, 1u);
            bus.io.tick_timers(step);
            bus.io.tick_sio(step);
            const uint32_t events = ppu.tick(step, static_cast<uint16_t>(bus.io.dispstat() >> 8));
            if ((events & gba::kPpuHBlankStart) && ppu.line() < 160) bus.io.run_timed_dma(2);
            if (events & gba::kPpuVBlankStart) bus.io.run_timed_dma(1);
            cycles -= step;
            cycles += bus.io.dma_cycles;
            bus.io.dma_cycles = 0;
        }
    }
};

TEST(IoGuest, ProgramSeesDmaTimersAndSerialPort) {
    const std::vector<uint8_t> rom = kvtest::read_bytes(kvtest::guest("io_block"));
    ASSERT_FALSE(rom.empty());
    auto bus = std::make_unique<gba::GbaBus>();
    auto ppu = std::make_unique<gba::GbaPpu>();
    bus->rom = rom.data();
    bus->rom_size = rom.size();
    bus->matrix.configure(rom.data(), rom.size());
    bus->io.bus = bus.get();
    bus->io.ppu = ppu.get();
    Devices devices{*bus, *ppu};
    kvtest::InterpHarness cpu(*bus, [&](uint32_t cycles) { devices.advance(cycles); });
    cpu.boot_cartridge();
    const kvtest::RunResult run = cpu.run(5'000'000);
    ASSERT_EQ(run.stop, kvtest::RunResult::Stop::PcLoop) << cpu.recent_trace();
    auto word = [&](uint32_t offset) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t{bus->ewram[offset + i]} << (8 * i);
        return v;
    };
    ASSERT_EQ(word(0x3FFFC), 0x600Du) << "exit code";
    auto result = [&](int slot) { return word(0x3FF00 + 4 * slot); };

    EXPECT_EQ(result(R_DMA_WORDS_MISMATCH), 0u);
    EXPECT_EQ(result(R_DMA_DOWN_MISMATCH), 0u);
    EXPECT_EQ(result(R_DMA_FILL_MISMATCH), 0u);
    EXPECT_EQ(result(R_DMA_IF), 0x0800u);
    EXPECT_EQ(result(R_DMA_CNT_H_AFTER), 0x4500u);
    EXPECT_EQ(result(R_DMA_VBLANK_BEFORE), 0u);
    EXPECT_EQ(result(R_DMA_VBLANK_AFTER), 0x5EB1A4C0u);
    EXPECT_GT(result(R_TIMER_POLLS), 1u);
    EXPECT_LT(result(R_TIMER_POLLS), 256u) << "256 cycles give at most one poll per cycle";
    EXPECT_EQ(result(R_TIMER_MONOTONIC), 1u);
    EXPECT_EQ(result(R_TIMER_IF), 0x0008u);
    EXPECT_EQ(result(R_TIMER_IF_CLEARED), 0u);
    EXPECT_GE(result(R_CASCADE_COUNT), 3u);
    EXPECT_LE(result(R_CASCADE_COUNT), 5u) << "timer 3 moves once per 16 cycles, a poll takes fewer";
    EXPECT_EQ(result(R_CASCADE_STOPPED), 1u);
    EXPECT_EQ(result(R_CASCADE_IF), 0u);
    EXPECT_EQ(result(R_SIO_CNT), 0x4001u);
    EXPECT_EQ(result(R_SIO_DATA), 0xFFFFFFFFu);
    EXPECT_EQ(result(R_SIO_IF), 0x0080u);
    EXPECT_EQ(bus->io.dma_runs[0], 1u);
    EXPECT_EQ(bus->io.dma_runs[3], 3u);
}

}  // namespace

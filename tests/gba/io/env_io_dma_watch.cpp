// Runs with KELVARUNE_DMA_WATCH_ADDR=0x03000004.
#include <gtest/gtest.h>

#include <string>

#include "gba/io/gba_io.h"
#include "io_test_bus.h"

namespace {

TEST(IoDmaWatch, ReportsStoresToTheWatchedAddress) {
    gba::GbaIo io;
    iotest::FlatBus bus(io);
    io.bus = &bus;
    // Each byte is 0x10 plus its offset, so the value in a report tells its source: the halfword
    // at 0x02000004 is 0x1514 and the word at 0x02000008 is 0x1B1A1918.
    for (uint32_t i = 0; i < 16; ++i) bus.mem[0x02000000 + i] = static_cast<uint8_t>(0x10 + i);
    io.write32(0xD4, 0x02000000);
    io.write32(0xD8, 0x03000000);
    testing::internal::CaptureStderr();
    // Four halfwords go to 0x03000000 through 0x03000006, so just the third, index 2, starts at
    // the watched address.
    io.write32(0xDC, 0x80000004);
    io.write32(0xC8, 0x02000008);
    io.write32(0xCC, 0x03000004);
    io.write32(0xD0, 0xA4000001);  // channel 2: one word at HBlank
    io.run_timed_dma(2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[dma-watch] ch=3 dad=0x03000000 (hit 0x03000004) src=0x02000004 val=0x00001514 size=2 word=2/4 "
              "cnt_h=0x8000\n"
              "[dma-watch:timed] mode=2 ch=2 dad=0x03000004 src=0x02000008 val=0x1B1A1918 size=4 word=0/1 "
              "cnt_h=0xA400\n");
}

}  // namespace

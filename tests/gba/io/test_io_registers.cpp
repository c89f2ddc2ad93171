/*
 * Checks what a guest sees in the I/O registers and what its writes set off elsewhere: pending
 * interrupts, the halt flag, the PPU's affine latches and the sound FIFO. A second group holds the
 * inline write_common and read_common against the general accessors. They may refuse an access,
 * but then must leave the block untouched, so the caller can still take the general path. A last
 * group recomputes the state hash independently and checks the text dump, including its behaviour
 * in a buffer that is too small. PPU and sound chip are optional pointers, and several cases run
 * without them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "gba/audio/gba_audio.h"
#include "gba/io/gba_io.h"
#include "gba/ppu/gba_ppu.h"

#include "../bus_test_support.h"

namespace {

using gba::GbaIo;

TEST(IoRegisters, PowerOnValues) {
    GbaIo io;
    // Key bits are 0 while pressed, so 0x3FF means none of the ten keys is down.
    EXPECT_EQ(io.read16(0x130), 0x03FF);
    EXPECT_EQ(io.read16(0x088), 0x0200);
    EXPECT_EQ(io.host_keys, 0x3FF);
    EXPECT_EQ(io.synth_keys, 0x3FF);
    EXPECT_FALSE(io.halted);
    EXPECT_EQ(io.read16(0x200), 0);
    // 0xFFFFFFFF stands for no event to come, so taking the minimum over several devices works
    // without a special case.
    EXPECT_EQ(io.cycles_until_next_timer_event(), 0xFFFFFFFFu);
    EXPECT_EQ(io.cycles_until_next_sio_event(), 0xFFFFFFFFu);
}

TEST(IoRegisters, InterruptFlagsClearByWritingOnes) {
    struct Case {
        int width;
        uint32_t offset;
        uint32_t value;
        uint16_t expect;
    };
    // The flags start as 0x0009. Writing 0x0001 leaves 0x0008, and writing 0 leaves both. A byte
    // at 0x203 reaches only the upper flags, so even 0xFF clears neither. A word at 0x200 carries
    // the flags in its upper half: 0x00010000 clears bit 0.
    const Case cases[] = {
        {2, 0x202, 0x0001, 0x0008},  {1, 0x203, 0xFF, 0x0009},   {1, 0x202, 0x08, 0x0001},
        {2, 0x202, 0xFFFF, 0x0000},  {2, 0x202, 0x0000, 0x0009}, {4, 0x200, 0x00090000, 0x0000},
        {4, 0x200, 0x00010000, 0x0008},
    };
    for (const Case& c : cases) {
        GbaIo io;
        io.request_irq(0x0009);
        bustest::write_sized(io, c.offset, static_cast<unsigned>(c.width), c.value);
        EXPECT_EQ(io.if_reg(), c.expect) << "width " << c.width << " offset " << std::hex << c.offset;
    }
}

TEST(IoRegisters, InterruptDeliveryNeedsEnableAndMaster) {
    GbaIo io;
    io.request_irq(0x0004);
    EXPECT_FALSE(io.irq_pending());
    io.write16(0x200, 0x0004);
    EXPECT_FALSE(io.irq_pending()) << "IME clear";
    io.write16(0x208, 0x0002);
    EXPECT_FALSE(io.irq_pending()) << "only IME bit 0 counts";
    io.write16(0x208, 0x0001);
    EXPECT_TRUE(io.irq_pending());
    EXPECT_TRUE(io.ime());
    // The request for bit 2 stays in IF while IE masks it; only delivery stops.
    io.write16(0x200, 0x0001);
    EXPECT_FALSE(io.irq_pending()) << "IE no longer covers the request";
    io.request_irq(0x0001);
    EXPECT_TRUE(io.irq_pending());
    // Acknowledging bit 0 must not lose the older request, so IF ends as 0x0004.
    io.write16(0x202, 0x0001);
    EXPECT_FALSE(io.irq_pending());
    EXPECT_EQ(io.if_reg(), 0x0004);
}

TEST(IoRegisters, HaltcntByteWriteHalts) {
    GbaIo io;
    io.write16(0x300, 0x0001);
    EXPECT_FALSE(io.halted) << "a halfword write to POSTFLG/HALTCNT is a plain store";
    io.write8(0x300, 0xFF);
    // All eight bits were written, and bits 1-7 are dropped.
    EXPECT_EQ(io.read8(0x300), 1) << "POSTFLG keeps bit 0 only";
    io.write8(0x301, 0x00);
    EXPECT_TRUE(io.halted);
    // The core wakes the CPU by clearing the flag when an enabled interrupt arrives.
    io.halted = false;
    io.write16(0x200, 0x0001);
    io.write16(0x208, 1);
    io.request_irq(1);
    EXPECT_TRUE(io.irq_pending());
    EXPECT_FALSE(io.halted);
}

TEST(IoRegisters, KeypadCombinesHostAndSynthesisedKeys) {
    GbaIo io;
    io.set_keyinput(0x3FE);
    io.set_synthesized_keyinput(0x3F7);
    // A key counts as pressed if either source holds it, which for 0-means-pressed bits is an AND:
    // 0x3FE & 0x3F7 = 0x3F6.
    EXPECT_EQ(io.read16(0x130), 0x3F6);
    io.set_keyinput(0xFFFF);
    EXPECT_EQ(io.read16(0x130), 0x3F7) << "upper bits are not keys";
    io.write16(0x130, 0x0000);
    io.write8(0x130, 0x00);
    io.write8(0x131, 0x00);
    EXPECT_EQ(io.read16(0x130), 0x3F7) << "KEYINPUT is read-only";
    io.write16(0x132, 0x4001);
    EXPECT_EQ(io.read16(0x132), 0x4001) << "KEYCNT is storage";
}

TEST(IoRegisters, DispstatKeepsStatusBitsWithoutPpu) {
    GbaIo io;
    // This sets status bits 0 and 2, which the halfword write below must preserve. That write
    // replaces bits 3-15 only: 0xFFF8 | 0x5 = 0xFFFD.
    io.write8(0x004, 0x05);  // a byte write stores the whole byte
    io.write16(0x004, 0xFFFF);
    EXPECT_EQ(io.read16(0x004), 0xFFFD);
    io.write16(0x006, 0x1234);
    EXPECT_EQ(io.read16(0x006), 0) << "VCOUNT reads 0 without a PPU and ignores writes";
}

TEST(IoRegisters, DispstatAndVcountComeFromThePpu) {
    auto ppu = std::make_unique<gba::GbaPpu>();
    GbaIo io;
    io.ppu = ppu.get();
    ppu->tick(170 * 1232 + 40, 0xFFFF);
    ASSERT_EQ(ppu->line(), 170u);
    ASSERT_EQ(ppu->dot(), 10u);
    // The upper byte is the line to compare with. As it equals the current line, the match bit
    // joins the VBlank bit, and the low byte reads 0x38 | 0x5 = 0x3D.
    io.write16(0x004, static_cast<uint16_t>(170 << 8 | 0x38));
    EXPECT_EQ(io.read16(0x004), (170 << 8) | 0x38 | 0x5);
    EXPECT_EQ(io.read8(0x004), 0x3D);
    EXPECT_EQ(io.read16(0x006), 170);
    EXPECT_EQ(io.read8(0x006), 170);
    // The live status bits are merged in on a guest read and do not appear in this accessor.
    EXPECT_EQ(io.dispstat(), (170 << 8) | 0x38) << "the core reads the stored value";
    ppu->tick(242 * 4, 0xFFFF);  // dot 252: HBlank
    EXPECT_EQ(io.read16(0x004) & 7, 0x7);
}

TEST(IoRegisters, AffineReferenceWritesReachThePpu) {
    struct Case {
        int width;
        uint32_t offset;
        uint32_t background;
        bool x;
        bool y;
    };
    // X takes 0x28-0x2B and Y 0x2C-0x2F for background 2; background 3 has the same layout from
    // 0x38. Touching one byte, even the last, marks the whole value as written. 0x30 lies just
    // past the pair and marks nothing.
    const Case cases[] = {
        {1, 0x28, 2, true, false}, {1, 0x2B, 2, true, false}, {1, 0x2C, 2, false, true},
        {2, 0x2E, 2, false, true}, {2, 0x3A, 3, true, false}, {2, 0x3C, 3, false, true},
        {4, 0x28, 2, true, false}, {4, 0x38, 3, true, false}, {2, 0x30, 2, false, false},
    };
    for (const Case& c : cases) {
        auto ppu = std::make_unique<gba::GbaPpu>();
        GbaIo io;
        io.ppu = ppu.get();
        bustest::write_sized(io, c.offset, static_cast<unsigned>(c.width), 0x11111111);
        const auto& latch = ppu->affine_latch(c.background);
        EXPECT_EQ(latch.x_written, c.x) << "offset " << std::hex << c.offset;
        EXPECT_EQ(latch.y_written, c.y) << "offset " << std::hex << c.offset;
    }
}

TEST(IoRegisters, SoundWritesReachTheChipAndFifoResetBitsReadZero) {
    gba::GbaAudio audio;
    GbaIo io;
    io.audio = &audio;
    io.write32(0x0A0, 0x11223344);
    EXPECT_EQ(audio.fifo_a.count, 1);
    EXPECT_EQ(io.read32(0x0A0), 0x11223344u) << "the register file keeps the written bytes";
    io.write16(0x082, 0xFFFF);
    // Bits 11 and 15 are the FIFO resets: they act on the chip and are not kept, so 0xFFFF reads
    // back as 0x77FF.
    EXPECT_EQ(io.read16(0x082), 0x77FF);
    EXPECT_EQ(audio.fifo_a.count, 0) << "bit 11 emptied FIFO A";
    // The word write has to apply the same mask to its upper half, 0x8800, and leave the lower
    // half alone.
    io.write32(0x080, 0x8800FFFF);
    EXPECT_EQ(io.read16(0x082), 0x0000);
    EXPECT_EQ(io.read16(0x080), 0xFFFF);
    // Puts a word into the FIFO again, so the reset by the byte write has something to empty.
    io.write32(0x0A0, 1);
    io.write8(0x083, 0xFF);
    EXPECT_EQ(io.read8(0x083), 0x77);
    EXPECT_EQ(audio.fifo_a.count, 0) << "the chip saw the reset bit of the byte write";

    GbaIo silent;
    silent.write16(0x082, 0xFFFF);
    EXPECT_EQ(silent.read16(0x082), 0x77FF) << "masked without a sound chip too";
}

TEST(IoRegisters, AccessesBeyondTheFileReadZeroAndCount) {
    GbaIo io;
    EXPECT_EQ(io.read8(0x400), 0);
    // The access starts on the last byte and ends outside. It counts as wholly outside, and no
    // partial value is returned.
    EXPECT_EQ(io.read16(0x3FF), 0);
    EXPECT_EQ(io.read32(0x3FE), 0u);
    EXPECT_EQ(io.read32(0x3FC), 0u) << "in range";
    io.write8(0x500, 1);
    io.write16(0x3FF, 1);
    io.write32(0x3FD, 1);
    // Three reads and three writes went over the end; the read at 0x3FC, the last whole word, is
    // not among them.
    EXPECT_EQ(io.io_unhandled, 6u);
    io.write8(0x410, 0xFF);
    EXPECT_EQ(io.io_unhandled, 6u) << "0x410 is silently ignored";
    io.write8(0x3FF, 0xAB);
    EXPECT_EQ(io.read8(0x3FF), 0xAB);
    EXPECT_EQ(io.io_unhandled, 6u);
}

// An offset whose last byte would wrap past 2^32 is outside the file too, not a start near 0.
TEST(IoRegisters, OffsetsNearTheTopOfTheRangeAreOutsideTheFile) {
    GbaIo io;
    io.write16(0x000, 0x1234);
    // Adding the width to 0xFFFFFFFF gives 1 in 32 bits, so a range check on that sum would let
    // the access through.
    EXPECT_EQ(io.read16(0xFFFFFFFF), 0);
    EXPECT_EQ(io.read32(0xFFFFFFFD), 0u);
    io.write16(0xFFFFFFFF, 0xFFFF);
    io.write32(0xFFFFFFFD, 0xFFFFFFFF);
    EXPECT_EQ(io.io_unhandled, 4u);
    // Neither store may spill over to the first register.
    EXPECT_EQ(io.read16(0x000), 0x1234);
}

template <unsigned W> bool write_common_sized(GbaIo& io, uint32_t offset, uint32_t value) {
    return io.write_common<W>(offset, value);
}

// The width is a template argument of the inline store, so a width known only at run time is
// dispatched here. Anything other than 1 or 2 is taken as 4.
bool write_common(GbaIo& io, uint32_t offset, unsigned width, uint32_t value) {
    if (width == 1) return write_common_sized<1>(io, offset, value);
    if (width == 2) return write_common_sized<2>(io, offset, value);
    return write_common_sized<4>(io, offset, value);
}

// The inline store must leave the block exactly as the general write does, or touch nothing.
TEST(IoRegisters, InlineStoresMatchTheGeneralWrites) {
    struct Case {
        unsigned width;
        uint32_t offset;
        uint32_t value;
        bool inline_path;
    };
    // The last column says whether the inline path must accept the store. The width matters as
    // well as the offset: two bytes at 0x05E end at 0x05F and are taken, while four reach 0x061
    // and are refused. Likewise four bytes at 0x202 run into 0x204.
    const Case cases[] = {
        {1, 0x004, 0xFF, true},      {2, 0x004, 0xFFFF, true},    {2, 0x006, 0x1234, true},
        {4, 0x004, 0xFFFFFFFF, true}, {4, 0x020, 0x00400100, true}, {4, 0x028, 0x0ABCDEF0, true},
        {1, 0x02B, 0x0F, true},      {2, 0x03C, 0x1111, true},    {4, 0x05C, 0x89ABCDEF, true},
        {1, 0x05F, 0x77, true},      {2, 0x200, 0x3FFF, true},    {2, 0x202, 0x0005, true},
        {1, 0x203, 0x01, true},      {4, 0x200, 0x00020001, true}, {1, 0x208, 0x01, true},
        {4, 0x208, 0xFFFF0001, true}, {1, 0x300, 0xFF, true},      {1, 0x301, 0x00, true},
        {2, 0x300, 0x8001, true},    {2, 0x05E, 0x1234, true},    {4, 0x05E, 0x1234, false},
        {2, 0x060, 0x0008, false},   {1, 0x204, 0x17, false},     {4, 0x202, 0x00000001, false},
        {2, 0x206, 0x0001, false},   {1, 0x20C, 0x01, false},     {1, 0x302, 0x01, false},
        {2, 0x100, 0x8000, false},   {1, 0x130, 0x00, false},
    };
    for (const Case& c : cases) {
        auto general_ppu = std::make_unique<gba::GbaPpu>();
        auto inline_ppu = std::make_unique<gba::GbaPpu>();
        GbaIo general;
        GbaIo fast;
        general.ppu = general_ppu.get();
        fast.ppu = inline_ppu.get();
        // Both blocks start with the same enabled and pending interrupts, so acknowledging shows
        // up in the comparison: 0x0005 at 0x202 must leave 0x3F0A.
        for (GbaIo* io : {&general, &fast}) {
            io->write16(0x200, 0x00FF);
            io->request_irq(0x3F0F);
        }
        // The length is given because the register bytes contain zeros, which would otherwise end
        // the string.
        const std::string before(reinterpret_cast<const char*>(fast.regs), sizeof fast.regs);
        const bool took = write_common(fast, c.offset, c.width, c.value);
        ASSERT_EQ(took, c.inline_path) << "width " << c.width << " offset " << std::hex << c.offset;
        if (!took) {
            // A refused store must not have written part of its value, because the general write
            // that follows would then act on a changed block.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(fast.regs), sizeof fast.regs), before);
            EXPECT_FALSE(fast.halted);
            continue;
        }
        bustest::write_sized(general, c.offset, c.width, c.value);
        EXPECT_EQ(std::memcmp(general.regs, fast.regs, sizeof fast.regs), 0)
            << "width " << c.width << " offset " << std::hex << c.offset;
        EXPECT_EQ(general.halted, fast.halted) << "offset " << std::hex << c.offset;
        // Affine writes also mark latches inside the PPU, which comparing the register bytes
        // cannot show.
        for (uint32_t bg : {2u, 3u}) {
            EXPECT_EQ(general_ppu->affine_latch(bg).x_written, inline_ppu->affine_latch(bg).x_written);
            EXPECT_EQ(general_ppu->affine_latch(bg).y_written, inline_ppu->affine_latch(bg).y_written);
        }
    }
}

uint32_t read_sized(GbaIo& io, uint32_t offset, unsigned width) {
    if (width == 1) return io.read8(offset);
    if (width == 2) return io.read16(offset);
    return io.read32(offset);
}

bool read_common(const GbaIo& io, uint32_t offset, unsigned width, uint32_t* out) {
    if (width == 1) return io.read_common<1>(offset, out);
    if (width == 2) return io.read_common<2>(offset, out);
    return io.read_common<4>(offset, out);
}

// The inline read answers as the general one, and only for registers that are plain storage.
TEST(IoRegisters, InlineReadsMatchTheGeneralReads) {
    struct Case {
        unsigned width;
        uint32_t offset;
        bool inline_path;
    };
    // DISPSTAT and VCOUNT at 0x004-0x007 are refused because their value comes from the PPU. 0x300
    // is refused too, although the inline store accepts it, so the two paths do not cover the same
    // registers. A word at 0xFFFFFFFE would wrap to the start.
    const Case cases[] = {
        {4, 0x200, true},  {2, 0x202, true},  {1, 0x203, true},  {1, 0x208, true},  {4, 0x208, true},
        {4, 0x008, true},  {2, 0x028, true},  {1, 0x05F, true},  {4, 0x05C, true},  {2, 0x004, false},
        {2, 0x006, false}, {4, 0x004, false}, {1, 0x007, false}, {4, 0x05E, false}, {2, 0x204, false},
        {4, 0x202, false}, {2, 0x100, false}, {1, 0x300, false}, {2, 0x130, false}, {4, 0xFFFFFFFE, false},
    };
    auto ppu = std::make_unique<gba::GbaPpu>();
    GbaIo io;
    io.ppu = ppu.get();
    // Filled directly in the array, past the write rules, with neighbouring bytes that differ so
    // that a wrong offset or width shows.
    for (uint32_t offset = 0; offset < 0x60; ++offset) io.regs[offset] = static_cast<uint8_t>(0x5A ^ offset * 7);
    io.write16(0x200, 0x2F1E);
    io.request_irq(0x0105);
    io.write16(0x208, 0x0001);
    ppu->tick(1232 * 3 + 1000, 0xFFFF);
    for (const Case& c : cases) {
        // Seeded with a value that would fail the comparison if a read claimed success without
        // storing a result.
        uint32_t fast = 0xDEADBEEF;
        ASSERT_EQ(read_common(io, c.offset, c.width, &fast), c.inline_path)
            << "width " << c.width << " offset " << std::hex << c.offset;
        if (c.inline_path) {
            EXPECT_EQ(fast, read_sized(io, c.offset, c.width)) << "offset " << std::hex << c.offset;
        }
    }
}

TEST(IoRegisters, PlainRegistersAreStorage) {
    GbaIo io;
    io.write32(0x000, 0x12345678);
    EXPECT_EQ(io.read32(0x000), 0x12345678u);
    io.write16(0x204, 0x4317);
    EXPECT_EQ(io.read16(0x204), 0x4317);
    // An odd byte address is the upper half of its halfword, so 0x3F reads back as 0x3F00.
    io.write8(0x051, 0x3F);
    EXPECT_EQ(io.read16(0x050), 0x3F00);
}

// FNV-1a over the fields the fingerprint covers, assembled independently from a byte string.
uint64_t reference_hash(const GbaIo& io) {
    std::string bytes(reinterpret_cast<const char*>(io.regs), sizeof io.regs);
    bytes += static_cast<char>(io.halted ? 1 : 0);
    // Appends the low byte first by shifting, so the result does not depend on the host's byte
    // order.
    auto le = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // Fields go in array by array, not timer by timer. The order is part of the hash, so it has to
    // follow cosim_hash exactly.
    for (auto v : io.timer_reload) le(v, 2);
    for (auto v : io.timer_counter) le(v, 2);
    for (auto v : io.timer_control) le(v, 2);
    for (auto v : io.timer_accum) le(v, 4);
    for (auto v : io.dma_source) le(v, 4);
    for (auto v : io.dma_dest) le(v, 4);
    uint64_t h = 0x14650FB0739D0383ull;
    // The byte must be unsigned: a signed char of 0x80 or more would be sign-extended and flip the
    // upper bits of h as well.
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001B3ull;
    return h;
}

TEST(IoRegisters, CosimHashCoversTheMachineState) {
    GbaIo io;
    EXPECT_EQ(io.cosim_hash(), reference_hash(io));
    io.write32(0x100, 0x00C0FFF0);
    // A reload of 0xFFF0 overflows every 16 cycles, so 100 cycles bring six overflows and leave
    // the counter 4 past the reload. The second comparison thus covers values that are not zero.
    io.tick_timers(100);
    io.dma_source[2] = 0x02001234;
    io.halted = true;
    EXPECT_EQ(io.cosim_hash(), reference_hash(io));
    const uint64_t before = io.cosim_hash();
    io.dma_runs[0] = 99;
    io.io_unhandled = 7;
    EXPECT_EQ(io.cosim_hash(), before) << "statistics are not machine state";
    // Even the accumulator of a timer that never ran has to change the hash.
    io.timer_accum[3] = 1;
    EXPECT_NE(io.cosim_hash(), before);
}

TEST(IoRegisters, CosimDumpFormatsAndTruncates) {
    GbaIo io;
    io.write16(0x200, 0x00FF);
    io.request_irq(0x0003);
    io.write16(0x208, 1);
    // Enabling the timer loads the counter from the reload value, which is why both print as fff0
    // below.
    io.write32(0x100, 0x00C0FFF0);
    io.dma_dest[3] = 0x0D000000;
    char text[512];
    const int n = io.cosim_dump(text, sizeof text);
    const std::string s(text);
    EXPECT_EQ(n, static_cast<int>(s.size()));
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(s.rfind("ie 00ff if 0003 ime 1 dispstat 0000 waitcnt 0000 halted 0 t0_cnt fff0 t0_rld fff0 t0_ctl 00c0 "
                      "t0_acc 00000000 t1_cnt 0000",
                      0),
              0u)
        << s;
    EXPECT_NE(s.find(" d3_src 00000000 d3_dst 0d000000\n"), std::string::npos) << s;

    char small[16];
    // Filled with a non-zero byte, so the string built from it below is correct only if the dump
    // wrote its own terminator.
    std::memset(small, 'x', sizeof small);
    const int cut = io.cosim_dump(small, sizeof small);
    // Fifteen characters and the terminator fill the 16 bytes.
    EXPECT_EQ(std::string(small), std::string(s, 0, 15));
    EXPECT_GE(cut, 16) << "the length of the first piece, which did not fit";
    EXPECT_LT(cut, n) << "later pieces are skipped once the buffer is full";
    // With no room at all nothing is written, and the null pointer is acceptable.
    EXPECT_EQ(io.cosim_dump(nullptr, 0), 0);
}

}  // namespace

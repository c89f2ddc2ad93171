/*
 * Checks the GBA bus from the outside: a test builds a Machine, sometimes inserts a patterned
 * cartridge image or maps a mapper image, drives the bus through reads and writes of 1, 2 or 4
 * bytes, and compares the results with the backing arrays, the wait table or the registers. The
 * early tests cover address decoding, RAM, BIOS and open bus, the middle ones the cartridge, save
 * chip, I/O and timing, the last ones raw memory views, the write observer and the snapshot
 * payload. The wait table and the two ROM read overrides can be global, so tests that install them
 * must put them back. The snapshot tests depend on exact payload lengths, so a change to the
 * serialized layout has to be matched in the size constants here.
 */
#include "../bus_test_support.h"

#include "base/snapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using bustest::Machine;

namespace {

// The array accessor is a plain function pointer rather than a stored address because the table is
// shared by tests that build many machines; the pointer to the memory has to be fetched from the
// bus under test at the time of use.
struct RamRegion {
    const char* name;
    uint32_t base;
    uint32_t size;
    uint8_t* (*array)(gba::GbaBus&);
};

const RamRegion kRamRegions[] = {
    {"EWRAM", 0x02000000, gba::kEwramSize, [](gba::GbaBus& b) { return b.ewram; }},
    {"IWRAM", 0x03000000, gba::kIwramSize, [](gba::GbaBus& b) { return b.iwram; }},
    {"PAL", 0x05000000, gba::kPaletteSize, [](gba::GbaBus& b) { return b.palette; }},
    {"VRAM", 0x06000000, gba::kVramSize, [](gba::GbaBus& b) { return b.vram; }},
    {"OAM", 0x07000000, gba::kOamSize, [](gba::GbaBus& b) { return b.oam; }},
};

// The size of the mirror window each memory repeats in.
uint32_t mirror_step(const RamRegion& r) { return r.base == 0x06000000 ? 0x20000 : r.size; }

}  // namespace

// Offsets are folded by the size of the mirror window, not by the size of the memory. 0x02FC1234
// keeps its low 18 bits and gives 0x1234, while 0x0603FFFF gives 0x1FFFF, which is past the 96 KiB
// of VRAM and has to be handled by the caller. ROM repeats every 32 MiB, so 0x0DFFFFFF minus
// 0x0C000000 is 0x1FFFFFF. I/O and save offsets are simply relative to 0x04000000 and 0x0E000000,
// and open bus gives 0.
TEST(GbaBusMap, ClassifyAndOffsets) {
    struct Case {
        uint32_t address;
        gba::Region region;
        uint32_t offset;
    };
    const Case cases[] = {
        {0x00000000, gba::Region::Bios, 0},          {0x00003FFF, gba::Region::Bios, 0x3FFF},
        {0x00004000, gba::Region::OpenBus, 0},       {0x00FFFFFF, gba::Region::OpenBus, 0},
        {0x01000000, gba::Region::OpenBus, 0},       {0x02FC1234, gba::Region::Ewram, 0x1234},
        {0x03FF8004, gba::Region::Iwram, 4},         {0x04010800, gba::Region::Io, 0x10800},
        {0x05000401, gba::Region::Pal, 1},           {0x0603FFFF, gba::Region::Vram, 0x1FFFF},
        {0x07000400, gba::Region::Oam, 0},           {0x08000010, gba::Region::Rom, 0x10},
        {0x0DFFFFFF, gba::Region::Rom, 0x1FFFFFF},   {0x0E00FFFF, gba::Region::Save, 0xFFFF},
        {0x0F000001, gba::Region::Save, 0x1000001},  {0x10000000, gba::Region::OpenBus, 0},
        {0xFFFFFFFF, gba::Region::OpenBus, 0},
    };
    for (const Case& c : cases) {
        const gba::Region region = gba::classify(c.address);
        EXPECT_EQ(region, c.region) << std::hex << c.address;
        EXPECT_EQ(gba::resolve_offset(c.address, region), c.offset) << std::hex << c.address;
    }
    // The position in this list is the numeric value of the enumerator, so reordering gba::Region
    // breaks the check even when the names stay right. Value 11 is the first one past the list and
    // must give the placeholder instead of reading outside a name table.
    const char* names[] = {"BIOS", "EWRAM", "IWRAM", "IO", "PAL", "VRAM", "OAM", "ROM", "SAVE", "OPENBUS", "UNKNOWN"};
    for (uint8_t i = 0; i < 11; ++i) EXPECT_STREQ(gba::region_name(static_cast<gba::Region>(i)), names[i]);
    EXPECT_STREQ(gba::region_name(static_cast<gba::Region>(11)), "??");
}

TEST(GbaBusMap, PowerOnState) {
    Machine m;
    gba::GbaBus& bus = *m.bus;
    EXPECT_TRUE(bus.bios_readable);
    EXPECT_EQ(bus.memctl, 0x0D000020u);
    EXPECT_EQ(bus.waits, &bus.own_waits);
    EXPECT_EQ(bus.io.audio, &bus.audio);
    // The power-on EWRAM wait is 2, so a halfword costs 1 + 2 = 3 cycles. The cartridge word below
    // is two halfword accesses on a 16-bit bus: 1 + 4 for the first and 1 + 2 for the second, 8 in
    // total.
    EXPECT_EQ(bus.access_cycles(0x02000000, 2, false), 3);
    EXPECT_EQ(bus.access_cycles(0x08000000, 4, false), 8);
    EXPECT_FALSE(bus.gpio.active());
    EXPECT_FALSE(bus.rtc.active || bus.gyro.active || bus.solar.active);
    // The step of 4099 gives 64 samples, and since it is 4096 + 3 the position inside a 4 KiB
    // block moves on with each sample.
    for (uint32_t i = 0; i < gba::kEwramSize; i += 4099) EXPECT_EQ(bus.read8(0x02000000 + i), 0);
}

// Every width written, every width read back, through a mirror and against the array itself.
TEST(GbaBusMap, RamRegionsAtEveryWidth) {
    for (const RamRegion& r : kRamRegions) {
        Machine m;
        gba::GbaBus& bus = *m.bus;
        uint8_t* mem = r.array(bus);
        // Three windows up, so that a decoder that folds just one extra bit would fail. For EWRAM
        // this is 0x020C0000, for VRAM 0x06060000 because its window is 128 KiB although the array
        // holds 96 KiB.
        const uint32_t mirror = r.base + 3 * mirror_step(r);
        bus.write32(r.base + 0x10, 0x11223344);
        bus.write16(mirror + 0x22, 0xBEEF);
        bus.write8(r.base + 0x31, 0x5A);
        EXPECT_EQ(bus.read32(mirror + 0x10), 0x11223344u) << r.name;
        EXPECT_EQ(bus.read16(r.base + 0x12), 0x1122u) << r.name;
        EXPECT_EQ(bus.read8(mirror + 0x13), 0x11u) << r.name;
        // The halfword went to 0x22, the upper half of this word, and the lower half is still zero
        // from power-on. The three writes lie in separate words so that a store that is too wide
        // shows up as a nonzero neighbour.
        EXPECT_EQ(bus.read32(r.base + 0x20), 0xBEEF0000u) << r.name;
        // An 8-bit write stores exactly one byte, in palette, VRAM and OAM too.
        EXPECT_EQ(bus.read32(r.base + 0x30), 0x00005A00u) << r.name;
        const uint8_t expect[] = {0x44, 0x33, 0x22, 0x11};
        EXPECT_EQ(std::memcmp(mem + 0x10, expect, 4), 0) << r.name;
        EXPECT_EQ(mem[0x22], 0xEF) << r.name;
        EXPECT_EQ(mem[0x23], 0xBE) << r.name;
        // The last aligned word of the memory.
        bus.write32(r.base + r.size - 4, 0xCAFEF00D);
        EXPECT_EQ(bus.read32(r.base + r.size - 4), 0xCAFEF00Du) << r.name;
        EXPECT_EQ(bus.unmapped_count, 0u) << r.name;
    }
}

// The bus does not align; a misaligned access that would leave the array is cut at its end.
TEST(GbaBusMap, MisalignedAccessAtTheEndOfAnArrayStaysInside) {
    for (const RamRegion& r : kRamRegions) {
        Machine m;
        gba::GbaBus& bus = *m.bus;
        uint8_t* mem = r.array(bus);
        bus.write32(r.base + 0x101, 0xA1B2C3D4);  // inside: the four bytes from 0x101
        EXPECT_EQ(bus.read32(r.base + 0x101), 0xA1B2C3D4u) << r.name;
        if (r.base == 0x06000000) continue;  // VRAM drops accesses past its end instead
        mem[0] = 0x77;
        // Just the low byte 0x88 fits. The high byte 0x99 must vanish and not wrap round to
        // mem[0], which is why mem[0] was given a marker first. Reading the same address back
        // fills the missing byte with zero, giving 0x0088.
        bus.write16(r.base + r.size - 1, 0x9988);
        EXPECT_EQ(mem[r.size - 1], 0x88) << r.name;
        EXPECT_EQ(mem[0], 0x77) << r.name;
        EXPECT_EQ(bus.read16(r.base + r.size - 1), 0x0088u) << r.name;
        // Two of the four bytes fit, 0x11 and 0x22, so the word reads back as 0x00002211.
        bus.write32(r.base + r.size - 2, 0x44332211);
        EXPECT_EQ(bus.read32(r.base + r.size - 2), 0x00002211u) << r.name;
    }
}

// A store through the plain span leaves the bus as write<W> leaves it; where write<W> is not a
// plain store (past the end of an array, the VRAM hole, devices, the cartridge), there is none.
TEST(GbaBusMap, PlainStoreSpanStoresAsTheBusDoes) {
    struct Case {
        uint32_t address;
        uint32_t room;  // bytes from the address to the end of its array, 0 where not plain
    };
    std::vector<Case> cases = {{0x04000000, 0}, {0x04000208, 0}, {0x00000010, 0}, {0x08000000, 0},
                               {0x0E000000, 0}, {0x10000000, 0}, {0x06018000, 0}, {0x0601FFF0, 0}};
    for (const RamRegion& r : kRamRegions) {
        // The last three offsets leave 4, 2 and 1 bytes of room. With 2 bytes left, for example, a
        // span must be given for widths 1 and 2 and refused for width 4.
        for (uint32_t off : {0u, 0x102u, r.size - 4, r.size - 2, r.size - 1}) {
            cases.push_back({r.base + off, r.size - off});
            cases.push_back({r.base + 3 * mirror_step(r) + off, r.size - off});  // a mirror
        }
    }
    for (const Case& c : cases) {
        for (uint32_t width : {1u, 2u, 4u}) {
            // Two machines start out equal, one is changed through the span and the other by the
            // bus. Comparing the five arrays in full also catches a store that landed in the wrong
            // memory or touched too many bytes.
            Machine via_span, via_bus;
            uint8_t* p = via_span.bus->plain_store_span(c.address, width);
            ASSERT_EQ(p != nullptr, width <= c.room) << std::hex << c.address << " width " << width;
            if (!p) continue;
            // Bytes 0xC1, 0xC2, 0xC3, 0xC4 in rising addresses are the little-endian form of
            // 0xC4C3C2C1, and the narrower widths take its low bytes, so both machines are given
            // the same data.
            for (uint32_t i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(0xC1 + i);
            bustest::write_sized(*via_bus.bus, c.address, width, 0xC4C3C2C1u);
            for (const RamRegion& r : kRamRegions) {
                ASSERT_EQ(std::memcmp(r.array(*via_span.bus), r.array(*via_bus.bus), r.size), 0)
                    << std::hex << c.address << " width " << width << " " << r.name;
            }
        }
    }
}

// The renderer keeps a line only while this count stands: every store into video memory, by
// the bus or through a plain span, at any width and in any mirror, must raise it, even one the
// hardware drops (VRAM past its end); work RAM stores leave it.
TEST(GbaBusMap, EveryVideoStoreRaisesTheVideoWriteCount) {
    for (const RamRegion& r : kRamRegions) {
        const bool video = r.base >= 0x05000000;
        // The offset r.size - 2 makes a 4-byte store run over the end of the array, and
        // mirror_step(r) - 2 is 0x1FFFE for VRAM, inside the hole where stores are dropped. Both
        // still have to count for video memory.
        for (uint32_t off : {0u, 0x102u, r.size - 2, 3 * mirror_step(r) + 0x40, mirror_step(r) - 2}) {
            for (uint32_t width : {1u, 2u, 4u}) {
                Machine m;
                gba::GbaBus& bus = *m.bus;
                const uint64_t before = bus.video_writes;
                bustest::write_sized(bus, r.base + off, width, 0x11223344u);
                EXPECT_EQ(bus.video_writes > before, video) << r.name << std::hex << " +" << off << " width " << width;
                const uint64_t after_bus = bus.video_writes;
                // The bus cannot see a store made through a raw pointer, so handing out the span
                // is what has to raise the count. Code that keeps a span and stores through it
                // again later would not raise it a second time.
                if (uint8_t* p = bus.plain_store_span(r.base + off, width)) {
                    p[0] ^= 0xFF;
                    EXPECT_EQ(bus.video_writes > after_bus, video) << r.name << " span" << std::hex << " +" << off;
                }
            }
        }
    }
}

TEST(GbaBusMap, VramLimitAndMirrorWindow) {
    Machine m;
    gba::GbaBus& bus = *m.bus;
    bus.vram[0x17FFE] = 0x12;
    bus.vram[0x17FFF] = 0x34;
    EXPECT_EQ(bus.read16(0x06018000), 0u);
    EXPECT_EQ(bus.read16(0x06017FFE), 0x3412u);
    EXPECT_EQ(bus.read32(0x06017FFE), 0u);  // its last byte lies beyond 0x17FFF
    EXPECT_EQ(bus.read8(0x0601FFFF), 0u);
    EXPECT_EQ(bus.read16(0x06037FFE), 0x3412u);  // second 128 KiB window
    // A word that reaches past 0x17FFF is dropped as a whole, so the two bytes that would have
    // fitted keep their old values. The halfword written to the same address further down does fit
    // and is stored.
    bus.write32(0x06017FFE, 0xFFFFFFFF);
    EXPECT_EQ(bus.vram[0x17FFE], 0x12);
    bus.write16(0x06018000, 0xFFFF);
    bus.write8(0x0601C000, 0xFF);
    bus.write16(0x06017FFE, 0xABCD);
    EXPECT_EQ(bus.read16(0x06017FFE), 0xABCDu);
    // The scan stops just below the one halfword that was legally written. It shows that the
    // stores into the hole at 0x18000 and 0x1C000 were not folded back onto lower VRAM.
    for (uint32_t i = 0; i < 0x17FFE; ++i) ASSERT_EQ(bus.vram[i], 0) << i;
    EXPECT_EQ(bus.unmapped_count, 0u);  // dropped, not counted
}

TEST(GbaBusBios, ProtectionAndLatch) {
    Machine m;
    gba::GbaBus& bus = *m.bus;
    auto bios = bustest::patterned_bios();
    bus.bios = bios.get();
    bus.bios_latch = 0xAABBCCDD;
    // Code in the BIOS reads the image.
    EXPECT_EQ(bus.read32(0x00003FFD), 0u);  // the image ends at 0x4000
    // The image is read byte by byte from the exact address, so a misaligned halfword at 0x11
    // gives 0xC2C1. Latched reads further down behave differently.
    EXPECT_EQ(bus.read8(0x00000010), 0xC0u);
    EXPECT_EQ(bus.read16(0x00000011), 0xC2C1u);
    EXPECT_EQ(bus.read32(0x00000010), 0xC3C2C1C0u);
    EXPECT_EQ(bus.last_bios_word, 0xC3C2C1C0u);
    // Code outside it reads the latched word.
    bus.bios_readable = false;
    struct Case {
        uint32_t address;
        unsigned width;
        uint32_t value;
    };
    // The latch is a 32-bit word seen through lanes. A byte read takes the lane given by the low
    // two address bits, a halfword takes the half given by bit 1 and ignores bit 0, so 0x10 and
    // 0x11 both give 0xCCDD and 0x12 gives 0xAABB.
    const Case cases[] = {
        {0x10, 1, 0xDD}, {0x11, 1, 0xCC}, {0x12, 1, 0xBB}, {0x13, 1, 0xAA}, {0x10, 2, 0xCCDD},
        {0x11, 2, 0xCCDD}, {0x12, 2, 0xAABB}, {0x10, 4, 0xAABBCCDD}, {0x3FFE, 2, 0xAABB},
    };
    for (const Case& c : cases) {
        const uint32_t got = c.width == 1 ? bus.read8(c.address) : c.width == 2 ? bus.read16(c.address) : bus.read32(c.address);
        EXPECT_EQ(got, c.value) << std::hex << c.address << " w" << c.width;
    }
    // Reads answered from the latch must leave last_bios_word at the word last read from the
    // image.
    EXPECT_EQ(bus.last_bios_word, 0xC3C2C1C0u);
    // No image at all reads the latch too.
    bus.bios = nullptr;
    bus.bios_readable = true;
    EXPECT_EQ(bus.read32(0x100), 0xAABBCCDDu);
    // Writes are dropped silently.
    bus.bios = bios.get();
    bus.write32(0x10, 0);
    bus.write8(0x10, 0);
    EXPECT_EQ(bus.read8(0x10), 0xC0u);
    EXPECT_EQ(bus.unmapped_count, 0u);
}

// Code running in work RAM leaves its own prefetched opcodes on the bus. Thumb code in IWRAM
// drives one 16-bit lane per fetch; the other lane keeps the halfword fetched before.
TEST(GbaBusOpenBus, PrefetchedWordOfCodeInWorkRam) {
    struct Case {
        const char* what;
        uint32_t pc;
        bool thumb;
        uint32_t word;
    };
    // The prefetched address is pc + 8 in ARM state and pc + 4 in Thumb state. Thumb at 0x03000104
    // has just fetched 0x0908 from 0x108 into the low lane while the high lane still holds 0x0706
    // from 0x106, giving 0x07060908. At 0x03000106 the fetch from 0x10A fills the high lane and
    // the low one keeps 0x0908 from 0x108. In EWRAM the halfword 0x2120 is simply repeated.
    const Case cases[] = {
        {"arm in iwram", 0x03000100, false, 0x0B0A0908},
        {"arm in ewram", 0x02000100, false, 0x23222120},
        {"arm in an iwram mirror", 0x03FF8100, false, 0x0B0A0908},
        {"thumb in ewram", 0x02000104, true, 0x21202120},
        {"thumb in iwram, aligned", 0x03000104, true, 0x07060908},
        {"thumb in iwram, unaligned", 0x03000106, true, 0x0B0A0908},
    };
    Machine m;
    gba::GbaBus& bus = *m.bus;
    for (uint32_t i = 0; i < 16; ++i) {
        bus.iwram[0x100 + i] = static_cast<uint8_t>(i);
        bus.ewram[0x100 + i] = static_cast<uint8_t>(0x18 + i);
    }
    for (const Case& c : cases) EXPECT_EQ(bus.prefetch_word(c.pc, c.thumb), c.word) << c.what;
}

TEST(GbaBusOpenBus, PrefetchedWordAndLanes) {
    Machine m;
    gba::GbaBus& bus = *m.bus;
    m.insert(bustest::patterned(0x10000));
    auto bios = bustest::patterned_bios();
    bus.bios = bios.get();
    const uint32_t rom_half = bustest::le(m.rom, 0x204, 2);
    // Multiplying a halfword by 0x10001 copies it into both lanes, which is what Thumb code in the
    // cartridge leaves on the bus.
    EXPECT_EQ(bus.prefetch_word(0x08000200, true), rom_half * 0x10001u);
    EXPECT_EQ(bus.prefetch_word(0x08000200, false), bustest::le(m.rom, 0x208, 4));
    // The memory is chosen by the prefetched address and not by pc: 0x07FFFFFC + 4 is 0x08000000,
    // so the first halfword of the cartridge is expected although pc itself lies in the OAM
    // region.
    EXPECT_EQ(bus.prefetch_word(0x07FFFFFC, true), bustest::le(m.rom, 0, 2) * 0x10001u);
    EXPECT_EQ(bus.prefetch_word(0x05000000, false), 0u) << "palette code is not modelled";
    EXPECT_EQ(bus.prefetch_word(0x00000100, true), 0xB5B4B5B4u);
    EXPECT_EQ(bus.prefetch_word(0x00000100, false), bios->read32(0x108));
    EXPECT_EQ(bus.prefetch_word(0x00003FFC, true), 0u);  // pc + 4 beyond the BIOS
    // Here 0x0800FFFC + 4 is the first address after the 64 KiB image. The prefetch word is 0
    // there, unlike a data read past the image, which gives the halfword index.
    EXPECT_EQ(bus.prefetch_word(0x0800FFFC, true), 0u);  // beyond the image

    // Open-bus reads derive their value from fetch_pc and fetch_thumb, so these must be set before
    // the reads. The low two address bits then choose the lane: offset 2 gives the upper half, and
    // bytes at offsets 3 and 1 give bits 24-31 and 8-15.
    bus.fetch_pc = 0x08000200;
    bus.fetch_thumb = true;
    const uint32_t v = rom_half * 0x10001u;
    EXPECT_EQ(bus.read32(0x01000000), v);
    EXPECT_EQ(bus.read16(0x00004002), v >> 16);
    EXPECT_EQ(bus.read8(0x10000003), (v >> 24) & 0xFF);
    EXPECT_EQ(bus.read8(0xFFFFFFFD), (v >> 8) & 0xFF);
    bus.write32(0x01000000, 5);
    // Four reads and one write hit unmapped addresses. The prefetch_word calls above are not
    // accesses and add nothing.
    EXPECT_EQ(bus.unmapped_count, 5u);
    bus.fetch_pc = 0x03000000;
    bus.fetch_thumb = false;
    EXPECT_EQ(bus.read32(0x00004000), 0u);
}

TEST(GbaBusOpenBus, UnmappedLogLine) {
    Machine m;
    gba::GbaBus& bus = *m.bus;
    ::setenv("KELVARUNE_LOG_UNMAPPED", "", 1);
    testing::internal::CaptureStderr();
    // The log line has R or W with the width in bytes, the address padded to eight digits and the
    // value without padding, so a zero is printed as 0x0. The read of the save region counts as
    // unmapped because this machine has no save chip configured.
    bus.write16(0x00004000, 0xBEEF);
    bus.read8(0x0E000000);
    const std::string text = testing::internal::GetCapturedStderr();
    ::unsetenv("KELVARUNE_LOG_UNMAPPED");
    EXPECT_EQ(text, "[gba:bus] UNMAPPED W2 @ 0x00004000 = 0xbeef\n[gba:bus] UNMAPPED R1 @ 0x0e000000 = 0x0\n");
    EXPECT_EQ(bus.unmapped_count, 2u);
    testing::internal::CaptureStderr();
    // The variable has been removed by now, and the same bus must fall silent. The setting is
    // therefore looked up as the program runs and may not be cached at the first logged access.
    bus.read8(0x0E000000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(GbaBusCart, ImageReadsAtEveryWidthInEveryWindow) {
    Machine m;
    m.insert(bustest::patterned(0x400000));
    gba::GbaBus& bus = *m.bus;
    for (uint32_t window : {0x08000000u, 0x0A000000u, 0x0C000000u}) {
        // 0x1235 is odd, to show that cartridge reads take the exact bytes without aligning, and
        // 0x3FFFFC is the last aligned word of the 4 MiB image.
        for (uint32_t off : {0u, 0x1235u, 0x3FFFFCu}) {
            EXPECT_EQ(bus.read8(window + off), m.rom[off]) << std::hex << window + off;
            EXPECT_EQ(bus.read16(window + off), bustest::le(m.rom, off, 2)) << std::hex << window + off;
            EXPECT_EQ(bus.read32(window + off), bustest::le(m.rom, off, 4)) << std::hex << window + off;
        }
    }
    bus.write16(0x08000000, 0x1234);
    bus.write8(0x09000000, 1);
    EXPECT_EQ(m.rom[0], bustest::pattern_byte(0));
    EXPECT_EQ(bus.unmapped_count, 2u);
}

TEST(GbaBusCart, BeyondTheImageReadsTheHalfwordIndex) {
    Machine m;
    m.insert(bustest::patterned(0x400000));
    gba::GbaBus& bus = *m.bus;
    // Past the image a halfword reads as its own address divided by two, cut to 16 bits.
    // 0x08400002 gives 1, and the odd byte at 0x08400201 is the high byte of index 0x100, so 0x01.
    // A word joins two neighbouring indexes: 0x09FFFFFC gives 0xFFFE in the low half and 0xFFFF in
    // the high half.
    EXPECT_EQ(bus.read16(0x08400002), 0x0001u);
    EXPECT_EQ(bus.read32(0x08400000), 0x00010000u);
    EXPECT_EQ(bus.read8(0x08400003), 0x00u);
    EXPECT_EQ(bus.read8(0x08400201), 0x01u);
    EXPECT_EQ(bus.read32(0x09FFFFFC), 0xFFFFFFFEu);
    // A word whose last bytes pass the end of the image is beyond it as a whole.
    EXPECT_EQ(bus.read32(0x083FFFFE), 0x0000FFFFu);
    EXPECT_EQ(bus.read16(0x083FFFFE), bustest::le(m.rom, 0x3FFFFE, 2));
    // No image at all.
    Machine empty;
    EXPECT_EQ(empty.bus->read16(0x08000010), 0x0008u);
    EXPECT_EQ(empty.bus->unmapped_count, 0u);
}

namespace {

int s_override_calls = 0;

// An override returns nonzero to claim the read, with the replacement in *out, and 0 to let the
// image's own value stand. Declining for other addresses lets the test check both outcomes, and
// the counter shows whether the bus asked at all.
int double_halfword(uint32_t address, uint16_t value, uint16_t* out) {
    ++s_override_calls;
    if (address != 0x08000100) return 0;
    *out = static_cast<uint16_t>(value * 2);
    return 1;
}

int invert_word(uint32_t, uint32_t value, uint32_t* out) {
    *out = ~value;
    return 1;
}

}  // namespace

TEST(GbaBusCart, GameModuleReadOverrides) {
    Machine m;
    m.insert(bustest::patterned(0x1000));
    gba::GbaBus& bus = *m.bus;
    g_rom_read16_override = double_halfword;
    g_rom_read32_override = invert_word;
    EXPECT_EQ(bus.read16(0x08000100), static_cast<uint16_t>(bustest::le(m.rom, 0x100, 2) * 2));
    EXPECT_EQ(bus.read16(0x08000102), bustest::le(m.rom, 0x102, 2));
    EXPECT_EQ(bus.read32(0x08000100), ~bustest::le(m.rom, 0x100, 4));
    EXPECT_EQ(bus.read8(0x08000100), m.rom[0x100]);  // bytes pass no override
    // The count is remembered here and compared afterwards, so the check does not depend on how
    // often the override has run before.
    const int calls = s_override_calls;
    bus.read16(0x08002000);  // beyond the image: no override either
    EXPECT_EQ(s_override_calls, calls);
    // The hooks are global function pointers, so left in place they would alter the cartridge
    // reads of later tests in the same process.
    g_rom_read16_override = nullptr;
    g_rom_read32_override = nullptr;
}

namespace {

// A device that drives fixed levels and records the pins written to it.
class ProbeDevice : public gba::GpioDevice {
public:
    bool gpio_active() const override { return active; }
    void gpio_write(uint8_t pins) override { writes.push_back(pins); }
    // Pin 1 is held high and -1 leaves a pin undriven. The data read in the GPIO test depends on
    // this: pins 0 and 2 come from the console's latch and pin 1 from here.
    int gpio_drive(uint8_t pin) const override { return pin == 1 ? 1 : -1; }
    bool active = true;
    std::vector<uint8_t> writes;
};

}  // namespace

TEST(GbaBusCart, GpioWindow) {
    Machine m;
    m.insert(bustest::patterned(0x1000));
    gba::GbaBus& bus = *m.bus;
    ProbeDevice probe;
    bus.gpio.attach(&probe);
    // Not readable yet: reads see the image, writes still reach the port.
    EXPECT_EQ(bus.read16(0x080000C4), bustest::le(m.rom, 0xC4, 2));
    // The port takes the pins from the low byte, so 0x0105 arrives at the device as 0x05. The
    // value is also kept as the output latch, and pins 0 and 2 read back from it once the
    // direction register makes them outputs.
    bus.write16(0x080000C4, 0x0105);
    ASSERT_EQ(probe.writes.size(), 1u);
    EXPECT_EQ(probe.writes[0], 0x05);
    bus.write16(0x080000C6, 0x0005);  // pins 0 and 2 driven by the console
    bus.write16(0x080000C8, 1);
    EXPECT_TRUE(bus.gpio.readable);
    EXPECT_EQ(bus.read16(0x080000C4), 0x0007u);  // data pins 0, 2 and the device's pin 1
    EXPECT_EQ(bus.read8(0x080000C6), 0x05u);
    EXPECT_EQ(bus.read32(0x080000C6), 0x00010005u);  // 0xC6-0xC9: direction, 0, control, 0
    EXPECT_EQ(bus.read8(0x080000C9), 0u);
    EXPECT_EQ(bus.read32(0x080000C8), bustest::le(m.rom, 0xC8, 4));  // runs past 0xC9
    EXPECT_EQ(bus.read16(0x0A0000C4), 0x0007u);                      // every window
    // A port whose devices are all absent is the image again, and writes go nowhere.
    probe.active = false;
    EXPECT_EQ(bus.read16(0x080000C4), bustest::le(m.rom, 0xC4, 2));
    // With no active device the write is an ordinary write to ROM and is counted as unmapped. The
    // total of 1 also shows that the earlier writes to the port registers were not counted.
    bus.write8(0x080000C4, 1);
    EXPECT_EQ(probe.writes.size(), 1u);
    EXPECT_EQ(bus.unmapped_count, 1u);
}

TEST(GbaBusCart, EepromWindowOnlyAt0x0D) {
    Machine m;
    m.insert(bustest::patterned(0x2000000));
    gba::GbaBus& bus = *m.bus;
    // The 0x0C and 0x0D windows form one 32 MiB view, so without a chip 0x0D000000 shows image
    // offset 0x1000000. Once an EEPROM is configured it hides the image in 0x0D, while 0x0C still
    // reads the image and its writes never reach the chip.
    EXPECT_EQ(bus.read16(0x0D000000), bustest::le(m.rom, 0x1000000, 2));
    bus.save.configure_eeprom(512);
    EXPECT_EQ(bus.read16(0x0D000000), 1u);  // idle chip answers 1
    EXPECT_EQ(bus.read32(0x0DFFFF00), 1u);
    EXPECT_EQ(bus.read16(0x0C000000), bustest::le(m.rom, 0, 2));
    bus.write16(0x0D000000, 1);
    // One halfword write clocks one bit into the chip's input queue, so the queue length tells
    // whether a write arrived.
    EXPECT_EQ(bus.save.eeprom_bits.size(), 1u);
    bus.write16(0x0C000000, 1);
    EXPECT_EQ(bus.save.eeprom_bits.size(), 1u);
    EXPECT_EQ(bus.unmapped_count, 1u);
}

TEST(GbaBusCart, MapperRegistersTakeHalfwordsAndWordsOnly) {
    Machine m;
    const std::vector<uint8_t>& rom = bustest::mapper_image();
    m.map(rom);
    gba::GbaBus& bus = *m.bus;
    ASSERT_TRUE(bus.matrix.active);
    // The operands go in first because the write to the command register starts the remap at once.
    // Here two pages of 0x200 bytes from image offset 0x2400000 are to appear at 0x400, so the
    // second page is visible at 0x600 and shows 0x2400200.
    bus.write32(0x08800104, 0x2400000);
    bus.write32(0x08800108, 0x400);
    bus.write16(0x0880010C, 2);
    // A byte write must neither start the command nor change a register; it is counted as unmapped
    // and remap_count stays 0.
    bus.write8(0x08800100, 0x11);
    EXPECT_EQ(bus.unmapped_count, 1u);
    EXPECT_EQ(bus.matrix.remap_count, 0u);
    bus.write16(0x08800102, 0x0011);  // the upper-half address lands in the low half
    EXPECT_EQ(bus.matrix.command, 0x11u);
    EXPECT_EQ(bus.matrix.remap_count, 1u);
    EXPECT_EQ(bus.read8(0x08000400), rom[0x2400000]);
    EXPECT_EQ(bus.read32(0x0A000600), bustest::le(rom, 0x2400200, 4));
    EXPECT_EQ(bus.read16(0x08002000), bustest::le(rom, 0x2000, 2));  // above 8 KiB: direct
}

TEST(GbaBusSave, RegionWithoutChipAndByteLanes) {
    Machine m;
    gba::GbaBus& bus = *m.bus;
    EXPECT_EQ(bus.read8(0x0E000000), 0u);
    EXPECT_EQ(bus.unmapped_count, 1u);
    bus.write8(0x0E000000, 1);
    EXPECT_EQ(bus.unmapped_count, 2u);
    bus.save.configure_sram(0x8000);
    // The 32 KiB chip repeats inside the region, so 0x8005 lands on byte 5. The chip has an 8-bit
    // bus, and wider reads therefore repeat the one byte in every lane: 0x5C becomes 0x5C5C or
    // 0x5C5C5C5C.
    bus.write8(0x0E008005, 0x5C);
    EXPECT_EQ(bus.save.sram[5], 0x5C);
    EXPECT_EQ(bus.read8(0x0E000005), 0x5Cu);
    EXPECT_EQ(bus.read16(0x0E000005), 0x5C5Cu);
    EXPECT_EQ(bus.read32(0x0F000005), 0x5C5C5C5Cu);
    bus.write32(0x0E000006, 0x11223344);  // the low byte only
    EXPECT_EQ(bus.save.sram[6], 0x44);
    // The neighbour still holds 0xFF, the fill of a freshly configured SRAM, which shows that a
    // word write stores a single byte.
    EXPECT_EQ(bus.save.sram[7], 0xFF);
    EXPECT_EQ(bus.unmapped_count, 2u);
}

TEST(GbaBusIo, OtherOffsetsReachTheIoBlock) {
    Machine m;
    gba::GbaBus& bus = *m.bus;
    bus.write16(0x04000200, 0x1234);
    EXPECT_EQ(bus.io.ie(), 0x1234u);
    EXPECT_EQ(bus.read16(0x04000200), 0x1234u);
    bus.write32(0x04000008, 0xAABBCCDD);
    EXPECT_EQ(bus.read8(0x0400000A), 0xBBu);
    EXPECT_EQ(bus.read32(0x04000008), 0xAABBCCDDu);
    // The key register reads with its ten bits set when no key is held, as a pressed key clears
    // its bit.
    EXPECT_EQ(bus.read16(0x04000130), 0x03FFu);
}

TEST(GbaBusIo, MemoryControlLanesAndEwramWait) {
    Machine m;
    gba::GbaBus& bus = *m.bus;
    EXPECT_EQ(bus.read32(0x04000800), 0x0D000020u);
    EXPECT_EQ(bus.read16(0x04000802), 0x0D00u);
    EXPECT_EQ(bus.read8(0x04000803), 0x0Du);
    EXPECT_EQ(bus.read8(0x04000800), 0x20u);
    // The EWRAM wait is 15 minus bits 24-27 of the register, so 0x0E gives 1. A halfword then
    // costs 2 cycles, and the 32-bit entry is 2 * 1 + 1 = 3 because a word is two halfword
    // accesses.
    bus.write8(0x04000803, 0x0E);
    EXPECT_EQ(bus.memctl, 0x0E000020u);
    EXPECT_EQ(bus.waits->nonseq16[2], 1);
    EXPECT_EQ(bus.waits->nonseq32[2], 3);
    EXPECT_EQ(bus.access_cycles(0x02000000, 2, false), 2);
    // The register keeps the written value although the table does not follow it, so after this
    // write memctl and the wait in use disagree on purpose.
    bus.write8(0x04000803, 0x0F);  // wait 0 is ignored
    EXPECT_EQ(bus.memctl, 0x0F000020u);
    EXPECT_EQ(bus.waits->nonseq16[2], 1);
    // Only writes that reach bits 24-31 re-apply the wait.
    bus.waits->nonseq16[2] = 7;
    // The 7 put into the table is a marker that no recomputation from this register would produce
    // here. It survives the writes to bits 0-23, and the halfword at 0x802 then replaces it with
    // 15 - 0x0C = 3.
    bus.write16(0x04000800, 0x1234);
    bus.write8(0x04000802, 0x56);
    EXPECT_EQ(bus.waits->nonseq16[2], 7);
    EXPECT_EQ(bus.memctl, 0x0F561234u);
    bus.write16(0x04000802, 0x0C00);
    EXPECT_EQ(bus.waits->nonseq16[2], 3);
    bus.write32(0x04000800, 0x0D000020);
    EXPECT_EQ(bus.waits->nonseq16[2], 2);
    EXPECT_EQ(bus.memctl, 0x0D000020u);
    // A word at lane 1 is cut to 32 bits.
    bus.write32(0x04000801, 0x0E0000AA);
    // Shifted up by one lane, 0x0E0000AA loses its top byte and becomes 0x0000AA00. Lane 0 is not
    // written and keeps 0x20, so the result is 0x0000AA20.
    EXPECT_EQ(bus.memctl, 0x0000AA20u);
    // The public operations agree with the routing.
    EXPECT_EQ(bus.memctl_read(0x801, 2), 0x00AAu);
    bus.memctl_write(0x803, 0x0E, 1);
    EXPECT_EQ(bus.memctl, 0x0E00AA20u);
    EXPECT_EQ(bus.waits->nonseq16[2], 1);
}

TEST(GbaBusIo, WaitcntReapplied) {
    struct Case {
        uint32_t address;
        unsigned width;
        uint32_t value;
        uint16_t stored;
    };
    // Stored values are the written bits masked with 0x5FFF, so 0xE000 becomes 0x4000. The cases
    // at 0x202 and 0x203 begin before the register and overlap it: the word 0xA0140000 puts 0xA014
    // on it, which is stored as 0x0014.
    const Case cases[] = {
        {0x04000204, 2, 0x4317, 0x4317}, {0x04000204, 2, 0xE000, 0x4000}, {0x04000205, 1, 0xFF, 0x5F00},
        {0x04000204, 1, 0x17, 0x0017},   {0x04000202, 4, 0xA0140000, 0x0014}, {0x04000203, 2, 0x0100, 0x0001},
        {0x04000204, 4, 0xFFFF4317, 0x4317},
    };
    for (const Case& c : cases) {
        Machine m;
        gba::GbaBus& bus = *m.bus;
        bustest::write_sized(bus, c.address, c.width, c.value);
        EXPECT_EQ(bus.read16(0x04000204), c.stored) << std::hex << c.address;
        // The expected table is built from the power-on state plus the stored value, not the
        // written one, and compared as a whole. A wait derived from bits the register does not
        // keep would therefore fail.
        RuntimeWaitTable expect;
        gba::waits_reset(expect);
        gba::waits_apply_waitcnt(expect, c.stored);
        EXPECT_EQ(std::memcmp(bus.waits, &expect, sizeof expect), 0) << std::hex << c.address;
    }
    Machine m;
    m.bus->write16(0x04000204, 0x4317);
    // 0x4317 has bit 14 set, which turns the prefetch buffer on. Bits 2-3 are 1, which selects 3
    // waits for the first access at 0x08, and bits 0-1 are 3, which selects 8 waits for the save
    // region.
    EXPECT_EQ(m.bus->waits->prefetch_enabled, 1u);
    EXPECT_EQ(m.bus->waits->nonseq16[0x08], 3);
    EXPECT_EQ(m.bus->waits->nonseq16[0x0E], 8);
    // Writes next to WAITCNT leave the table alone even if the table was changed by hand.
    m.bus->waits->nonseq16[0x08] = 9;
    m.bus->write16(0x04000206, 0xFFFF);
    m.bus->write8(0x04000203, 0xFF);
    EXPECT_EQ(m.bus->waits->nonseq16[0x08], 9);
}

TEST(GbaBusTiming, ForwardsToTheTableInUse) {
    Machine m;
    gba::GbaBus& bus = *m.bus;
    bus.write16(0x04000204, 0x4317);
    for (uint32_t address : {0x02000000u, 0x03000000u, 0x08000000u, 0x0A000000u, 0x0E000000u, 0x10000000u}) {
        for (uint8_t width : {1, 2, 4}) {
            EXPECT_EQ(bus.access_cycles(address, width, false), gba::waits_access_cycles(*bus.waits, address, width, false));
            EXPECT_EQ(bus.access_cycles(address, width, true), gba::waits_access_cycles(*bus.waits, address, width, true));
        }
        EXPECT_EQ(bus.code_wait(address, true, false), gba::waits_code(*bus.waits, address, true, false));
        EXPECT_EQ(bus.code_wait(address, false, true), gba::waits_code(*bus.waits, address, false, true));
    }
    // The copy has to be taken before the call, because a stall calculation moves prefetch_head.
    // Both calls then start from the same state, and the result and the moved head can be
    // compared.
    RuntimeWaitTable copy = *bus.waits;
    EXPECT_EQ(bus.prefetch_stall(5, 0x08000100, true), gba::waits_prefetch_stall(copy, 5, 0x08000100, true));
    EXPECT_EQ(bus.waits->prefetch_head, copy.prefetch_head);
}

TEST(GbaBusTiming, BindingTheWaitTable) {
    RuntimeWaitTable global;
    // The filler makes an entry that binding failed to copy stand out. The table is declared
    // before the machines, so it outlives any bus that points at it.
    std::memset(&global, 0xEE, sizeof global);
    Machine a, b;
    a.bus->write8(0x04000803, 0x0E);  // EWRAM wait 1 in a's own table
    a.bus->bind_wait_table(&global);
    EXPECT_EQ(gba::GbaBus::wait_table_owner(), a.bus.get());
    EXPECT_EQ(a.bus->waits, &global);
    EXPECT_EQ(global.nonseq16[2], 1);
    a.bus->write8(0x04000803, 0x0C);  // now written through to the global table
    EXPECT_EQ(global.nonseq16[2], 3);
    EXPECT_EQ(a.bus->own_waits.nonseq16[2], 1);
    // One bus at a time can own the bound table. Taking it over first saves the current contents
    // into a's own table, wait 3 included, then points a back at it and loads b's power-on wait of
    // 2. In the reverse order a would be left with b's timings.
    b.bus->bind_wait_table(&global);
    EXPECT_EQ(gba::GbaBus::wait_table_owner(), b.bus.get());
    EXPECT_EQ(a.bus->waits, &a.bus->own_waits);
    EXPECT_EQ(a.bus->own_waits.nonseq16[2], 3);  // copied back before b's table came in
    EXPECT_EQ(global.nonseq16[2], 2);
    b.bus->bind_wait_table(nullptr);
    EXPECT_EQ(gba::GbaBus::wait_table_owner(), nullptr);
    EXPECT_EQ(b.bus->waits, &b.bus->own_waits);
    a.bus->bind_wait_table(&global);
    // Destroying the owner must clear the static owner pointer, otherwise the next bind would copy
    // the table back into a bus that no longer exists.
    a.bus.reset();
    EXPECT_EQ(gba::GbaBus::wait_table_owner(), nullptr);
    EXPECT_EQ(global.nonseq16[2], 3);  // the global table is not written back
}

TEST(GbaBusTiming, RefreshFollowsTheRegisters) {
    Machine m;
    gba::GbaBus& bus = *m.bus;
    // Storing straight into the register array bypasses the bus, so the wait table stays stale
    // until refresh_waitstates is called.
    bus.io.regs[0x204] = 0x17;
    bus.io.regs[0x205] = 0x43;
    bus.waits->nonseq16[2] = 1;
    bus.refresh_waitstates();
    EXPECT_EQ(bus.waits->nonseq16[0x08], 3);
    EXPECT_EQ(bus.waits->prefetch_enabled, 1u);
    // The EWRAM wait set by hand in nonseq16[2] survives the refresh and spreads to the other
    // entries, although memctl still holds the value for wait 2. The refresh thus takes this wait
    // from the table and the cartridge waits from the I/O registers.
    EXPECT_EQ(bus.waits->seq16[2], 1);
    EXPECT_EQ(bus.waits->nonseq32[2], 3);
}

TEST(GbaBusViews, NativeCodeViewOfWorkRam) {
    Machine m;
    gba::GbaBus& bus = *m.bus;
    // The second pass over the last two bytes overwrites the first, leaving 0xE2 and 0xE3 at the
    // end and 0x10 to 0x13 at the start. The view across the wrap must therefore read E2 E3 10 11.
    for (uint32_t i = 0; i < 4; ++i) {
        bus.ewram[0x3FFFE + (i & 1)] = static_cast<uint8_t>(0xE0 + i);
        bus.ewram[i] = static_cast<uint8_t>(0x10 + i);
    }
    EXPECT_EQ(bus.native_code_view(0x02000100, 16), bus.ewram + 0x100);
    EXPECT_EQ(bus.native_code_view(0x02040100, 16), bus.ewram + 0x100);
    EXPECT_EQ(bus.native_code_view(0x0203FFF0, 16), bus.ewram + 0x3FFF0);
    EXPECT_EQ(bus.native_code_view(0x03007F00, 0x100), bus.iwram + 0x7F00);
    // Bytes on both sides of the array's end are not contiguous in host memory, so the view is a
    // stitched copy and not a pointer into EWRAM. Such copies are limited to 64 bytes; a view that
    // does not wrap points directly into the array.
    const uint8_t* wrap = bus.native_code_view(0x0203FFFE, 4);
    ASSERT_NE(wrap, nullptr);
    EXPECT_NE(wrap, bus.ewram + 0x3FFFE);
    const uint8_t expect[] = {bus.ewram[0x3FFFE], bus.ewram[0x3FFFF], bus.ewram[0], bus.ewram[1]};
    EXPECT_EQ(std::memcmp(wrap, expect, 4), 0);
    EXPECT_NE(bus.native_code_view(0x0203FFFE, 64), nullptr);
    EXPECT_EQ(bus.native_code_view(0x0203FFFE, 65), nullptr);
    EXPECT_EQ(bus.native_code_view(0x02000000, 0), nullptr);
    EXPECT_EQ(bus.native_code_view(0x02FFFFFE, 4), nullptr);  // crosses into 0x03
    EXPECT_EQ(bus.native_code_view(0x02FFFFFC, 4), bus.ewram + 0x3FFFC);
    const uint8_t* iwrap = bus.native_code_view(0x03007FFF, 2);
    ASSERT_NE(iwrap, nullptr);
    EXPECT_EQ(iwrap[0], bus.iwram[0x7FFF]);
    EXPECT_EQ(iwrap[1], bus.iwram[0]);
    for (uint32_t address : {0x00000000u, 0x05000000u, 0x06000000u, 0x07000000u, 0x0E000000u, 0xFFFFFFF0u})
        EXPECT_EQ(bus.native_code_view(address, 4), nullptr) << std::hex << address;
}

TEST(GbaBusViews, NativeCodeViewOfMapperPages) {
    Machine plain;
    plain.insert(bustest::patterned(0x10000));
    EXPECT_EQ(plain.bus->native_code_view(0x08000000, 4), nullptr);  // no mapper, no view

    Machine m;
    const std::vector<uint8_t>& rom = bustest::mapper_image();
    m.map(rom);
    gba::GbaBus& bus = *m.bus;
    // Power-on pages: slots 0-7 show 0x0000-0x0FFF, slots 8-15 show 0x0200-0x10FF.
    EXPECT_EQ(bus.native_code_view(0x08000010, 32), rom.data() + 0x10);
    // These 512 bytes cover parts of two 0x200-byte pages. As the pages are neighbours in the
    // image the view is a direct pointer, and the 64-byte limit does not apply.
    EXPECT_EQ(bus.native_code_view(0x08000100, 512), rom.data() + 0x100);  // contiguous pages
    EXPECT_EQ(bus.native_code_view(0x08001004, 16), rom.data() + 0x204);
    // Slot 7 ends at image offset 0xFFF and slot 8 begins at 0x200, so the four bytes come from
    // two places and must be joined in a copy. At 65 bytes the same seam is refused.
    const uint8_t* seam = bus.native_code_view(0x08000FFE, 4);
    ASSERT_NE(seam, nullptr);
    const uint8_t expect[] = {rom[0xFFE], rom[0xFFF], rom[0x200], rom[0x201]};
    EXPECT_EQ(std::memcmp(seam, expect, 4), 0);
    EXPECT_EQ(bus.native_code_view(0x08000FFE, 65), nullptr);
    EXPECT_EQ(bus.native_code_view(0x08002000, 4), nullptr);  // outside the first 8 KiB
    EXPECT_EQ(bus.native_code_view(0x0A000010, 4), rom.data() + 0x10);
}

TEST(GbaBusViews, RawWorkRamCopy) {
    Machine m;
    gba::GbaBus& bus = *m.bus;
    for (uint32_t i = 0; i < 64; ++i) bus.ewram[0x100 + i] = static_cast<uint8_t>(i + 1);
    // The raw copy accepts mirrored addresses but refuses anything a plain memory copy would get
    // wrong: overlapping ranges, a zero length, a range running over the end of its array (0x3FFF0
    // + 32 is past 0x40000), or a side that is not work RAM. On false the caller has to move the
    // data another way.
    EXPECT_TRUE(bus.dma_copy_ram(0x02040100, 0x03000010, 64));
    EXPECT_EQ(std::memcmp(bus.iwram + 0x10, bus.ewram + 0x100, 64), 0);
    EXPECT_TRUE(bus.dma_copy_ram(0x02000100, 0x02000140, 64));  // adjacent, not overlapping
    EXPECT_FALSE(bus.dma_copy_ram(0x02000100, 0x02000120, 64));
    EXPECT_FALSE(bus.dma_copy_ram(0x02000100, 0x02000100, 1));
    EXPECT_FALSE(bus.dma_copy_ram(0x02000100, 0x03000000, 0));
    EXPECT_FALSE(bus.dma_copy_ram(0x0203FFF0, 0x03000000, 32));
    EXPECT_FALSE(bus.dma_copy_ram(0x03000000, 0x03007FF0, 32));
    EXPECT_FALSE(bus.dma_copy_ram(0x06000000, 0x03000000, 4));
    EXPECT_FALSE(bus.dma_copy_ram(0x02000000, 0x05000000, 4));
}

namespace {

class RecordingObserver : public gba::BusWriteObserver {
public:
    struct Write {
        uint8_t region;
        uint64_t offset;
        uint32_t address;
        uint8_t width;
        uint32_t old_value;
        uint32_t new_value;
    };
    // Returning true makes the bus drop the write. The call comes before the store, so the old
    // value is still in memory, and the write is recorded here even when it is vetoed.
    bool on_bus_write(uint8_t region, uint64_t offset, uint32_t address, uint8_t width, uint32_t old_value,
                      uint32_t new_value) override {
        writes.push_back({region, offset, address, width, old_value, new_value});
        return address == veto;
    }
    void on_bus_read(uint32_t address) override { reads.push_back(address); }
    std::vector<Write> writes;
    std::vector<uint32_t> reads;
    // The default is an address that the test never writes, so nothing is vetoed until the test
    // chooses one.
    uint32_t veto = 0xFFFFFFFF;
};

}  // namespace

TEST(GbaBusObserver, SeesWritesWithOldValuesAndMayVeto) {
    Machine m;
    gba::GbaBus& bus = *m.bus;
    RecordingObserver obs;
    bus.observer = &obs;
    bus.ewram[0x10] = 0x44;
    bus.write16(0x02040010, 0xBEEF);
    bus.write8(0x03000001, 1);
    bus.write32(0x05000000, 2);
    bus.write16(0x06017FFE, 3);
    bus.write32(0x06017FFE, 4);  // past the 96 KiB: old value 0
    bus.write8(0x070003FF, 5);
    bus.write16(0x04000200, 6);
    obs.veto = 0x02000020;
    bus.write32(0x02000020, 0x12345678);
    // The vetoed write is among the eight, since the observer is told before the bus decides. The
    // first record keeps the mirrored address 0x02040010 as given, while its offset is already
    // folded to 0x10.
    ASSERT_EQ(obs.writes.size(), 8u);
    const RecordingObserver::Write& w0 = obs.writes[0];
    EXPECT_EQ(w0.region, 0);
    EXPECT_EQ(w0.offset, 0x10u);
    EXPECT_EQ(w0.address, 0x02040010u);
    EXPECT_EQ(w0.width, 2);
    EXPECT_EQ(w0.old_value, 0x0044u);
    EXPECT_EQ(w0.new_value, 0xBEEFu);
    // Observer region numbers are a numbering of their own, with EWRAM as 0 and I/O as 5. They are
    // not the values of gba::Region, where BIOS comes first.
    const uint8_t regions[] = {0, 1, 2, 3, 3, 4, 5, 0};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(obs.writes[i].region, regions[i]) << i;
    EXPECT_EQ(obs.writes[4].old_value, 0u);
    EXPECT_EQ(obs.writes[6].offset, 0x200u);
    EXPECT_EQ(bus.read32(0x02000020), 0u);  // vetoed
    EXPECT_EQ(bus.io.ie(), 6u);
    bus.read16(0x04000004);
    bus.read16(0x02000000);
    // The I/O read is reported and the EWRAM read is not.
    ASSERT_EQ(obs.reads.size(), 1u);
    EXPECT_EQ(obs.reads[0], 0x04000004u);
    // The ranges are valid, yet the copy is refused while an observer is attached, because a raw
    // memory copy would change RAM without reporting the writes.
    EXPECT_FALSE(bus.dma_copy_ram(0x02000000, 0x03000000, 4));
}

// ---- BUS0 --------------------------------------------------------------------------------

namespace {

// The multipliers differ between most of the memories, so contents restored into the wrong array
// or shifted by a byte do not match, and the seed separates the saved machine from the one being
// loaded. The arrays are filled directly, without touching the bus counters.
void fill_machine(gba::GbaBus& bus, uint8_t seed) {
    for (uint32_t i = 0; i < gba::kEwramSize; ++i) bus.ewram[i] = static_cast<uint8_t>(i * 3 + seed);
    for (uint32_t i = 0; i < gba::kIwramSize; ++i) bus.iwram[i] = static_cast<uint8_t>(i * 5 + seed);
    for (uint32_t i = 0; i < gba::kPaletteSize; ++i) bus.palette[i] = static_cast<uint8_t>(i + seed);
    for (uint32_t i = 0; i < gba::kVramSize; ++i) bus.vram[i] = static_cast<uint8_t>(i * 11 + seed);
    for (uint32_t i = 0; i < gba::kOamSize; ++i) bus.oam[i] = static_cast<uint8_t>(i * 13 + seed);
}

std::vector<uint8_t> payload_of(const gba::GbaBus& bus) {
    kelvarune::debug::SnapshotWriter w;
    bus.serialize(w);
    return w.data;
}

// The memories add up to 395264 bytes, and the 13 bytes of fixed state after them bring the core
// to 395277. The clock, the mapper and a 12-byte tail follow in that order, 395428 bytes in total.
// The lengths at which a shorter payload is accepted are built from these constants.
constexpr size_t kMemoryBytes = 0x40000 + 0x8000 + 0x400 + 0x18000 + 0x400;
constexpr size_t kCoreBytes = kMemoryBytes + 4 + 1 + 8;
constexpr size_t kRtcBytes = 42;
constexpr size_t kMapperBytes = 97;

// A clock that stands still, so that two payloads taken apart in time agree.
void still_clock(gba::GbaBus& bus) {
    bus.rtc.fixed_epoch = true;
    bus.rtc.epoch_seconds = 1'000'000;
    bus.rtc.seed_boot_time();
}

}  // namespace

TEST(GbaBusSnapshot, RoundTrip) {
    const std::vector<uint8_t>& image = bustest::mapper_image();
    Machine a;
    a.map(image);
    fill_machine(*a.bus, 1);
    still_clock(*a.bus);
    a.bus->rtc.active = true;
    a.bus->rtc.status = 0x40;
    a.bus->last_bios_word = 0x12345678;
    a.bus->bios_readable = false;
    a.bus->unmapped_count = 77;
    bustest::matrix_command(*a.bus, 0x11, 0x2400000, 0x400, 2);
    a.bus->write8(0x04000803, 0x0E);
    a.bus->write16(0x04000204, 0x4317);
    a.bus->waits->prefetch_head = 0x0800010A;
    const std::vector<uint8_t> saved = payload_of(*a.bus);
    EXPECT_EQ(saved.size(), kCoreBytes + kRtcBytes + kMapperBytes + 12);

    Machine b;
    b.map(image);
    still_clock(*b.bus);
    // The bus payload does not carry the WAITCNT register, so the loading machine must have its
    // I/O registers in place before deserialize. The cartridge waits are rebuilt from them, which
    // the check of nonseq16[8] relies on.
    b.bus->io.regs[0x204] = 0x17;  // the I/O payload comes back first in a real load
    b.bus->io.regs[0x205] = 0x43;
    kelvarune::debug::SnapshotReader r(saved.data(), saved.size());
    const uint64_t video_writes = b.bus->video_writes;
    ASSERT_TRUE(b.bus->deserialize(r));
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.at_end());
    EXPECT_GT(b.bus->video_writes, video_writes);  // the loaded video memory is new to the renderer
    EXPECT_EQ(std::memcmp(a.bus->ewram, b.bus->ewram, gba::kEwramSize), 0);
    EXPECT_EQ(std::memcmp(a.bus->vram, b.bus->vram, gba::kVramSize), 0);
    EXPECT_EQ(b.bus->last_bios_word, 0x12345678u);
    EXPECT_FALSE(b.bus->bios_readable);
    EXPECT_EQ(b.bus->unmapped_count, 77u);
    EXPECT_EQ(b.bus->memctl, 0x0E000020u);
    EXPECT_EQ(b.bus->waits->nonseq16[2], 1);
    EXPECT_EQ(b.bus->waits->nonseq32[2], 3);
    EXPECT_EQ(b.bus->waits->prefetch_head, 0x0800010Au);
    EXPECT_EQ(b.bus->waits->nonseq16[8], 3);
    EXPECT_TRUE(b.bus->rtc.active);
    EXPECT_EQ(b.bus->rtc.status, 0x40);
    EXPECT_EQ(b.bus->matrix.map[2], 0x2400000u);
    EXPECT_EQ(b.bus->read8(0x08000400), image[0x2400000]);
    // Saving the loaded machine again must give the same bytes, which also covers serialized
    // fields that have no check of their own above. It works because both clocks were stopped at
    // the same moment.
    EXPECT_EQ(payload_of(*b.bus), saved);
}

TEST(GbaBusSnapshot, ShorterFormsAndTruncation) {
    const std::vector<uint8_t>& image = bustest::mapper_image();
    Machine a;
    a.map(image);
    fill_machine(*a.bus, 9);
    still_clock(*a.bus);
    a.bus->rtc.status = 0x40;
    bustest::matrix_command(*a.bus, 1, 0x200, 0x400, 1);
    a.bus->write8(0x04000803, 0x0E);
    const std::vector<uint8_t> saved = payload_of(*a.bus);

    struct Case {
        size_t length;
        bool accepted;
        bool clock_restored;
        bool mapper_restored;
        uint32_t memctl;
    };
    // A payload may end exactly after the core, the clock, the mapper or the tail, and a length
    // between those points is refused. A section that is absent leaves its device at its power-on
    // state, and an absent tail puts memctl back to 0x0D000020.
    const Case cases[] = {
        {0, false, false, false, 0},
        {1000, false, false, false, 0},
        {kMemoryBytes, false, false, false, 0},
        {kCoreBytes - 1, false, false, false, 0},
        {kCoreBytes, true, false, false, 0x0D000020},
        {kCoreBytes + 20, false, false, false, 0},
        {kCoreBytes + kRtcBytes, true, true, false, 0x0D000020},
        {kCoreBytes + kRtcBytes + 50, false, false, false, 0},
        {kCoreBytes + kRtcBytes + kMapperBytes, true, true, true, 0x0D000020},
        {kCoreBytes + kRtcBytes + kMapperBytes + 5, false, false, false, 0},
        {saved.size() - 1, false, false, false, 0},
        {saved.size(), true, true, true, 0x0E000020},
    };
    for (const Case& c : cases) {
        Machine b;
        b.map(image);
        fill_machine(*b.bus, 200);
        still_clock(*b.bus);
        // 0x0B gives an EWRAM wait of 4, which differs from both the saved wait of 1 and the
        // power-on wait of 2. The checks can therefore tell an untouched machine from a restored
        // one and from one set back to defaults.
        b.bus->write8(0x04000803, 0x0B);
        b.bus->unmapped_count = 5;
        kelvarune::debug::SnapshotReader r(saved.data(), c.length);
        EXPECT_EQ(b.bus->deserialize(r), c.accepted) << c.length;
        if (!c.accepted) {
            // Nothing of a refused payload reaches the machine.
            EXPECT_EQ(b.bus->ewram[1], static_cast<uint8_t>(3 + 200)) << c.length;
            EXPECT_EQ(b.bus->oam[0x3FF], static_cast<uint8_t>(0x3FF * 13 + 200)) << c.length;
            EXPECT_EQ(b.bus->unmapped_count, 5u) << c.length;
            EXPECT_EQ(b.bus->memctl, 0x0B000020u) << c.length;
            EXPECT_EQ(b.bus->waits->nonseq16[2], 4) << c.length;
            continue;
        }
        EXPECT_EQ(std::memcmp(a.bus->ewram, b.bus->ewram, gba::kEwramSize), 0) << c.length;
        EXPECT_EQ(b.bus->unmapped_count, 0u) << c.length;
        EXPECT_EQ(b.bus->rtc.status, c.clock_restored ? 0x40 : 0) << c.length;
        // Slot 2 covers 0x400 to 0x5FF. The saved command pointed it at 0x200, while the power-on
        // mapping shows 0x400, so the value tells whether the mapper section was applied.
        EXPECT_EQ(b.bus->matrix.map[2], c.mapper_restored ? 0x200u : 0x400u) << c.length;
        EXPECT_EQ(b.bus->memctl, c.memctl) << c.length;
        EXPECT_EQ(b.bus->waits->nonseq16[2], c.memctl == 0x0E000020 ? 1 : 2) << c.length;
    }
}

TEST(GbaBusSnapshot, EwramWaitOutsideOneToFifteenIsIgnored) {
    for (uint32_t stored : {0u, 16u, 0xFFFFFFFFu}) {
        Machine a;
        std::vector<uint8_t> saved = payload_of(*a.bus);
        // The wait is a little-endian word in the middle of the 12-byte tail, 8 bytes from the end
        // of the payload. A field appended to the payload would move it, and this patch would then
        // hit something else.
        const size_t at = saved.size() - 8;
        for (int i = 0; i < 4; ++i) saved[at + i] = static_cast<uint8_t>(stored >> (8 * i));
        Machine b;
        // The target starts with wait 1, so the expected 2 proves that the old wait was not kept.
        // A wait out of range does not refuse the payload; the load succeeds and falls back to the
        // default.
        b.bus->write8(0x04000803, 0x0E);
        kelvarune::debug::SnapshotReader r(saved.data(), saved.size());
        ASSERT_TRUE(b.bus->deserialize(r));
        EXPECT_EQ(b.bus->waits->nonseq16[2], 2) << stored;  // the power-on wait
    }
}

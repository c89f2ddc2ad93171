/*
 * Tests the mapper that shows pages of a cartridge image larger than 32 MiB inside the first 8 KiB
 * of its address space. Source, destination and size registers are loaded first, and a write to
 * the command register then applies them to a table of sixteen 512-byte pages that translate()
 * consults. The cases cover activation, the power-on table, register decoding and masking, limits
 * at the end of a page or image, and snapshots. No real image is needed, since configure() takes
 * the claimed size separately from the header bytes.
 */
#include "gba/cart/gba_matrix_memory.h"

#include "../bus_test_support.h"

#include "base/snapshot.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint64_t k48MiB = 48ull << 20;

// Only byte 0xAC of the image is looked at.
std::vector<uint8_t> header_with_code(char first) {
    std::vector<uint8_t> header(0x100, 0);
    header[0xAC] = static_cast<uint8_t>(first);
    return header;
}

gba::GbaMatrixMemory active_mapper() {
    gba::GbaMatrixMemory mapper;
    const auto header = header_with_code('M');
    mapper.configure(header.data(), k48MiB);
    return mapper;
}

uint64_t translated(const gba::GbaMatrixMemory& mapper, uint64_t offset, uint64_t n = 1) {
    // Starts with all bits set, so a translation that fails without storing anything can't pass
    // for a real offset.
    uint64_t out = ~0ull;
    EXPECT_TRUE(mapper.translate(offset, n, &out)) << std::hex << offset;
    return out;
}

}  // namespace

TEST(MatrixMemory, ActivatesOnlyForLargeImagesWithAnMCode) {
    struct Case {
        char code;
        uint64_t size;
        bool active;
    };
    // The limit itself is outside: exactly 32 MiB stays inactive and one byte more activates. The
    // buffer holds just 0x100 bytes, so configure() must not read as far as the size it is told.
    const Case cases[] = {{'M', k48MiB, true}, {'B', k48MiB, false}, {'M', 32ull << 20, false}, {'M', (32ull << 20) + 1, true}};
    for (const Case& c : cases) {
        gba::GbaMatrixMemory mapper;
        const auto header = header_with_code(c.code);
        mapper.configure(header.data(), c.size);
        EXPECT_EQ(mapper.active, c.active) << c.code << " " << c.size;
        EXPECT_EQ(mapper.rom_size, c.size);
    }
    gba::GbaMatrixMemory none;
    none.configure(nullptr, k48MiB);
    EXPECT_FALSE(none.active);
}

TEST(MatrixMemory, PowerOnMapping) {
    const gba::GbaMatrixMemory mapper = active_mapper();
    // Page 8 (0x1000 / 0x200) points at 0x200 at power-on, so 0x1004 keeps its offset 4 and
    // becomes 0x204. Pages 0 to 7 map to themselves.
    EXPECT_EQ(translated(mapper, 0x1004), 0x204u);
    EXPECT_EQ(translated(mapper, 0x0204), 0x204u);
    EXPECT_EQ(translated(mapper, 0x1FFF), 0x11FFu);
    EXPECT_EQ(translated(mapper, 0x2000), 0x2000u);  // above 8 KiB: never remapped
    EXPECT_EQ(mapper.source, 0x200u);
    EXPECT_EQ(mapper.dest, 0x1000u);
    EXPECT_EQ(mapper.length, 0x1000u);
    // The high-water mark is the end of the furthest source range used: 0x200 + 0x1000. The
    // power-on table isn't counted as a remap.
    EXPECT_EQ(mapper.high_water, 0x1200u);
    EXPECT_EQ(mapper.remap_count, 0u);
}

TEST(MatrixMemory, InactiveTranslationIsABoundsCheck) {
    gba::GbaMatrixMemory mapper;
    const auto header = header_with_code('B');
    mapper.configure(header.data(), 0x1000);
    uint64_t out = 0;
    EXPECT_TRUE(mapper.translate(0xFFE, 2, &out));
    EXPECT_EQ(out, 0xFFEu);
    // The whole range must fit, not just its start: 0xFFF + 2 passes the size 0x1000. An empty
    // range and a null result pointer are refused as well.
    EXPECT_FALSE(mapper.translate(0xFFF, 2, &out));
    EXPECT_FALSE(mapper.translate(0x1000, 1, &out));
    EXPECT_FALSE(mapper.translate(0, 0, &out));
    EXPECT_FALSE(mapper.translate(0, 1, nullptr));
}

TEST(MatrixMemory, RemapThroughRegisters) {
    gba::GbaMatrixMemory mapper = active_mapper();
    mapper.write32(0x08800104, 0x2400000);
    mapper.write32(0x08800108, 0x400);
    // The size register counts 512-byte pages, so 2 means 0x400 bytes. The command must be written
    // last, because it uses the values that stand at that moment.
    mapper.write16(0x0880010C, 2);
    mapper.write32(0x08800100, 0x11);
    // Destination 0x400 is page 2, and the second page continues at source + 0x200.
    EXPECT_EQ(mapper.map[2], 0x2400000u);
    EXPECT_EQ(mapper.map[3], 0x2400200u);
    EXPECT_EQ(mapper.remap_count, 1u);
    EXPECT_EQ(mapper.high_water, 0x2400400u);
    EXPECT_EQ(translated(mapper, 0x400), 0x2400000u);
    // An invalid layout stores the command and changes nothing else.
    mapper.write32(0x08800108, 0x1E00);
    mapper.write32(0x08800100, 1);
    EXPECT_EQ(mapper.command, 1u);
    EXPECT_EQ(mapper.map[15], 0x1000u);
    EXPECT_EQ(mapper.remap_count, 1u);
    // The upper-half address lands in the low half; other selections are ignored.
    mapper.write16(0x08800102, 0x0011);
    EXPECT_EQ(mapper.command, 0x11u);
    mapper.write32(0x08800110, 5);
    mapper.write32(0x0A800104, 0xFFFFFFFF);  // any 32 MiB window
    // Source and destination are masked to the bits they hold, so all ones read back as 0x3FFFFFF
    // and 0x7FFFFF.
    EXPECT_EQ(mapper.source, 0x3FFFFFFu);
    mapper.write32(0x08800108, 0xFFFFFFFF);
    EXPECT_EQ(mapper.dest, 0x7FFFFFu);
    mapper.write32(0x0880010C, 0);  // zero keeps the length
    EXPECT_EQ(mapper.length, 0x400u);
    mapper.write32(0x08800200, 3);  // not a register address
    EXPECT_EQ(mapper.command, 0x11u);
    EXPECT_TRUE(gba::GbaMatrixMemory::is_register_address(0x0C8001FF));
    EXPECT_FALSE(gba::GbaMatrixMemory::is_register_address(0x08800000));
}

TEST(MatrixMemory, InactiveMapperIgnoresRegisterWrites) {
    gba::GbaMatrixMemory mapper;
    mapper.write32(0x08800104, 0x1234);
    mapper.write16(0x08800100, 1);
    EXPECT_EQ(mapper.source, 0u);
    EXPECT_EQ(mapper.command, 0u);
}

TEST(MatrixMemory, ReadsAtTheEndOfThePage) {
    gba::GbaMatrixMemory mapper = active_mapper();
    // Puts the image's last page at offset 0. A two-byte read at 0x1FE ends exactly with the page;
    // at 0x1FF its second byte would lie behind the image.
    bustest::matrix_command(mapper, 1, k48MiB - 0x200, 0, 1);  // the last page of the image
    uint64_t out = 0;
    EXPECT_TRUE(mapper.translate(0x1FE, 2, &out));
    EXPECT_EQ(out, k48MiB - 2);
    EXPECT_FALSE(mapper.translate(0x1FF, 2, &out));
}

TEST(MatrixMemory, SnapshotRoundTripAndMismatch) {
    gba::GbaMatrixMemory source = active_mapper();
    bustest::matrix_command(source, 0x11, 0x2400000, 0x400, 2);
    kelvarune::debug::SnapshotWriter w;
    source.serialize(w);
    ASSERT_EQ(w.data.size(), 97u);

    gba::GbaMatrixMemory same = active_mapper();
    kelvarune::debug::SnapshotReader r(w.data.data(), w.data.size());
    ASSERT_TRUE(same.deserialize(r));
    EXPECT_TRUE(same.active);
    EXPECT_EQ(same.map[2], 0x2400000u);
    EXPECT_EQ(same.remap_count, 1u);

    gba::GbaMatrixMemory other;
    const auto header = header_with_code('M');
    other.configure(header.data(), k48MiB + 0x200);
    kelvarune::debug::SnapshotReader r2(w.data.data(), w.data.size());
    // A snapshot from an image of another size still loads successfully, so the reader can go on,
    // but the mapper is switched off and its table cleared. It keeps its own ROM size.
    ASSERT_TRUE(other.deserialize(r2));
    EXPECT_FALSE(other.active);
    EXPECT_EQ(other.rom_size, k48MiB + 0x200);
    EXPECT_EQ(other.length, 0x1000u);
    EXPECT_EQ(other.map[2], 0u);
    EXPECT_EQ(other.remap_count, 0u);

    gba::GbaMatrixMemory cut = active_mapper();
    kelvarune::debug::SnapshotReader r3(w.data.data(), 96);
    EXPECT_FALSE(cut.deserialize(r3));
    // A load cut short by one byte leaves the power-on table in place.
    EXPECT_EQ(cut.map[2], 0x400u);
}

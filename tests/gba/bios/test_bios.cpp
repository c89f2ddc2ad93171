/*
 * Checks a BIOS image holder in two ways: its little-endian reads, which must give 0 for anything
 * past the 16 KiB image, and its file loading, which accepts an image by size and optionally by
 * SHA-1 digest. Some tests fill the image array directly and set the loaded flag themselves, so
 * reads can be judged without a file. The others write files into a scratch directory, load them
 * and look at the flag, the recorded digest, the error text and what reads then return.
 */
#include "gba/bios/gba_bios.h"

#include "base/sha1.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <string>

namespace {

constexpr const char* kReplacementBiosSha1 = "2e41f9d30ecdf1c4540edf89ac16f49bf327edb7";

// The step of 13 is odd, so the low byte runs through all 256 values before it repeats: 1, 14, 27
// and so on. Byte 0 is 1, so a read of 0 there can't be mistaken for image data.
std::string image_of(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + 1);
    return bytes;
}

}  // namespace

TEST(GbaBios, BeforeALoadEveryReadIsZero) {
    gba::GbaBios bios;
    EXPECT_FALSE(bios.loaded);
    EXPECT_TRUE(bios.sha1_hex.empty());
    for (uint32_t off : {0u, 4u, 0x3FFCu}) {
        EXPECT_EQ(bios.read8(off), 0);
        EXPECT_EQ(bios.read32(off), 0u);
    }
}

// Halfword and word reads are their bytes in little-endian order wherever they fit the image,
// and 0 wherever any byte lies past it.
TEST(GbaBios, WideReadsAreTheirBytesAtEveryOffset) {
    gba::GbaBios bios;
    const std::string bytes = image_of(gba::GbaBios::kSize);
    for (uint32_t i = 0; i < gba::GbaBios::kSize; ++i) bios.image[i] = static_cast<uint8_t>(bytes[i]);
    bios.loaded = true;
    // Builds the reference value from read8 alone. With width 4 at 0x3FFD, the last byte would be
    // 0x4000, so the whole result is 0 and not the three bytes that exist.
    const auto composed = [&](uint32_t off, uint32_t width) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < width; ++i) {
            if (off + i >= gba::GbaBios::kSize) return 0u;
            v |= uint32_t{bios.read8(off + i)} << (8 * i);
        }
        return v;
    };
    // Runs four offsets past the end, so reads that straddle the edge and reads wholly outside are
    // both covered.
    for (uint32_t off = 0; off < gba::GbaBios::kSize + 4; ++off) {
        ASSERT_EQ(bios.read16(off), composed(off, 2)) << std::hex << off;
        ASSERT_EQ(bios.read32(off), composed(off, 4)) << std::hex << off;
    }
    // The loop compares reads only with other reads; this ties read8 to the bytes that were
    // stored.
    EXPECT_EQ(bios.read8(0x1234), static_cast<uint8_t>(bytes[0x1234]));
    // Adding the width to this offset wraps to 2 in 32 bits, so a bounds check written as a plain
    // sum would let it through.
    EXPECT_EQ(bios.read32(0xFFFFFFFE), 0u);
}

TEST(GbaBios, LoadsTheReplacementBios) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const std::string path = kvtest::testrom("cult-of-gba-bios/bios.bin");
    const std::string bytes = [&] {
        const auto v = kvtest::read_bytes(path);
        return std::string(v.begin(), v.end());
    }();
    ASSERT_EQ(bytes.size(), 16384u);
    gba::GbaBios bios;
    std::string error;
    ASSERT_TRUE(bios.load_from_file(path, kReplacementBiosSha1, &error)) << error;
    EXPECT_TRUE(bios.loaded);
    EXPECT_EQ(bios.sha1_hex, kReplacementBiosSha1);
    EXPECT_TRUE(error.empty());
    // The cast through uint8_t keeps a byte of 0x80 or more from being sign-extended where char is
    // signed.
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
    EXPECT_EQ(bios.read8(0x10), byte(0x10));
    EXPECT_EQ(bios.read16(0x11), byte(0x11) | byte(0x12) << 8);  // no alignment
    EXPECT_EQ(bios.read32(0x3FFC), byte(0x3FFC) | byte(0x3FFD) << 8 | byte(0x3FFE) << 16 | byte(0x3FFF) << 24);
    EXPECT_EQ(bios.read32(0x3FFD), 0u);
    EXPECT_EQ(bios.read16(0x3FFF), 0u);
    EXPECT_EQ(bios.read8(0x3FFF), byte(0x3FFF));
    EXPECT_EQ(bios.read8(0x4000), 0u);
    EXPECT_EQ(bios.read32(0xFFFFFFFF), 0u);
}

TEST(GbaBios, DigestChecks) {
    kvtest::ScratchDir dir;
    const std::string bytes = image_of(16384);
    const std::string path = dir.write("bios.bin", bytes);
    const std::string digest = gba::sha1(bytes.data(), bytes.size()).hex();

    gba::GbaBios any;
    // An empty expected digest accepts any image of the right size, and the digest is still
    // recorded.
    EXPECT_TRUE(any.load_from_file(path, ""));
    EXPECT_EQ(any.sha1_hex, digest);

    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The comparison covers case and full length: the same digest in capitals, one digit short or
    // one digit long is refused.
    for (const std::string& wrong : {upper, std::string(gba::kRetailBiosSha1), digest.substr(0, 39), digest + "0"}) {
        gba::GbaBios bios;
        std::string error;
        EXPECT_FALSE(bios.load_from_file(path, wrong, &error));
        EXPECT_FALSE(bios.loaded);
        EXPECT_EQ(bios.read8(0), 0u);  // a failed load serves nothing
        EXPECT_EQ(error, "BIOS SHA-1 mismatch: got " + digest + " expected " + wrong);
        // After a mismatch the computed digest stays readable although the image isn't served.
        EXPECT_EQ(bios.sha1_hex, digest);
    }
    gba::GbaBios quiet;
    // Callers may pass null for the error text; the load still fails normally.
    EXPECT_FALSE(quiet.load_from_file(path, upper, nullptr));
}

TEST(GbaBios, FileErrors) {
    kvtest::ScratchDir dir;
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {dir.file("missing.bin"), "open failed: " + dir.file("missing.bin")},
        {dir.write("short.bin", image_of(16383)), "BIOS size mismatch: expected 16384 bytes, got 16383"},
        {dir.write("long.bin", image_of(16385)), "BIOS size mismatch: expected 16384 bytes, got 16385"},
        {dir.write("empty.bin", ""), "BIOS size mismatch: expected 16384 bytes, got 0"},
    };
    for (const Case& c : cases) {
        gba::GbaBios bios;
        // Loading a good image first shows that a failed load also clears what an earlier one left
        // behind.
        ASSERT_TRUE(bios.load_from_file(dir.write("good.bin", image_of(16384)), ""));
        std::string error;
        EXPECT_FALSE(bios.load_from_file(c.path, "", &error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(bios.loaded);
        EXPECT_TRUE(bios.sha1_hex.empty());
    }
    // A folder opens on some systems and a FIFO without a writer would block; neither is an image.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const std::string& path : {dir.path(), dir.file("fifo")}) {
        gba::GbaBios bios;
        std::string error;
        EXPECT_FALSE(bios.load_from_file(path, "", &error));
        EXPECT_EQ(error, path + " is not a regular file");
        EXPECT_FALSE(bios.loaded);
    }
}

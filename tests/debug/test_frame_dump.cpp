// PNG and BMP frame dumps, read back by an independent decoder.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "base/png.h"
#include "debug/frame_dump.h"
#include "support/files/paths.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

namespace {

namespace fs = std::filesystem;
using kelvarune::debug::write_bmp;
using kelvarune::debug::write_png;

// Writes RGB frames of noise through the PNG and BMP writers and checks the result both as raw
// bytes and as decoded pixels. The frames come from a seeded generator, so a failing case repeats
// with the same input. The fixture gives each test its own folder, and its decode helper compares
// a file with the frame that produced it. The byte readers pick numbers out at fixed offsets,
// big-endian for PNG and little-endian for BMP and deflate lengths. The later tests cover writes
// that replace a file, and writes that fail and must leave no temporary file.
std::vector<uint8_t> random_frame(uint32_t width, uint32_t height, uint32_t seed) {
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3);
    std::mt19937 rng(seed);
    for (uint8_t& b : frame) b = static_cast<uint8_t>(rng());
    return frame;
}

class FrameDump : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("kv_frame_dump_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was cut short never reaches TearDown, and the tests that count directory
        // entries need an empty folder.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Decodes with stb_image and checks the pixels are exactly the input.
    void expect_decodes_to(const std::string& file, const std::vector<uint8_t>& frame, uint32_t width,
                           uint32_t height) {
        const std::vector<uint8_t> bytes = kvtest::read_bytes(file);
        int w = 0, h = 0, comp = 0;
        // The last argument asks for 3 channels, but comp still reports what the file holds, so
        // the check on it fails for a file with alpha.
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &comp, 3);
        // ASSERT leaves only this helper, before there are pixels to free; the calling test goes
        // on.
        ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
        EXPECT_EQ(w, static_cast<int>(width));
        EXPECT_EQ(h, static_cast<int>(height));
        EXPECT_EQ(comp, 3);
        EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + frame.size()), frame);
        stbi_image_free(pixels);
    }

    fs::path dir_;
};

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    // The casts come before the shifts because a byte promotes to int, where 0x80 << 24 would not
    // fit.
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
// For example, bytes 36 C2 01 00 give 0xC236 | (1 << 16) = 115254.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

TEST_F(FrameDump, PngDecodesToTheInputPixels) {
    const std::pair<uint32_t, uint32_t> sizes[] = {{240, 160}, {1, 1}, {480, 160}, {17, 3}, {896, 864}};
    uint32_t seed = 1;
    for (const auto& [w, h] : sizes) {
        const std::vector<uint8_t> frame = random_frame(w, h, seed++);
        const std::string file = path("f.png");
        std::string error;
        ASSERT_TRUE(write_png(file, frame.data(), w, h, &error)) << error;
        expect_decodes_to(file, frame, w, h);
        EXPECT_FALSE(fs::exists(file + ".tmp"));
    }
}

// Walks the stored deflate blocks of the single IDAT chunk; returns their lengths.
std::vector<uint32_t> stored_blocks(const std::vector<uint8_t>& png) {
    // A chunk has 12 bytes of length, type and CRC around its data, and IHDR holds 13 bytes, so 33
    // is where the next chunk's length field starts.
    size_t at = 8 + 12 + 13;  // signature, IHDR
    EXPECT_EQ(std::string(png.begin() + at + 4, png.begin() + at + 8), "IDAT");
    const size_t data = at + 8;
    EXPECT_EQ(png[data], 0x78);
    EXPECT_EQ(png[data + 1], 0x01);
    std::vector<uint32_t> lengths;
    size_t p = data + 2;
    for (;;) {
        const uint32_t len = le16(png, p + 1);
        // A stored block opens with one header byte, the length and its ones' complement; a length
        // of 65535 is followed by 0.
        EXPECT_EQ(le16(png, p + 3), (~len) & 0xFFFF);
        lengths.push_back(len);
        const bool last = png[p] == 1;
        EXPECT_TRUE(png[p] == 0 || png[p] == 1);
        p += 5 + len;
        if (last) break;
    }
    EXPECT_EQ(p + 4, data + be32(png, at));  // then Adler-32 ends the chunk data
    return lengths;
}

TEST_F(FrameDump, PngLayoutOfNativeAndWideFrames) {
    const std::vector<uint8_t> native = kelvarune::debug::encode_png(random_frame(240, 160, 9).data(), 240, 160);
    // Each row gains one filter byte, so the data is 160 * (1 + 720) = 115360 bytes, and a 16-bit
    // block length splits that into 65535 + 49825.
    EXPECT_EQ(stored_blocks(native), (std::vector<uint32_t>{65535, 49825}));
    const std::vector<uint8_t> wide = kelvarune::debug::encode_png(random_frame(480, 160, 9).data(), 480, 160);
    const std::vector<uint32_t> blocks = stored_blocks(wide);
    EXPECT_EQ(blocks.size(), 4u);
    uint64_t total = 0;
    for (uint32_t len : blocks) total += len;
    // 160 * (1 + 1440) = 230560 is more than three full blocks of 65535, hence the four above.
    EXPECT_EQ(total, 230560u);

    const std::vector<uint8_t> iend = {0, 0, 0, 0, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(std::vector<uint8_t>(native.end() - 12, native.end()), iend);
    // The width follows the 8-byte signature and the 4-byte length and type of IHDR, at 8 + 4 + 4
    // = 16.
    EXPECT_EQ(be32(native, 16), 240u);
    EXPECT_EQ(be32(native, 20), 160u);
    EXPECT_EQ(std::vector<uint8_t>(native.begin() + 24, native.begin() + 29), (std::vector<uint8_t>{8, 2, 0, 0, 0}));
}

TEST_F(FrameDump, BmpLayoutAndPixels) {
    struct Case {
        uint32_t w, h, row, size;
    };
    // Rows are padded to a multiple of 4 bytes: 7 pixels take 21 bytes and are stored as 24, so 3
    // rows make 72 after the 54 header bytes. 240 pixels take 720 and need no padding.
    for (const Case& c : {Case{240, 160, 720, 115254}, Case{1, 5, 4, 54 + 20}, Case{7, 3, 24, 54 + 72}}) {
        const std::vector<uint8_t> frame = random_frame(c.w, c.h, c.w);
        const std::string file = path("f.bmp");
        std::string error;
        ASSERT_TRUE(write_bmp(file, frame.data(), c.w, c.h, &error)) << error;
        const std::vector<uint8_t> bmp = kvtest::read_bytes(file);
        ASSERT_EQ(bmp.size(), c.size);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        EXPECT_EQ(le32(bmp, 2), c.size);
        EXPECT_EQ(le32(bmp, 10), 54u);
        EXPECT_EQ(le32(bmp, 14), 40u);
        EXPECT_EQ(le32(bmp, 18), c.w);
        EXPECT_EQ(le32(bmp, 22), c.h);
        EXPECT_EQ(le16(bmp, 26), 1u);
        EXPECT_EQ(le16(bmp, 28), 24u);
        EXPECT_EQ(le32(bmp, 34), c.row * c.h);
        EXPECT_EQ(le32(bmp, 38), 2835u);
        // Bottom row first, B G R, zero padding.
        EXPECT_EQ(bmp[54], frame[(c.h - 1) * c.w * 3 + 2]);
        EXPECT_EQ(bmp[56], frame[(c.h - 1) * c.w * 3]);
        // Looks at the first stored row only, bytes 21 to 23 for the width of 7; the loop is empty
        // for the width of 240.
        for (uint32_t pad = c.w * 3; pad < c.row; ++pad) EXPECT_EQ(bmp[54 + pad], 0);
        expect_decodes_to(file, frame, c.w, c.h);
    }
}

TEST_F(FrameDump, MissingFolderFailsAndCreatesNothing) {
    const std::vector<uint8_t> frame = random_frame(4, 4, 2);
    const std::string file = path("missing/f.png");
    // Both writers must keep the same signature to share this list. A function pointer carries no
    // default arguments, so the error argument is always spelled out.
    for (auto writer : {write_png, write_bmp}) {
        std::string error;
        EXPECT_FALSE(writer(file, frame.data(), 4, 4, &error));
        // rfind with position 0 is a prefix test, which leaves the rest of the message open.
        EXPECT_EQ(error.rfind("frame_dump: cannot open " + file + ".tmp", 0), 0u) << error;
        EXPECT_FALSE(writer(file, frame.data(), 4, 4, nullptr));
    }
    EXPECT_FALSE(fs::exists(path("missing")));
}

TEST_F(FrameDump, ReplacesAnExistingFileWhole) {
    const std::string file = path("f.png");
    const std::vector<uint8_t> big = random_frame(64, 64, 5);
    const std::vector<uint8_t> small = random_frame(2, 2, 6);
    ASSERT_TRUE(write_png(file, big.data(), 64, 64));
    ASSERT_TRUE(write_png(file, small.data(), 2, 2));
    expect_decodes_to(file, small, 2, 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
}

TEST_F(FrameDump, FailedMoveKeepsTheTargetAndRemovesTheTemporary) {
    const std::string target = path("taken");
    // A folder at the target path makes the final move fail after the temporary was written; the
    // folder inside it shows that the target was left alone.
    fs::create_directories(fs::path(target) / "inside");
    const std::vector<uint8_t> frame = random_frame(4, 4, 3);
    std::string error;
    EXPECT_FALSE(write_bmp(target, frame.data(), 4, 4, &error));
    EXPECT_EQ(error.rfind("frame_dump: cannot move ", 0), 0u) << error;
    EXPECT_TRUE(fs::is_directory(fs::path(target) / "inside"));
    EXPECT_FALSE(fs::exists(target + ".tmp"));
}

TEST_F(FrameDump, RefusesEmptyOrMissingImages) {
    const std::vector<uint8_t> frame = random_frame(4, 4, 4);
    std::string error;
    EXPECT_FALSE(write_png(path("a.png"), frame.data(), 0, 4, &error));
    EXPECT_EQ(error, "frame_dump: bad image size 0x4");
    EXPECT_FALSE(write_bmp(path("a.bmp"), frame.data(), 4, 0, &error));
    EXPECT_FALSE(write_png(path("a.png"), nullptr, 4, 4, &error));
    EXPECT_EQ(error, "frame_dump: no pixels");
    // None of the three refused calls may create a file, not even a temporary one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 0);
}

}  // namespace

// The flag sprite sheet: which cells hold flags, and the alpha-weighted box filter that scales
// one to a text height.
#include "launcher/platform/recomp_emoji.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <string>
#include <vector>

#include "support/files/scratch_dir.h"

namespace {

// Builds small flag sheets in memory, writes them as PNG files and loads them to test presence,
// code reading and scaling. A sheet is a grid in which the first letter of a country pair picks
// the row and the second the column. The loaded sheet is state shared by the calls that follow,
// and it stays until another load succeeds, so the order of loads within a test matters.
struct Rgba {
    uint8_t r, g, b, a;
};

// A sheet of 26 x 26 cells of cw x ch pixels, all transparent but the cells given.
class Sheet {
public:
    // Zero bytes make a cell transparent, which counts as empty until set() writes a visible pixel
    // into it.
    Sheet(int cw, int ch) : cw_(cw), ch_(ch), pixels_(static_cast<size_t>(cw) * 26 * ch * 26 * 4, 0) {}
    void set(char first, char second, int x, int y, Rgba p) {
        // The letters pick the cell and x, y the pixel inside it. With 2 x 2 cells, U is row 20
        // and S column 18, so pixel (0, 0) lies at (40 * 52 + 36) * 4 = byte 8464.
        const size_t at = ((static_cast<size_t>((first - 'A') * ch_ + y) * cw_ * 26) + (second - 'A') * cw_ + x) * 4;
        pixels_[at] = p.r;
        pixels_[at + 1] = p.g;
        pixels_[at + 2] = p.b;
        pixels_[at + 3] = p.a;
    }
    std::string write(const kvtest::ScratchDir& dir, const std::string& name) const {
        const std::string path = dir.file(name);
        EXPECT_TRUE(stbi_write_png(path.c_str(), cw_ * 26, ch_ * 26, 4, pixels_.data(), cw_ * 26 * 4));
        return path;
    }

private:
    int cw_, ch_;
    std::vector<uint8_t> pixels_;
};

std::vector<uint8_t> rgba(const RecompEmojiBitmap& b) {
    return std::vector<uint8_t>(b.pixels, b.pixels + static_cast<size_t>(b.width) * b.height * 4);
}

constexpr char kUs[] = "\U0001F1FA\U0001F1F8";

TEST(LauncherEmojiFlags, BoxFilterWeighsColoursByAlpha) {
    kvtest::ScratchDir dir;
    Sheet sheet(2, 2);
    sheet.set('U', 'S', 0, 0, {255, 0, 0, 255});
    sheet.set('U', 'S', 1, 0, {0, 255, 0, 0});  // transparent: its colour must not count
    sheet.set('U', 'S', 0, 1, {0, 0, 255, 255});
    sheet.set('U', 'S', 1, 1, {200, 200, 200, 102});
    ASSERT_EQ(recomp_emoji_flags_load(sheet.write(dir, "flags.png").c_str()), 1);
    ASSERT_EQ(recomp_emoji_flags_available(), 1);

    RecompEmojiBitmap one{};
    ASSERT_EQ(recomp_emoji_flags_render('U', 'S', 1, &one), 1);
    EXPECT_EQ(one.width, 1);
    EXPECT_EQ(one.height, 1);
    // R (255 + 80) / 2.4, G 80 / 2.4, B (255 + 80) / 2.4, alpha 2.4 of 4 pixels.
    EXPECT_EQ(rgba(one), (std::vector<uint8_t>{140, 33, 140, 153}));
    recomp_emoji_free(&one);
    EXPECT_EQ(one.pixels, nullptr);

    RecompEmojiBitmap full{};
    // At height 2 the cell keeps its own size, so the pixels come back unscaled, row by row. The
    // transparent green pixel returns as four zeros, its hidden colour dropped.
    ASSERT_EQ(recomp_emoji_render(kUs, 8, 2, &full), 1) << "a flag pair is drawn from the sheet";
    EXPECT_EQ(rgba(full), (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255, 200, 200, 200, 102}));
    recomp_emoji_free(&full);
}

TEST(LauncherEmojiFlags, PresenceCodesAndRefusals) {
    kvtest::ScratchDir dir;
    Sheet sheet(1300 / 26, 1040 / 26);
    // One pixel of alpha 1 in the last corner of the 50 x 40 cell is enough for the flag to count
    // as present.
    sheet.set('U', 'S', 49, 39, {1, 2, 3, 1});
    ASSERT_EQ(recomp_emoji_flags_load(sheet.write(dir, "big.png").c_str()), 1);
    EXPECT_EQ(recomp_emoji_flags_has('u', 's'), 1);
    EXPECT_EQ(recomp_emoji_flags_has('U', 'S'), 1);
    EXPECT_EQ(recomp_emoji_flags_has('S', 'U'), 0);
    // '[' follows 'Z' in ASCII, so this is the first code past the upper end of the range.
    EXPECT_EQ(recomp_emoji_flags_has('U', '['), 0);
    RecompEmojiBitmap b{};
    ASSERT_EQ(recomp_emoji_flags_render('u', 's', 20, &b), 1);
    // The width follows the cell's shape: 20 * 50 / 40 = 25.
    EXPECT_EQ(b.width, 25);
    EXPECT_EQ(b.height, 20);
    recomp_emoji_free(&b);
    for (int size : {0, -3}) EXPECT_EQ(recomp_emoji_flags_render('U', 'S', size, &b), 0);
    EXPECT_EQ(recomp_emoji_flags_render('J', 'P', 20, &b), 0) << "an empty cell";
    EXPECT_EQ(b.pixels, nullptr);

    char first = 0;
    char second = 0;
    ASSERT_EQ(recomp_emoji_flags_code(kUs, 8, &first, &second), 1);
    EXPECT_EQ(first, 'U');
    EXPECT_EQ(second, 'S');
    // Four bytes hold one regional indicator, and a flag needs two.
    EXPECT_EQ(recomp_emoji_flags_code(kUs, 4, &first, &second), 0);
    EXPECT_EQ(recomp_emoji_flags_code("\U0001F1FA\U0001F600", 8, &first, &second), 0);

    // Refused sheets leave the one loaded before in place.
    const std::string odd = Sheet(1, 1).write(dir, "small.png");
    // 1000 is not a multiple of 26 (38 * 26 = 988), so this picture cannot be cut into whole
    // cells.
    std::vector<uint8_t> square(1000 * 1000 * 4, 255);
    const std::string thousand = dir.file("thousand.png");
    ASSERT_TRUE(stbi_write_png(thousand.c_str(), 1000, 1000, 4, square.data(), 4000));
    const std::string missing = dir.file("missing.png");
    for (const char* path : {"", missing.c_str(), thousand.c_str()}) EXPECT_EQ(recomp_emoji_flags_load(path), 0) << path;
    EXPECT_EQ(recomp_emoji_flags_load(nullptr), 0);
    EXPECT_EQ(recomp_emoji_flags_has('U', 'S'), 1);
    EXPECT_EQ(recomp_emoji_flags_load(odd.c_str()), 1) << "26 x 26 pixels: cells of one pixel";
    EXPECT_EQ(recomp_emoji_flags_has('U', 'S'), 0) << "the new sheet replaced the old";
}

}  // namespace

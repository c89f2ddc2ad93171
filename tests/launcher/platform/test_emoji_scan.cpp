// Finding emoji sequences in UTF-8 text.
#include "launcher/platform/recomp_emoji.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Checks recomp_emoji_scan, which looks for the next emoji sequence from a byte offset and reports
// its start and length in bytes. A table covers single sequences and broken input, and a second
// test walks a whole text by restarting after each find. The last test expects the drawing calls
// to refuse, since no renderer is available here.
struct Found {
    int found;
    size_t start;
    size_t length;
};

Found scan(const std::string& text, size_t from = 0) {
    // 99 is a start and length that no row expects from a find, so a result that was never written
    // shows up.
    Found f{0, 99, 99};
    f.found = recomp_emoji_scan(text.data(), text.size(), from, &f.start, &f.length);
    return f;
}


TEST(LauncherEmojiScan, Table) {
    // Lengths are in UTF-8 bytes: the joiner and U+FE0F take three each, the emoji above U+FFFF
    // four. The family is 4 + 3 + 4 + 3 + 4 = 18, the keycap 1 + 3 + 3 = 7.
    const std::string zwj = "\u200D";
    const std::string fe0f = "\uFE0F";
    const struct {
        const char* what;
        std::string text;
        // The offset may fall inside a character: from 1, the rest of the first emoji and the
        // space at 4 are passed over and the rocket is found at 5.
        size_t from;
        Found want;
    } kCases[] = {
        {"a grin between letters", "a\U0001F600b", 0, {1, 1, 4}},
        {"family of three joined", "\U0001F468" + zwj + "\U0001F469" + zwj + "\U0001F467!", 0, {1, 0, 18}},
        {"trailing joiner left out", "\U0001F468" + zwj + "x", 0, {1, 0, 4}},
        {"heart as text", "\u2764", 0, {0, 99, 99}},
        {"heart as emoji", "\u2764" + fe0f, 0, {1, 0, 6}},
        {"heart with a skin tone after FE0F", "\u261D" + fe0f + "\U0001F3FD", 0, {1, 0, 10}},
        {"keycap", "#" + fe0f + "\u20E3", 0, {1, 0, 7}},
        {"keycap without FE0F", "7\u20E3", 0, {1, 0, 4}},
        {"hash alone", "#", 0, {0, 99, 99}},
        {"digit before text", "1a\U0001F600", 0, {1, 2, 4}},
        {"flag pair", "\U0001F1FA\U0001F1F8", 0, {1, 0, 8}},
        {"lone regional indicator", "\U0001F1FAx", 0, {1, 0, 4}},
        {"three indicators pair up first", "\U0001F1FA\U0001F1F8\U0001F1EC", 0, {1, 0, 8}},
        {"skin tone on a base", "\U0001F44B\U0001F3FF", 0, {1, 0, 8}},
        {"modifier does not stack on itself", "\U0001F3FB\U0001F3FB", 0, {1, 0, 4}},
        {"closed tag run", "\U0001F3F4\U000E0067\U000E0062\U000E007F", 0, {1, 0, 16}},
        {"tag run left open ends before the tags", "\U0001F3F4\U000E0067\U000E0062", 0, {1, 0, 4}},
        {"scan from an offset", "\U0001F600 \U0001F680", 1, {1, 5, 4}},
        {"broken bytes are skipped one at a time", "\xF0\x9F\xF0\x9F\x98\x80", 0, {1, 2, 4}},
        {"cut sequence at the end", "ab\xF0\x9F\x98", 0, {0, 99, 99}},
        {"plain text", "Thornvale", 0, {0, 99, 99}},
        {"offset past the end", "\U0001F600", 9, {0, 99, 99}},
    };
    for (const auto& c : kCases) {
        const Found got = scan(c.text, c.from);
        EXPECT_EQ(got.found, c.want.found) << c.what;
        // For rows that find nothing, the found flag alone is compared.
        if (c.want.found) {
            EXPECT_EQ(got.start, c.want.start) << c.what;
            EXPECT_EQ(got.length, c.want.length) << c.what;
        }
    }
}

TEST(LauncherEmojiScan, WalksEveryElementOfAText) {
    const std::string text = "hi \U0001F600\U0001F1EF\U0001F1F5 #\u20E3";
    std::vector<std::pair<size_t, size_t>> seen;
    size_t start = 0;
    size_t length = 0;
    // Going on at start + length keeps the finds from overlapping: 3 + 4 = 7, 7 + 8 = 15, then
    // past the space to 16, and 16 + 4 = 20 is the end of the text.
    for (size_t at = 0; recomp_emoji_scan(text.data(), text.size(), at, &start, &length); at = start + length)
        seen.emplace_back(start, length);
    EXPECT_EQ(seen, (std::vector<std::pair<size_t, size_t>>{{3, 4}, {7, 8}, {16, 4}}));
    EXPECT_EQ(recomp_emoji_scan(text.data(), text.size(), 0, nullptr, &length), 0);
}

TEST(LauncherEmojiScan, NoColourFontRendererInThisBuild) {
    EXPECT_EQ(recomp_emoji_backend_available(), 0);
    EXPECT_STREQ(recomp_emoji_backend_name(), "none");
    // The record starts at 1 x 1 so that the width of 0 below proves the refused render cleared
    // it.
    RecompEmojiBitmap bitmap{1, 1, nullptr};
    EXPECT_EQ(recomp_emoji_render("\U0001F600", 4, 16, &bitmap), 0);
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_EQ(recomp_emoji_render_freetype("\U0001F600", 4, 16, &bitmap), 0);
    EXPECT_STREQ(recomp_emoji_freetype_name(), "none");
}

}  // namespace

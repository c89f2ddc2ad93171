// Colour emoji from Debian's colour emoji font through FreeType: single emoji, sequences the font
// joins into one glyph, what it cannot draw, and the flag sheet the build makes from it.
#include <gtest/gtest.h>

#include <string>

#include "launcher/platform/emoji_font.h"
#include "launcher/platform/flag_sheet.h"
#include "launcher/platform/recomp_emoji.h"
#include "support/files/scratch_dir.h"

namespace {

// Draws emoji through FreeType from the font in the build directory and checks size, colour and
// glyph count, then builds a flag sheet from the same font and loads it. The font path is global
// state: the fixture sets it before a test and resets it afterwards. Tests on the fixture are
// skipped when the font cannot be used, while the last test names a missing font on purpose and
// needs none.
const std::string kFont = std::string(KV_BINARY_DIR) + "/assets/fonts/NotoColorEmoji.ttf";

class EmojiFont : public testing::Test {
protected:
    void SetUp() override {
        recomp_emoji_set_font(kFont.c_str());
        // A skip in SetUp keeps the test body from running, but TearDown still runs and resets the
        // font path.
        if (!kelvarune::launcher::emoji_font_ready()) GTEST_SKIP() << "no colour emoji font (scripts/deps.sh)";
    }
    void TearDown() override { recomp_emoji_set_font(""); }
};

// The bitmap of `text` at `px`, or an empty record.
struct Drawn {
    explicit Drawn(const std::string& text, int px = 32) {
        ok = recomp_emoji_render_freetype(text.data(), text.size(), px, &bitmap) != 0;
    }
    // The record owns its pixels and frees them here, also after a failed render. A copy would
    // free them a second time, so Drawn is used as a local or a temporary.
    ~Drawn() { recomp_emoji_free(&bitmap); }
    // Whether some visible pixel is not grey: the glyph came in colour.
    bool coloured() const {
        // Pixels of alpha 128 or less are passed over, so faint edges do not decide. (200, 200,
        // 200) counts as grey, (200, 180, 40) as colour. An empty record has no pixels to loop
        // over and gives false.
        for (int i = 0; i < bitmap.width * bitmap.height; ++i) {
            const uint8_t* p = bitmap.pixels + i * 4;
            if (p[3] > 128 && (p[0] != p[1] || p[1] != p[2])) return true;
        }
        return false;
    }
    // Member initialisers run before the constructor body, so the renderer and the destructor both
    // meet a zeroed record.
    RecompEmojiBitmap bitmap{};
    bool ok = false;
};

TEST_F(EmojiFont, TheBackendIsFreetypeAndDrawsTheProbeInColour) {
    EXPECT_EQ(recomp_emoji_backend_available(), 1);
    EXPECT_STREQ(recomp_emoji_backend_name(), "freetype");
    EXPECT_STREQ(recomp_emoji_freetype_name(), "freetype");
    const Drawn grin("\xF0\x9F\x98\x80");  // U+1F600
    ASSERT_TRUE(grin.ok);
    EXPECT_EQ(grin.bitmap.height, 32);
    EXPECT_GT(grin.bitmap.width, 24);
    EXPECT_LT(grin.bitmap.width, 40);
    EXPECT_TRUE(grin.coloured());
}

TEST_F(EmojiFont, SequencesTheFontJoinsAreOneGlyphWide) {
    struct Case {
        const char* name;
        std::string text;
        bool colour;
    };
    const Case cases[] = {
        // The font draws families as grey silhouettes.
        {"family of three", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", false},
        {"flag US", "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8", true},
        {"keycap #", "#\xEF\xB8\x8F\xE2\x83\xA3", true},
        {"heart with VS16", "\xE2\x9D\xA4\xEF\xB8\x8F", true},
        {"thumbs up, dark skin", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBF", true},
        {"the kick button's boot", "\xF0\x9F\xA5\xBE", true},
    };
    for (const Case& c : cases) {
        const Drawn d(c.text);
        ASSERT_TRUE(d.ok) << c.name;
        // The glyph count shows that the font joined the sequence, and the width check below
        // confirms it in the picture, since two emoji side by side would be about twice as wide as
        // high.
        EXPECT_EQ(kelvarune::launcher::emoji_font_glyphs(c.text.data(), c.text.size()).size(), 1u) << c.name;
        EXPECT_LT(d.bitmap.width, 2 * d.bitmap.height) << c.name;
        EXPECT_EQ(d.coloured(), c.colour) << c.name;
    }
}

TEST_F(EmojiFont, WhatItCannotDrawFails) {
    EXPECT_FALSE(Drawn("A").ok) << "no colour glyph for a letter";
    // Heights 0 and 1025 lie just outside the accepted range of 1 to 1024.
    EXPECT_FALSE(Drawn("\xF0\x9F\x98\x80", 0).ok);
    EXPECT_FALSE(Drawn("\xF0\x9F\x98\x80", 1025).ok) << "more than 1024 pixels high";
    EXPECT_FALSE(Drawn("").ok);
    RecompEmojiBitmap b{};
    EXPECT_EQ(recomp_emoji_render_freetype(nullptr, 4, 16, &b), 0);
    EXPECT_EQ(recomp_emoji_render_freetype("\xF0\x9F\x98\x80", 4, 16, nullptr), 0);
}

TEST_F(EmojiFont, TheFlagSheetHoldsTheFontsFlagsAndNoPlaceholder) {
    kvtest::ScratchDir dir;
    const std::string path = dir.file("flags.png");
    std::string error;
    ASSERT_TRUE(kelvarune::launcher::make_flag_sheet(path.c_str(), 20, &error)) << error;
    ASSERT_EQ(recomp_emoji_flags_load(path.c_str()), 1);
    for (const char* pair : {"US", "JP", "DE", "GB", "BR", "ZA"}) EXPECT_TRUE(recomp_emoji_flags_has(pair[0], pair[1])) << pair;
    // Pairs with no flag must leave their cell fully transparent, because one faint pixel would
    // make the cell count as present.
    for (const char* pair : {"AA", "QQ", "ZZ", "XX"}) EXPECT_FALSE(recomp_emoji_flags_has(pair[0], pair[1])) << pair;
    RecompEmojiBitmap flag{};
    ASSERT_EQ(recomp_emoji_render("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", 8, 16, &flag), 1) << "JP from the sheet";
    EXPECT_EQ(flag.height, 16);
    recomp_emoji_free(&flag);
}

// A plain TEST instead of the fixture, so it also runs on machines where the font is absent.
TEST(EmojiFontMissing, WithoutTheFontNothingIsDrawnAndTheSheetIsRefused) {
    recomp_emoji_set_font("/nonexistent/emoji.ttf");
    EXPECT_EQ(recomp_emoji_backend_available(), 0);
    EXPECT_STREQ(recomp_emoji_backend_name(), "none");
    EXPECT_STREQ(recomp_emoji_freetype_name(), "none");
    std::string error;
    kvtest::ScratchDir dir;
    EXPECT_FALSE(kelvarune::launcher::make_flag_sheet(dir.file("flags.png").c_str(), 20, &error));
    EXPECT_EQ(error, "the colour emoji font cannot be opened");
    recomp_emoji_set_font("");
}

}  // namespace

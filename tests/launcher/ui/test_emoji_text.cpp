// Emoji in the launcher's text: sequences become private-use sprite characters once the atlas has
// a size, the display form turns back into the original text, and an input field keeps its text
// in display form with the cursor after the same characters. The sprites come from a stand-in
// renderer whose bitmaps' sizes the tests choose.
#include "launcher/ui/widgets/emoji_text.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

using namespace kelvarune::launcher;

const std::string kGrin = "\xF0\x9F\x98\x80";    // U+1F600
const std::string kHeart = "\xE2\x9D\xA4\xEF\xB8\x8F";  // U+2764 U+FE0F
const std::string kFlagJp = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5";
const std::string kSprite0 = "\xEE\x80\x80";  // U+E000
const std::string kSprite1 = "\xEE\x80\x81";

// Single emoji with presentation of their own, none of them a skin-tone modifier.
constexpr std::pair<uint32_t, uint32_t> kEmojiBlocks[] = {
    {0x1F300, 0x1F3FA}, {0x1F400, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}};

std::string utf8(uint32_t c) {
    return {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
            static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
}

struct Stub {
    static inline int side = 2;        // bitmaps are side x side
    static inline int calls = 0;
    static inline std::string refuse;  // a sequence the renderer cannot draw

    static int render(const char* text, size_t length, int, RecompEmojiBitmap* out) {
        ++calls;
        if (std::string(text, length) == refuse) return 0;
        out->width = out->height = side;
        out->pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(side) * side, 4));
        return 1;
    }
    static void release(RecompEmojiBitmap* b) {
        std::free(b->pixels);
        b->pixels = nullptr;
    }
};

class EmojiText : public testing::Test {
protected:
    void SetUp() override {
        emoji_sprites_clear();
        Stub::side = 2;
        Stub::calls = 0;
        Stub::refuse.clear();
        set_emoji_renderer({Stub::render, Stub::release});
    }
    void TearDown() override {
        emoji_sprites_clear();
        set_emoji_renderer({recomp_emoji_render, recomp_emoji_free});
    }

    static std::string display(const std::string& text, size_t size = 1024) {
        std::string out(size, '\x7F');
        emoji_display(text.c_str(), out.data(), size);
        EXPECT_LT(std::strlen(out.c_str()), size);
        return out.c_str();
    }
    static std::string restore(const std::string& text) {
        char out[kEmojiRestoreSize];
        emoji_restore(text.c_str(), out);
        return out;
    }
};

TEST_F(EmojiText, BeforeTheFirstAtlasTheTextStaysAndNoSpriteIsMade) {
    EXPECT_EQ(display("hi " + kGrin), "hi " + kGrin);
    EXPECT_TRUE(g_emoji_sprites.empty());
    EXPECT_EQ(Stub::calls, 0);
}

TEST_F(EmojiText, EachSequenceGetsOneSpriteFromTheFirstPrivateCharacterOn) {
    g_emoji_px = 18;
    EXPECT_EQ(display("a" + kGrin + "b" + kHeart + kGrin), "a" + kSprite0 + "b" + kSprite1 + kSprite0);
    ASSERT_EQ(g_emoji_sprites.size(), 2u);
    EXPECT_EQ(g_emoji_sprites[0].key, kGrin);
    EXPECT_EQ(g_emoji_sprites[1].key, kHeart);
    EXPECT_EQ(Stub::calls, 2);
    EXPECT_EQ(g_emoji_sprite_bytes, 2u * 2 * 2 * 4);
    EXPECT_TRUE(g_emoji_atlas_dirty);
}

TEST_F(EmojiText, WithoutASpriteTheFallbackStandsInForWhatTheAtlasCannotHold) {
    const std::string boot = "\xF0\x9F\xA5\xBE";  // U+1F97E, the kick button's
    auto shown = [](const std::string& text) {
        char out[16];
        emoji_display_or(text.c_str(), "X", out, sizeof out);
        return std::string(out);
    };
    EXPECT_EQ(shown(boot), "X") << "before the first atlas";
    g_emoji_px = 18;
    Stub::refuse = boot;
    EXPECT_EQ(shown(boot), "X") << "the renderer cannot draw it";
    EXPECT_EQ(shown(kHeart), kSprite1) << "a sprite is held by the atlas (the refused boot keeps the first)";
    EXPECT_EQ(shown("\xE2\x86\x92 go"), "\xE2\x86\x92 go") << "characters below U+FFFF stay";
    Stub::refuse.clear();
    emoji_sprites_clear();
    g_emoji_px = 18;
    EXPECT_EQ(shown(boot), kSprite0);
}

TEST_F(EmojiText, ASequenceTheRendererCannotDrawStaysTextAndIsNotTriedAgain) {
    g_emoji_px = 18;
    Stub::refuse = kFlagJp;
    EXPECT_EQ(display(kFlagJp + kGrin), kFlagJp + "\xEE\x80\x81");
    EXPECT_EQ(display(kFlagJp), kFlagJp);
    EXPECT_EQ(Stub::calls, 2);
    EXPECT_FALSE(g_emoji_sprites[0].rendered);
}

TEST_F(EmojiText, SpritesStopAtTheirCountAndTheirPixelBudget) {
    g_emoji_px = 18;
    // 1024 distinct emoji fill the private range; the next is shown as itself.
    std::string text;
    int made = 0;
    for (const auto& [first, last] : kEmojiBlocks) {
        for (uint32_t c = first; c <= last && made < 1025; ++c, ++made) text += utf8(c);
    }
    char big[8192];
    emoji_display(text.c_str(), big, sizeof big);
    EXPECT_EQ(g_emoji_sprites.size(), 1024u);
    EXPECT_EQ(std::string(big).substr(1024 * 3), text.substr(1024 * 4));

    // Two 4 MiB sprites use the budget up.
    emoji_sprites_clear();
    g_emoji_px = 18;
    Stub::side = 1024;
    EXPECT_EQ(display(kGrin + kHeart + kFlagJp), kSprite0 + kSprite1 + kFlagJp);
    EXPECT_EQ(g_emoji_sprites.size(), 2u);
}

TEST_F(EmojiText, AFullBufferHoldsOnlyWholeSpriteCharacters) {
    g_emoji_px = 18;
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += kGrin;
    struct Case {
        size_t size;
        size_t sprites;
    };
    for (const Case c : {Case{20, 6}, Case{32, 10}, Case{3, 0}, Case{4, 1}, Case{1, 0}}) {
        std::string expected;
        for (size_t i = 0; i < c.sprites; ++i) expected += kSprite0;
        EXPECT_EQ(display(ten, c.size), expected) << c.size;
    }
    // Plain text is cut byte-wise.
    EXPECT_EQ(display("abc" + kGrin, 3), "ab");
}

TEST_F(EmojiText, RestoringTheDisplayFormGivesTheTextBack) {
    g_emoji_px = 18;
    for (const std::string& t : {std::string("plain"), "x" + kGrin + kHeart + "y", kFlagJp + " " + kFlagJp,
                                 std::string("caf\xC3\xA9 \xE3\x81\x82"), std::string()}) {
        EXPECT_EQ(restore(display(t)), t);
    }
}

TEST_F(EmojiText, OnlyCharactersOfExistingSpritesAreRestored) {
    g_emoji_px = 18;
    display(kGrin + kHeart + kFlagJp);
    const std::string beyond = "\xEE\x80\x85";  // U+E005 with three sprites
    EXPECT_EQ(restore(kSprite0 + beyond + "\xEE\x80\x82"), kGrin + beyond + kFlagJp);
    EXPECT_EQ(restore("\xEE\x80"), "\xEE\x80");  // a cut sequence passes byte by byte
}

TEST_F(EmojiText, RestoreStopsBeforeAPieceThatDoesNotFit) {
    g_emoji_px = 18;
    display(kGrin);
    const std::string fill(1021, 'a');
    EXPECT_EQ(restore(fill + kSprite0), fill);  // 1021 + 4 bytes would pass 1023
    EXPECT_EQ(restore(fill + "bc" + kSprite0), fill + "bc");
}

TEST_F(EmojiText, TypingAnEmojiMidLineLeavesTheCursorAfterIt) {
    g_emoji_px = 18;
    ImGui::CreateContext();
    char buf[1024] = {};
    const std::string typed = "ab" + kGrin + "cd";
    std::strcpy(buf, typed.c_str());
    ImGuiInputTextCallbackData data;
    data.EventFlag = ImGuiInputTextFlags_CallbackEdit;
    data.Flags = ImGuiInputTextFlags_CallbackEdit;
    data.Buf = buf;
    data.BufSize = sizeof buf;
    data.BufTextLen = static_cast<int>(typed.size());
    data.CursorPos = 6;  // after the new emoji
    EXPECT_EQ(emoji_input_callback(&data), 0);
    EXPECT_EQ(std::string(buf), "ab" + kSprite0 + "cd");
    EXPECT_EQ(data.CursorPos, 5);
    EXPECT_EQ(data.SelectionStart, 5);
    EXPECT_EQ(data.SelectionEnd, 5);

    // Text already in display form is left alone.
    data.CursorPos = 2;
    EXPECT_EQ(emoji_input_callback(&data), 0);
    EXPECT_EQ(data.CursorPos, 2);
    ImGui::DestroyContext();
}

}  // namespace

// The launcher's font atlas: sizes stay logical while glyphs are rasterised at the UI scale, the
// merged fonts join the base font, colour emoji sprites become glyphs centred on the line, and
// the theme replaces the style whole.
#include "launcher/ui/widgets/launcher_fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/ui/widgets/emoji_text.h"
#include "ui_harness.h"

namespace {

using namespace kelvarune::launcher;
using ui_test::font_path;

const std::string kLatin = font_path("LatoLatin-Regular.ttf");
const std::string kJapanese = font_path("NotoSansJP-Subset.ttf");
const std::string kSymbols = font_path("NotoSansSymbols2-Regular.ttf");

#define NEED_FONT(path) \
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "font not installed: " << (path) << " (scripts/deps.sh)"

struct Metrics {
    float font_size;  // rasterised
    float line_height;  // logical, inside a frame
    float text_width;
};

Metrics measure(ui_test::Harness& h, float scale, const FontPaths& fonts) {
    apply_scale(h.theme, scale, fonts);
    Metrics m{ImGui::GetIO().Fonts->Fonts[0]->FontSize, 0, 0};
    h.frame([&] {
        ImGui::Begin("m");
        m.line_height = ImGui::GetTextLineHeight();
        m.text_width = ImGui::CalcTextSize("Thornvale Recomp").x;
        ImGui::End();
    });
    return m;
}

TEST(LauncherFonts, AtScaleTwoTheLatinFontIsLaidOutAtItsLogicalSize) {
    NEED_FONT(kLatin);
    ui_test::Harness h;
    const FontPaths latin{kLatin.c_str(), "", ""};
    const Metrics one = measure(h, 1.0f, latin);
    const Metrics two = measure(h, 2.0f, latin);
    EXPECT_EQ(one.font_size, 18.0f);
    EXPECT_EQ(two.font_size, 36.0f);
    EXPECT_EQ(one.line_height, 18.0f);
    EXPECT_EQ(two.line_height, 18.0f);
    EXPECT_NEAR(two.text_width, one.text_width, 1.0f);
    EXPECT_GT(one.text_width, 0.0f);
    // The Latin file, not ImGui's own font; a scale of 0 or below counts as 1.
    EXPECT_NE(std::string(ImGui::GetIO().Fonts->ConfigData[0].Name).find("LatoLatin"), std::string::npos);
    EXPECT_EQ(measure(h, 0.0f, latin).font_size, 18.0f);
    EXPECT_EQ(measure(h, -3.0f, latin).line_height, 18.0f);
}

TEST(LauncherFonts, WithoutALatinFileImGuisFontTakesTheMergedFonts) {
    NEED_FONT(kJapanese);
    NEED_FONT(kSymbols);
    ui_test::Harness h;
    apply_scale(h.theme, 1.0f, {"", kJapanese.c_str(), kSymbols.c_str()});
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    ASSERT_EQ(atlas.Fonts.Size, 1);
    ImFont* font = atlas.Fonts[0];
    EXPECT_EQ(font->FontSize, 18.0f);
    EXPECT_NE(std::string(atlas.ConfigData[0].Name).find("ProggyClean"), std::string::npos);
    EXPECT_NE(font->FindGlyphNoFallback(0x3042), nullptr);  // HIRAGANA LETTER A
    EXPECT_NE(font->FindGlyphNoFallback(0x2605), nullptr);  // BLACK STAR
    EXPECT_EQ(font->FindGlyphNoFallback(0x4E00 + 20000), nullptr);  // beyond the Japanese ranges

    // Missing files are skipped, and the Latin one falls back as an empty path does.
    apply_scale(h.theme, 1.0f, {"/nonexistent/a.ttf", "/nonexistent/b.ttf", nullptr});
    EXPECT_EQ(atlas.Fonts[0]->FindGlyphNoFallback(0x3042), nullptr);
    EXPECT_NE(std::string(atlas.ConfigData[0].Name).find("ProggyClean"), std::string::npos);
    EXPECT_EQ(merge_font_if_present("/nonexistent/c.ttf", 18, 1, nullptr), nullptr);
}

struct SpriteStub {
    static int render(const char*, size_t, int, RecompEmojiBitmap* out) {
        out->width = 30;
        out->height = 30;
        out->pixels = static_cast<uint8_t*>(std::malloc(30 * 30 * 4));
        for (int i = 0; i < 30 * 30; ++i) {
            const uint8_t px[4] = {200, 10, 20, 255};
            std::memcpy(out->pixels + i * 4, px, 4);
        }
        return 1;
    }
    static void release(RecompEmojiBitmap* b) { std::free(b->pixels); }
};

TEST(LauncherFonts, ASpriteIsAGlyphCentredOnTheLineWithItsOwnPixels) {
    emoji_sprites_clear();
    set_emoji_renderer({SpriteStub::render, SpriteStub::release});
    ui_test::Harness h;  // its first atlas gives the sprites a size
    char shown[16];
    emoji_display("\xF0\x9F\x98\x80", shown, sizeof shown);  // made once the atlas has a size
    ASSERT_EQ(g_emoji_sprites.size(), 1u);
    EXPECT_TRUE(g_emoji_atlas_dirty);

    apply_scale(h.theme, 1.0f, {"", "", ""});
    EXPECT_FALSE(g_emoji_atlas_dirty);
    const ImFontGlyph* g = ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(0xE000);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Y0, -6.0f);  // (18 - 30) / 2
    EXPECT_EQ(g->X1 - g->X0, 30.0f);
    EXPECT_EQ(g->AdvanceX, 31.0f);
    unsigned char* pixels = nullptr;
    int w = 0, ht = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &ht);
    const int x = static_cast<int>(g->U0 * w + 0.5f) + 15;
    const int y = static_cast<int>(g->V0 * ht + 0.5f) + 15;
    EXPECT_EQ(pixels[(y * w + x) * 4 + 0], 200);
    EXPECT_EQ(pixels[(y * w + x) * 4 + 3], 255);

    // At scale 2 the sprite is rendered at the rasterised size and keeps its logical place.
    apply_scale(h.theme, 2.0f, {"", "", ""});
    EXPECT_EQ(g_emoji_px, 36);
    const ImFontGlyph* g2 = ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(0xE000);
    ASSERT_NE(g2, nullptr);
    EXPECT_EQ(g2->Y0, 3.0f);  // (36 - 30) / 2 atlas pixels
    emoji_sprites_clear();
    set_emoji_renderer({recomp_emoji_render, recomp_emoji_free});
}

TEST(LauncherFonts, TheThemeReplacesTheStyleWholeAndRebuildingRepeatsTheAtlas) {
    testing::internal::CaptureStderr();
    ui_test::Harness h;
    ImGui::GetStyle().Alpha = 0.25f;
    ImGui::GetStyle().ItemSpacing = ImVec2(1, 1);
    apply_scale(h.theme, 1.0f, {"", "", ""});
    const ImVec2 first(static_cast<float>(ImGui::GetIO().Fonts->TexWidth),
                       static_cast<float>(ImGui::GetIO().Fonts->TexHeight));
    apply_scale(h.theme, 1.0f, {"", "", ""});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ImGui::GetIO().Fonts->TexWidth, first.x);
    EXPECT_EQ(ImGui::GetIO().Fonts->TexHeight, first.y);
    // Once per process: here, unless an earlier test of the same process built an atlas.
    const std::string line = "[lks] color emoji backend: none; flags: provider\n";
    EXPECT_TRUE(log.empty() || log == line) << log;

    const ImGuiStyle& s = ImGui::GetStyle();
    EXPECT_EQ(s.Alpha, 1.0f);
    EXPECT_EQ(s.ItemSpacing.x, 16.0f);
    EXPECT_EQ(s.ItemSpacing.y, 8.0f);
    EXPECT_EQ(s.WindowPadding.x, 24.0f);
    EXPECT_EQ(s.WindowRounding, 14.0f);
    EXPECT_EQ(s.FrameRounding, 6.0f);
    const LauncherColor& control = h.theme.control;
    EXPECT_EQ(s.Colors[ImGuiCol_Button].x, control.r);
    EXPECT_EQ(s.Colors[ImGuiCol_NavHighlight].y, h.theme.focus.g);
    EXPECT_EQ(s.Colors[ImGuiCol_ChildBg].z, h.theme.panel.b);
    // A colour the theme does not set keeps the dark preset's.
    ImGuiStyle dark;
    ImGui::StyleColorsDark(&dark);
    EXPECT_EQ(s.Colors[ImGuiCol_PlotLines].x, dark.Colors[ImGuiCol_PlotLines].x);
}

}  // namespace

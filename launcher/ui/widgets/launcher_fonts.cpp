/*
 * Rebuilds the font atlas and style in one pass through apply_scale. Fonts are queued first, the
 * base font before those merged into it; emoji sprites are then rendered at the new size and given
 * rectangles. Only after the build are the rectangles' positions known, so the sprite pixels are
 * copied in then, and the texture hook runs after that copy. Sprite state is shared with the emoji
 * text code through its globals.
 */
#include "launcher/ui/widgets/launcher_fonts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/platform/recomp_emoji.h"
#include "launcher/ui/widgets/emoji_text.h"
#include "launcher/ui/widgets/imgui_compat.h"

namespace kelvarune::launcher {
namespace {

// Pairs of first and last character, ended by 0. ImGui keeps the pointer until the atlas is built,
// so the array must have static storage.
constexpr ImWchar kRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
constexpr ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                     0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};

void (*s_recreate_texture)() = nullptr;
bool s_logged = false;

// Tested beforehand because ImGui asserts on a font file it cannot load.
bool readable(const char* path) {
    if (!path || !*path) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

ImFont* add_base_font(ImFontAtlas& atlas, const char* latin, float size, float density) {
    ImFontConfig cfg = font_config(size, density, false);
    if (readable(latin)) {
        if (ImFont* font = atlas.AddFontFromFileTTF(latin, cfg.SizePixels, &cfg, kRanges)) return font;
    }
    ImFontConfig fallback;
    fallback.SizePixels = atlas_pixels(size, density);
    return atlas.AddFontDefault(&fallback);
}

void merge_japanese(ImFontAtlas& atlas, const char* path, float size, float density) {
    if (!readable(path)) return;
    ImFontConfig cfg = font_config(size, density, true);
    atlas.AddFontFromFileTTF(path, cfg.SizePixels, &cfg, atlas.GetGlyphRangesJapanese());
}

// Sprite glyphs are sized in rasterised pixels, so a sprite rendered at the density keeps its
// logical size; each is centred on the line.
bool reserve_sprites(ImFontAtlas& atlas, ImFont* base, float size, float density) {
    bool any = false;
    for (EmojiSprite& sprite : g_emoji_sprites) {
        // The atlas was cleared, so an index from the last build no longer names this sprite's
        // rectangle.
        sprite.rect_id = -1;
        if (!sprite.rendered || !base) continue;
        // With a line of 24 rasterised pixels, a sprite 20 high is moved down by 2; a taller one
        // gets a negative offset.
        const ImVec2 offset(0.0f, (atlas_pixels(size, density) - sprite.height) / 2.0f);
        // The advance adds one logical pixel of gap: at density 2 a sprite 32 wide advances 34,
        // which is 17 logical.
        sprite.rect_id = atlas.AddCustomRectFontGlyph(base, static_cast<ImWchar>(sprite.code_point), sprite.width,
                                                      sprite.height, sprite.width + density, offset);
        any = true;
    }
    return any;
}

void copy_sprites(ImFontAtlas& atlas) {
    unsigned char* pixels = nullptr;
    int atlas_w = 0;
    int atlas_h = 0;
    // The buffer belongs to the atlas and is kept, so pixels written here are what a later request
    // for the RGBA data returns.
    atlas.GetTexDataAsRGBA32(&pixels, &atlas_w, &atlas_h);
    for (const EmojiSprite& sprite : g_emoji_sprites) {
        if (!sprite.rendered || sprite.rect_id < 0) continue;
        const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(sprite.rect_id);
        if (!r->IsPacked()) continue;
        const int rows = ImMin(sprite.height, static_cast<int>(r->Height));
        const int cols = ImMin(sprite.width, static_cast<int>(r->Width));
        for (int i = 0; i < rows; ++i) {
            // Four bytes a pixel: a rectangle at X 10, Y 2 in an atlas 512 wide starts at byte (2
            // * 512 + 10) * 4 = 4136. The source rows are packed at the sprite's own width.
            std::memcpy(pixels + (static_cast<size_t>(r->Y + i) * atlas_w + r->X) * 4,
                        sprite.pixels.data() + static_cast<size_t>(i) * sprite.width * 4, static_cast<size_t>(cols) * 4);
        }
    }
}

void log_emoji_backend_once() {
    if (s_logged) return;
    s_logged = true;
    std::fprintf(stderr, "[lks] color emoji backend: %s; flags: %s\n", recomp_emoji_backend_name(),
                 recomp_emoji_flags_available() ? "bundled sheet" : "provider");
}

using ThemeColour = LauncherColor LauncherTheme::*;

struct ColourRow {
    ImGuiCol col;
    ThemeColour colour;
};

// ImGui's colours by the theme's roles: surface is `panel`, control active `accent`, the accent
// role `highlight`. 1.86 has no link colour (the link widget takes the accent itself) and calls
// the navigation cursor NavHighlight.
constexpr ColourRow kColours[] = {
    {ImGuiCol_Text, &LauncherTheme::text},
    {ImGuiCol_TextDisabled, &LauncherTheme::text_dim},
    {ImGuiCol_WindowBg, &LauncherTheme::bg},
    {ImGuiCol_ChildBg, &LauncherTheme::panel},
    {ImGuiCol_PopupBg, &LauncherTheme::panel},
    {ImGuiCol_ScrollbarBg, &LauncherTheme::panel},
    {ImGuiCol_Border, &LauncherTheme::border},
    {ImGuiCol_ScrollbarGrab, &LauncherTheme::border},
    {ImGuiCol_Separator, &LauncherTheme::border},
    {ImGuiCol_FrameBg, &LauncherTheme::control},
    {ImGuiCol_Button, &LauncherTheme::control},
    {ImGuiCol_FrameBgHovered, &LauncherTheme::control_hover},
    {ImGuiCol_FrameBgActive, &LauncherTheme::control_hover},
    {ImGuiCol_ScrollbarGrabHovered, &LauncherTheme::control_hover},
    {ImGuiCol_ButtonHovered, &LauncherTheme::control_hover},
    {ImGuiCol_Header, &LauncherTheme::control_hover},
    {ImGuiCol_HeaderHovered, &LauncherTheme::control_hover},
    {ImGuiCol_CheckMark, &LauncherTheme::accent},
    {ImGuiCol_ButtonActive, &LauncherTheme::accent},
    {ImGuiCol_HeaderActive, &LauncherTheme::accent},
    {ImGuiCol_NavHighlight, &LauncherTheme::focus},
};

void apply_style(const LauncherTheme& theme) {
    ImGuiStyle style;
    // Starts from a fresh style so that repeated calls do not build on each other. Colours without
    // a row in kColours keep their dark default.
    ImGui::StyleColorsDark(&style);
    style.WindowPadding = ImVec2(theme.space_lg, theme.space_lg);
    style.WindowRounding = style.ChildRounding = theme.radius_lg;
    style.ChildBorderSize = style.FrameBorderSize = 1.0f;
    style.FramePadding = style.ItemSpacing = ImVec2(theme.space_md, theme.space_sm);
    style.FrameRounding = style.GrabRounding = theme.radius_sm;
    for (const ColourRow& row : kColours) {
        const LauncherColor& c = theme.*row.colour;
        style.Colors[row.col] = ImVec4(c.r, c.g, c.b, c.a);
    }
    ImGui::GetStyle() = style;
}

}  // namespace

// Merging adds to the font queued last, so a base font must already be in the atlas. `ranges` must
// stay valid until the build.
ImFont* merge_font_if_present(const char* path, float size_px, float scale, const ImWchar* ranges) {
    if (!readable(path)) return nullptr;
    ImFontConfig cfg = font_config(size_px, font_density(scale), true);
    cfg.PixelSnapH = true;
    return ImGui::GetIO().Fonts->AddFontFromFileTTF(path, cfg.SizePixels, &cfg, ranges);
}

void set_font_texture_hook(void (*recreate)()) { s_recreate_texture = recreate; }

void apply_scale(const LauncherTheme& theme, float scale, const FontPaths& fonts) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    // Font pointers taken from the atlas earlier are dead after this. The atlas is locked during a
    // frame, so call between frames.
    atlas.Clear();
    const float density = font_density(scale);
    const float size = theme.font_size;
    ImFont* base = add_base_font(atlas, fonts.latin, size, density);
    // Order sets priority: a character already supplied by an earlier font is not replaced by a
    // merged one, so Latin wins over Japanese and both over symbols.
    merge_japanese(atlas, fonts.japanese, size, density);
    merge_font_if_present(fonts.symbols, size, density, kSymbolRanges);
    // Must come before the rectangles are reserved, since they take the sprites' new sizes. A size
    // of 15 at density 1.5 is 22.5 and rounds to 23; when the size is unchanged, existing bitmaps
    // are used again.
    emoji_rerender(static_cast<int>(std::lround(atlas_pixels(size, density))));
    const bool sprites = reserve_sprites(atlas, base, size, density);
    atlas.Build();
    if (sprites) copy_sprites(atlas);
    // Each sprite rendered so far has been offered to this atlas; one made later sets the flag
    // again.
    g_emoji_atlas_dirty = false;
    log_emoji_backend_once();
    use_font_density(density);
    if (s_recreate_texture) s_recreate_texture();
    apply_style(theme);
}

}  // namespace kelvarune::launcher

#pragma once
#include <imgui.h>

#include "host/menu/launcher_theme.h"

// The launcher's font atlas and style: Latin text with Japanese and symbols merged in, the colour
// emoji sprites as glyphs of the base font, all laid out in logical units and rasterised at the UI
// scale; and the theme applied to ImGui's style.
namespace kelvarune::launcher {

struct FontPaths {
    const char* latin;
    const char* japanese;
    const char* symbols;
};

// Rebuilds the atlas for `scale` (0 or less counts as 1) and replaces the style whole. Any path
// may be null or empty; a missing Latin font gives ImGui's own at the theme's size.
void apply_scale(const LauncherTheme& theme, float scale, const FontPaths& fonts);

// Merges the font at `path` into the atlas when the file opens; null otherwise.
ImFont* merge_font_if_present(const char* path, float size_px, float scale, const ImWchar* ranges);

// The renderer's font texture, made again after each build; none without a renderer.
void set_font_texture_hook(void (*recreate)());

}  // namespace kelvarune::launcher

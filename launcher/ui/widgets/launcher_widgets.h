#pragma once
// The launcher's look, shared by every screen: the two-tone background, the glowing call-to-action
// button, eyebrow headings, check and cross marks, label-and-control rows, fitted pictures and
// paths shortened from the left. Colours and metrics come from the theme; the helpers without a
// theme parameter use the running loop's (`g_th`).
#include <imgui.h>

#include <cstddef>

#include "host/menu/launcher_theme.h"
#include "launcher/platform/launcher_gl.h"

namespace kelvarune::launcher {

// One choice of a settings combo; the label is shown translated.
struct SettingsChoice {
    int value;
    const char* label;
};

// A theme colour for ImGui, its alpha scaled by `alpha`.
ImVec4 theme_colour(const LauncherColor& c, float alpha = 1.0f);
ImU32 theme_u32(const LauncherColor& c, float alpha = 1.0f);

// Under every window: the background over pos..pos + size (screen coordinates), and the scan
// lines over everything when the theme has them.
void draw_crt_background(const ImVec2& pos, const ImVec2& size);
// A call-to-action button of `size` at the cursor; true when pressed while enabled.
bool neon_cta(const char* id, const char* label, const ImVec2& size, bool enabled, bool play_icon);
// A small letter-spaced heading in the accent colour (ASCII capitals), then spacing.
void eyebrow_tracked(const char* text);
// A check mark (ok) or a cross, one text line square.
void state_mark(bool ok, const LauncherTheme& theme);
// One row of a three-column table: key, value, and a state mark when `show_mark`.
void kv_row(const char* key, const char* value, const LauncherTheme& theme, bool show_mark, bool ok);
// A muted label before a control on the same line.
void row_label(const char* label, const LauncherTheme& theme);
// A muted label whose control, `control_width` wide, ends at the right edge.
void row_label_right(const char* label, const LauncherTheme& theme, float control_width);
// A labelled combo of `choices`; the chosen value, or `value` while nothing is chosen.
int settings_combo_row(const char* label, const LauncherTheme& theme, const char* id, const SettingsChoice* choices,
                       int count, int value);
// The texture scaled into max_w x max_h keeping its aspect; a missing picture keeps the space.
void image_fit(const LauncherTexture& texture, float max_w, float max_h);
// `text` into out, shortened from the left behind a "…" until it fits max_width.
void elide_left(const char* text, float max_width, char* out, size_t out_size);

}  // namespace kelvarune::launcher

/*
 * Draws the launcher's custom widgets with Dear ImGui. The hand-drawn ones paint into a draw list
 * at the cursor position and then claim the same space with a dummy item, or start from an
 * invisible button, because draw-list calls alone do not move the layout cursor. Many report their
 * item through record_last_item right after submitting it, as that call refers to the latest item.
 * Nothing is kept between frames except the fallback theme, so everything must be called inside an
 * ImGui frame, and widgets other than the background need a current window.
 */
#include "launcher/ui/widgets/launcher_widgets.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "launcher/launcher_text.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "launcher/ui/widgets/imgui_compat.h"

namespace kelvarune::launcher {
namespace {

constexpr float kSplit = 0.42f;  // where the background's two gradients meet
constexpr float kGlowHeight = 90;
constexpr float kScanlinePitch = 3;
constexpr int kGlowLayers = 6;
constexpr float kPlayIcon = 11;
constexpr float kPlayGap = 10;
constexpr float kTrackStart = 10;
constexpr float kTrackSpacing = 2.2f;
constexpr float kComboWidth = 150;
constexpr size_t kElideTail = 320;
constexpr char kEllipsis[] = "\xE2\x80\xA6";

// Continuation bytes have the form 10xxxxxx. Of the ellipsis bytes, 0xE2 masks to 0xC0 and starts
// a character, while 0x80 and 0xA6 both mask to 0x80 and continue it.
bool utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The running loop's theme; a screen drawn outside the loop gets the default one.
const LauncherTheme& loop_theme() {
    // Built once, on the first call, and then reused. g_th is tested on every call, so the loop's
    // theme takes over as soon as it is set.
    static const LauncherTheme fallback = [] {
        LauncherTheme t{};
        launcher_theme_by_name(&t, nullptr);
        return t;
    }();
    return g_th ? *g_th : fallback;
}

float text_width(const char* text) { return ImGui::CalcTextSize(text).x; }

// Translates the text itself, so callers pass the untranslated string.
void text_muted(const char* text, const LauncherTheme& theme) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(theme.text_dim));
    ImGui::TextUnformatted(launcher_i18n_text(text));
    ImGui::PopStyleColor();
}

}  // namespace

ImVec4 theme_colour(const LauncherColor& c, float alpha) { return ImVec4(c.r, c.g, c.b, c.a * alpha); }

ImU32 theme_u32(const LauncherColor& c, float alpha) { return ImGui::GetColorU32(theme_colour(c, alpha)); }

void draw_crt_background(const ImVec2& pos, const ImVec2& size) {
    const LauncherTheme& t = loop_theme();
    const ImU32 a = theme_u32(t.bg), b = theme_u32(t.bg_alt);
    // With pos.y 0 and a height of 1000 the gradients meet at y = 420.
    const float split = pos.y + kSplit * size.y;
    const ImVec2 end(pos.x + size.x, pos.y + size.y);
    ImDrawList* back = ImGui::GetBackgroundDrawList();
    // Corner colours run clockwise from the top left, so a, a, b, b is a vertical blend. The
    // second rectangle reverses it, and both have colour b at the split, which hides the seam.
    back->AddRectFilledMultiColor(pos, ImVec2(end.x, split), a, a, b, b);
    back->AddRectFilledMultiColor(ImVec2(pos.x, split), end, b, b, a, a);
    // The lower edge is the accent at zero alpha, so the glow fades out without shifting its hue.
    const ImU32 glow = theme_u32(t.accent, 0.1f), none = theme_u32(t.accent, 0.0f);
    back->AddRectFilledMultiColor(pos, ImVec2(end.x, pos.y + kGlowHeight), glow, glow, none, none);
    if (!t.scanlines) return;
    // The foreground list is painted after the windows; lines put in the background list would be
    // hidden beneath them.
    ImDrawList* front = ImGui::GetForegroundDrawList();
    const ImU32 line = theme_u32(t.scanline);
    for (float y = pos.y; y < end.y; y += kScanlinePitch) front->AddLine(ImVec2(pos.x, y), ImVec2(end.x, y), line, 1.0f);
}

bool neon_cta(const char* id, const char* label, const ImVec2& size, bool enabled, bool play_icon) {
    const LauncherTheme& t = loop_theme();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 q(p.x + size.x, p.y + size.y);
    // Pairs with EndDisabled at the end, so no early return may be added in between.
    ImGui::BeginDisabled(!enabled);
    // The invisible button handles input and layout but draws nothing. It comes first because the
    // drawing below depends on its hover and focus state.
    const bool pressed = ImGui::InvisibleButton(id, size);
    record_last_item(label);
    const bool hovered = enabled && ImGui::IsItemHovered();
    const bool focused = ImGui::IsItemFocused();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float r = t.radius_sm;
    const float intensity = hovered ? 0.16f : 0.10f;
    // The layers overlap, largest first, so the glow builds up towards the button. Unhovered, n =
    // 6 reaches 12 pixels out at alpha 0.1 / 6, about 0.017, and n = 1 reaches 2 pixels at 0.1.
    // The 7 and 6.0 below follow from kGlowLayers and must change with it.
    for (int n = kGlowLayers; n >= 1; --n) {
        const float g = 2.0f * n;
        draw->AddRectFilled(ImVec2(p.x - g, p.y - g), ImVec2(q.x + g, q.y + g),
                            theme_u32(t.accent, (7 - n) * intensity / 6.0f), r + g);
    }
    draw->AddRectFilled(p, q, theme_u32(t.accent_dim), r);
    draw->PushClipRect(p, q, true);
    draw->AddRectFilledMultiColor(p, q, theme_u32(t.accent), theme_u32(t.accent), theme_u32(t.accent_dim),
                                  theme_u32(t.accent_dim));
    draw->PopClipRect();
    draw->AddRect(p, q, theme_u32(t.accent, hovered ? 0.9f : 0.5f), r, 0, 1.0f);
    if (focused)
        draw->AddRect(ImVec2(p.x - 2, p.y - 2), ImVec2(q.x + 2, q.y + 2), theme_u32(t.focus), r + 2, 0, t.line_width);
    const float icon = play_icon ? kPlayIcon + kPlayGap : 0.0f;
    const float line = ImGui::GetTextLineHeight();
    // Icon, gap and text are centred as one block. For a 200 pixel button and a 79 pixel label the
    // block is 79 + 21 = 100 wide, so the icon starts 50 pixels in and the text 71.
    const float cx = p.x + (size.x - (text_width(label) + icon)) / 2;
    const float cy = p.y + size.y / 2;
    const ImU32 ink = theme_u32(t.on_accent);
    if (play_icon)
        draw->AddTriangleFilled(ImVec2(cx, cy - kPlayIcon * 0.55f), ImVec2(cx, cy + kPlayIcon * 0.55f),
                                ImVec2(cx + kPlayIcon, cy), ink);
    draw->AddText(ImVec2(cx + icon, cy - line / 2), ink, label);
    ImGui::EndDisabled();
    return pressed && enabled;
}

void eyebrow_tracked(const char* text) {
    const LauncherTheme& t = loop_theme();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 accent = theme_u32(t.highlight);
    draw->AddRectFilled(ImVec2(at.x, at.y + 0.12f * line), ImVec2(at.x + 3, at.y + 0.9f * line), accent, 1.5f);
    // One byte at a time: the headings are ASCII, and the tracking is per letter.
    float x = at.x + kTrackStart;
    for (const char* c = text; *c; ++c) {
        draw->AddText(ImVec2(x, at.y), accent, c, c + 1);
        x += ImGui::CalcTextSize(c, c + 1).x + kTrackSpacing;
    }
    // Claims the width actually drawn, including the tracking after the last letter. Empty text
    // still leaves the bar and a width of kTrackStart.
    ImGui::Dummy(ImVec2(x - at.x, line));
    record_last_item(text);
    ImGui::Spacing();
}

void state_mark(bool ok, const LauncherTheme& theme) {
    const ImVec2 o = ImGui::GetCursorScreenPos();
    const float l = ImGui::GetTextLineHeight();
    // Maps fractions of the line square to screen positions, so the mark scales with the font: on
    // a 20 pixel line (0.4, 0.76) lands 8 right and 15.2 down.
    const auto at = [&](float x, float y) { return ImVec2(o.x + x * l, o.y + y * l); };
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (ok) {
        const ImVec2 check[] = {at(0.16f, 0.5f), at(0.4f, 0.76f), at(0.84f, 0.24f)};
        draw->AddPolyline(check, 3, theme_u32(theme.good), 0, 2.0f);
    } else {
        const ImU32 warn = theme_u32(theme.warn);
        draw->AddLine(at(0.22f, 0.26f), at(0.78f, 0.74f), warn, 2.0f);
        draw->AddLine(at(0.78f, 0.26f), at(0.22f, 0.74f), warn, 2.0f);
    }
    ImGui::Dummy(ImVec2(l, l));
    record_last_item(ok ? "check" : "cross");
}

// Must be called inside a table with at least three columns. The key is translated, the value is
// shown as given, and without show_mark the third cell stays empty and `ok` is ignored.
void kv_row(const char* key, const char* value, const LauncherTheme& theme, bool show_mark, bool ok) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    text_muted(key, theme);
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value);
    ImGui::TableSetColumnIndex(2);
    if (show_mark) state_mark(ok, theme);
}

void row_label(const char* label, const LauncherTheme& theme) {
    // Lowers the plain text to the baseline of the framed control that will follow on this line.
    ImGui::AlignTextToFramePadding();
    text_muted(label, theme);
    ImGui::SameLine(0, theme.space_md);
}

void row_label_right(const char* label, const LauncherTheme& theme, float control_width) {
    ImGui::AlignTextToFramePadding();
    text_muted(label, theme);
    ImGui::SameLine(0, 0);
    // After SameLine the available width is what remains right of the label. With 400 left and a
    // 150 wide control the push is 250; with only 120 left the difference is negative, so the
    // minimum gap is kept and the control runs past the edge.
    const float push = ImMax(theme.space_md, ImGui::GetContentRegionAvail().x - control_width);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + push);
}

int settings_combo_row(const char* label, const LauncherTheme& theme, const char* id, const SettingsChoice* choices,
                       int count, int value) {
    // A value that matches no choice leaves the preview empty; if several match, the last one
    // supplies the label.
    const char* preview = "";
    for (int i = 0; i < count; ++i) {
        if (choices[i].value == value) preview = choices[i].label;
    }
    row_label_right(label, theme, kComboWidth);
    ImGui::SetNextItemWidth(kComboWidth);
    int chosen = value;
    const bool open = ImGui::BeginCombo(id, launcher_i18n_text(preview));
    record_last_item(id);
    // EndCombo may only be called when BeginCombo returned true, so a closed combo leaves here.
    if (!open) return chosen;
    for (int i = 0; i < count; ++i) {
        // Selectable returns true only in the frame of the click; in other frames `chosen` keeps
        // the incoming value.
        if (ImGui::Selectable(launcher_i18n_text(choices[i].label), choices[i].value == value)) chosen = choices[i].value;
        record_last_item(choices[i].label);
    }
    ImGui::EndCombo();
    return chosen;
}

void image_fit(const LauncherTexture& texture, float max_w, float max_h) {
    // Besides a missing picture, this keeps zero sizes out of the divisions below.
    if (texture.id == 0 || texture.width <= 0 || texture.height <= 0) {
        ImGui::Dummy(ImVec2(max_w, max_h));
    } else {
        // The smaller ratio makes both sides fit: 320x240 into 160x160 gives min(0.5, 0.667), so
        // 160x120. The ratio may exceed 1, so small pictures are enlarged.
        const float k = ImMin(max_w / texture.width, max_h / texture.height);
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture.id)),
                     ImVec2(texture.width * k, texture.height * k));
    }
    record_last_item("image");
}

void elide_left(const char* text, float max_width, char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    if (!text) text = "";
    if (text_width(text) <= max_width) return launcher_text_set(out, out_size, text);
    // The tails start on character boundaries, so the text after the ellipsis stays whole.
    const size_t length = std::strlen(text);
    // Starts at 1 because the whole text has already failed to fit. Each start is measured with
    // the ellipsis in front, and the first candidate that fits wins, so characters are dropped
    // from the left one at a time.
    for (size_t s = 1; s < length; ++s) {
        if (utf8_continuation(text[s])) continue;
        size_t n = ImMin(length - s, kElideTail);
        while (n > 0 && s + n < length && utf8_continuation(text[s + n])) --n;
        const std::string candidate = kEllipsis + std::string(text + s, n);
        if (text_width(candidate.c_str()) <= max_width) return launcher_text_set(out, out_size, candidate.c_str());
    }
    // Reached when no candidate fits; the ellipsis is written even if it is itself wider than
    // max_width.
    launcher_text_set(out, out_size, kEllipsis);
}

}  // namespace kelvarune::launcher

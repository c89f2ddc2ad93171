/*
 * Draws the small pieces that cards are built from: frames, labelled rows, coloured text and
 * tooltips. Most of them end by recording the last ImGui item under an id, so nothing may be drawn
 * between the item and that call. The rows keep no values and only report clicks, which the caller
 * must act on.
 */
#include "launcher/ui/card_rows.h"

#include <imgui_internal.h>

#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr float kTooltipDelay = 0.40f;  // seconds, the later toolkit's normal delay

}  // namespace

void begin_card(const char* id, bool fit) {
    if (fit) begin_child_fit(id, 0, true);
    else ImGui::BeginChild(id, ImVec2(0, 0), true, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
}

void end_card(const char* id, bool fit) {
    // Needs the same fit value as begin_card, since the two kinds of child are closed by different
    // calls.
    fit ? end_child_fit() : ImGui::EndChild();
    record_last_item(id);  // the card's region, for the layout tests
}

bool button_row(const char* label, const LauncherTheme& theme, const char* id, const char* value, ImVec2 size) {
    row_label_right(label, theme, size.x);
    // The button's label is its value, which two rows may share; the pushed id keeps them apart.
    ImGui::PushID(id);
    const bool clicked = ImGui::Button(launcher_i18n_text(value), size);
    ImGui::PopID();
    record_last_item(id);
    return clicked;
}

bool checkbox_row(const char* label, const LauncherTheme& theme, const char* id, bool on) {
    row_label_right(label, theme, ImGui::GetFrameHeight());
    // Flips only the local copy, so the caller has to store the new value when this returns true.
    const bool toggled = ImGui::Checkbox(id, &on);
    record_last_item(id);
    return toggled;
}

void muted_text(const char* text, const LauncherTheme& theme) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(theme.text_dim));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

void item_tooltip(const char* text, bool at_once, bool disabled, float wrap) {
    if (!text || !*text) return;
    // ImGui reports a disabled item as not hovered unless this flag is given.
    if (!ImGui::IsItemHovered(disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0)) return;
    // 1.86 has no delayed hover test; the hovered item's own timer stands in for it.
    if (!at_once && ImGui::GetCurrentContext()->HoveredIdTimer < kTooltipDelay) return;
    ImGui::BeginTooltip();
    if (wrap > 0) ImGui::PushTextWrapPos(wrap);
    ImGui::TextUnformatted(text);
    if (wrap > 0) ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void coloured_text(const char* text, const LauncherColor& colour, bool wrapped) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(colour));
    if (wrapped) {
        ImGui::TextWrapped("%s", text);
    } else {
        ImGui::TextUnformatted(text);
    }
    ImGui::PopStyleColor();
    record_last_item(text);
}

const char* file_part(const char* path) {
    const char* name = path;
    for (const char* c = path; *c; ++c) {
        // Both separators count: "a\b/c.bin" gives "c.bin", and a path ending in a separator gives
        // an empty string. The result points into the path.
        if (*c == '/' || *c == '\\') name = c + 1;
    }
    return name;
}

}  // namespace kelvarune::launcher

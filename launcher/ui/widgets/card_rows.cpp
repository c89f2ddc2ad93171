#include "launcher/ui/widgets/card_rows.h"

#include <imgui_internal.h>

#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr float kTooltipDelay = 0.40f;  // seconds, the later toolkit's normal delay

// The id-less item the pointer rests on: its key, since when, and the last frame it was seen.
ImGuiID s_hover_key = 0;
double s_hover_since = 0;
int s_hover_frame = -2;

// How long the pointer has rested on the last item. 1.86 times only items with an id; for text,
// which has none, the item's rectangle seen on consecutive frames stands in for it.
float hovered_seconds() {
    ImGuiContext& g = *GImGui;
    if (g.LastItemData.ID != 0 && g.HoveredId == g.LastItemData.ID) return g.HoveredIdTimer;
    const ImRect rect = g.LastItemData.Rect;
    const ImGuiID key = ImHashData(&rect, sizeof rect, g.CurrentWindow->ID);
    if (key != s_hover_key || g.FrameCount > s_hover_frame + 1) {
        s_hover_key = key;
        s_hover_since = g.Time;
    }
    s_hover_frame = g.FrameCount;
    return static_cast<float>(g.Time - s_hover_since);
}

}  // namespace

void begin_card(const char* id, bool fit) {
    if (fit) begin_child_fit(id, 0, true);
    else ImGui::BeginChild(id, ImVec2(0, 0), true, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
}

void end_card(const char* id, bool fit) {
    fit ? end_child_fit() : ImGui::EndChild();
    record_last_item(id);  // the card's region, for the layout tests
}

bool button_row(const char* label, const LauncherTheme& theme, const char* id, const char* value, ImVec2 size) {
    row_label_right(label, theme, size.x);
    ImGui::PushID(id);
    const bool clicked = ImGui::Button(launcher_i18n_text(value), size);
    ImGui::PopID();
    record_last_item(id);
    return clicked;
}

bool checkbox_row(const char* label, const LauncherTheme& theme, const char* id, bool on) {
    row_label_right(label, theme, ImGui::GetFrameHeight());
    const bool toggled = ImGui::Checkbox(id, &on);
    record_last_item(id);
    return toggled;
}

void muted_text(const char* text, const LauncherTheme& theme) { coloured_text(text, theme.text_dim, true); }

void item_tooltip(const char* text, bool at_once, bool disabled, float wrap) {
    if (!text || !*text) return;
    if (!ImGui::IsItemHovered(disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0)) return;
    if (!at_once && hovered_seconds() < kTooltipDelay) return;
    // Drawn by hand rather than SetTooltip so that the recorder sees the text the user reads.
    ImGui::BeginTooltip();
    if (wrap > 0) ImGui::PushTextWrapPos(wrap);
    ImGui::TextUnformatted(text);
    if (wrap > 0) ImGui::PopTextWrapPos();
    record_last_item(text);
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
        if (*c == '/' || *c == '\\') name = c + 1;
    }
    return name;
}

}  // namespace kelvarune::launcher

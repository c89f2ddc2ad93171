/*
 * Small Dear ImGui helpers for font density, a busy bar, and buttons whose last drawn item can be
 * recorded into a list that record_items installs.
 */
#include "launcher/ui/imgui_compat.h"

namespace kelvarune::launcher {
namespace {

// Borrowed list that record_last_item appends to; null turns recording off.
std::vector<RecordedItem>* s_record = nullptr;

}  // namespace

// Zero, negative and NaN scales become 1, so a density taken from here is a valid divisor in
// use_font_density.
float font_density(float scale) { return scale > 0.0f ? scale : 1.0f; }

ImFontConfig font_config(float pixels, float density, bool merge) {
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    cfg.OversampleV = 2;
    cfg.SizePixels = atlas_pixels(pixels, density);
    cfg.MergeMode = merge;
    return cfg;
}

void use_font_density(float density) { ImGui::GetIO().FontGlobalScale = 1.0f / density; }

void indeterminate_bar(const ImVec2& size) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = size.x > 0.0f ? size.x : ImGui::GetContentRegionAvail().x;
    const ImRect frame(at, ImVec2(at.x + w, at.y + size.y));
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, 0)) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(frame.Min, frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
    // A third of the bar, sweeping across once a second and wrapping.
    const float t = static_cast<float>(ImGui::GetTime() - static_cast<long long>(ImGui::GetTime()));
    const float seg = w / 3.0f;
    // With w = 300 the segment is 100: at t = 0.5 it spans 100 to 200, and at t = 0 it has no
    // width at the left edge. Clamping keeps both ends inside the frame.
    const float x0 = ImClamp(frame.Min.x - seg + t * (w + seg), frame.Min.x, frame.Max.x);
    const float x1 = ImClamp(frame.Min.x + t * (w + seg), frame.Min.x, frame.Max.x);
    draw->AddRectFilled(ImVec2(x0, frame.Min.y), ImVec2(x1, frame.Max.y), ImGui::GetColorU32(ImGuiCol_PlotHistogram),
                        style.FrameRounding);
}

void keep_nav_cursor_visible() { GImGui->NavDisableHighlight = false; }

void record_items(std::vector<RecordedItem>* sink) { s_record = sink; }

// Reads ImGui's last item, so it must run right after the item it names, before another is
// submitted.
void record_last_item(const char* label) {
    if (!s_record) return;
    const ImGuiLastItemData& last = GImGui->LastItemData;
    s_record->push_back({last.ID, label ? label : "", last.Rect, (last.InFlags & ImGuiItemFlags_Disabled) == 0});
}

bool ui_button(const char* label, const ImVec2& size) {
    const bool pressed = ImGui::Button(label, size);
    record_last_item(label);
    return pressed;
}

}  // namespace kelvarune::launcher

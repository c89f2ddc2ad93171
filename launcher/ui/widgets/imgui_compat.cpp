/*
 * Bridges the gaps with ImGui's internals and a little state of its own: the recorder's sink, and
 * a stack of open fitted children that pairs each begin with its end. Measured heights live in the
 * parent window's storage, so they last from frame to frame.
 */
#include "launcher/ui/widgets/imgui_compat.h"

namespace kelvarune::launcher {
namespace {

std::vector<RecordedItem>* s_record = nullptr;

struct FitChild {
    ImGuiID key;
    bool visible;
};
std::vector<FitChild> s_fit_children;

}  // namespace

// A scale of 0 or less becomes 1, which also keeps use_font_density from dividing by zero.
float font_density(float scale) { return scale > 0.0f ? scale : 1.0f; }

ImFontConfig font_config(float pixels, float density, bool merge) {
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    cfg.OversampleV = 2;
    // At density 1.5 a 16-pixel font is rasterised at 24, and the global scale of 1/1.5 draws it
    // at 16 again.
    cfg.SizePixels = atlas_pixels(pixels, density);
    cfg.MergeMode = merge;
    return cfg;
}

void use_font_density(float density) { ImGui::GetIO().FontGlobalScale = 1.0f / density; }

bool begin_child_fit(const char* id, float width, bool border, ImGuiWindowFlags flags) {
    // Taken before BeginChild, while the parent is the current window: both the ID and the storage
    // belong to it.
    const ImGuiID key = ImGui::GetID(id);
    const float height = ImGui::GetStateStorage()->GetFloat(key, 0.0f);
    // A height of 0 would fill the parent; 2 keeps a child never measured out of the way. At 1 its
    // clipped rect can round to nothing, ImGui then skips its items and it never measures.
    const bool visible = ImGui::BeginChild(id, ImVec2(width, height > 0.0f ? height : 2.0f), border,
                                           flags | ImGuiWindowFlags_NoScrollbar);
    s_fit_children.push_back({key, visible});
    return visible;
}

void end_child_fit() {
    const ImGuiWindow* child = ImGui::GetCurrentWindow();
    // Read before EndChild makes the parent current again. A child at y 100 with content down to
    // 180 and padding 8 gets 80 + 8 = 88.
    const float height = child->DC.CursorMaxPos.y - child->Pos.y + child->WindowPadding.y;
    ImGui::EndChild();
    const FitChild fit = s_fit_children.back();
    s_fit_children.pop_back();
    // A hidden child skips its items, so its measure is not kept; a stored 0 would read as never
    // measured.
    if (fit.visible) ImGui::GetStateStorage()->SetFloat(fit.key, ImMax(1.0f, height));
}

void indeterminate_bar(const ImVec2& size) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = size.x > 0.0f ? size.x : ImGui::GetContentRegionAvail().x;
    const ImRect frame(at, ImVec2(at.x + w, at.y + size.y));
    // Takes the layout space before the clip test, so a clipped bar still holds its place.
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, 0)) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(frame.Min, frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
    // A third of the bar, sweeping across once a second and wrapping.
    const float t = static_cast<float>(ImGui::GetTime() - static_cast<long long>(ImGui::GetTime()));
    // For a bar 300 wide the segment is 100: at t = 0 it is empty at the left edge, at 0.5 it
    // spans 100 to 200, and near 1 it has left on the right, so the wrap does not jump.
    const float seg = w / 3.0f;
    const float x0 = ImClamp(frame.Min.x - seg + t * (w + seg), frame.Min.x, frame.Max.x);
    const float x1 = ImClamp(frame.Min.x + t * (w + seg), frame.Min.x, frame.Max.x);
    draw->AddRectFilled(ImVec2(x0, frame.Min.y), ImVec2(x1, frame.Max.y), ImGui::GetColorU32(ImGuiCol_PlotHistogram),
                        style.FrameRounding);
}

void close_popup(const char* id) {
    ImGuiContext& g = *GImGui;
    // The ID depends on the current window and ID stack, so call this from the scope that opened
    // the popup.
    const ImGuiID popup = ImGui::GetID(id);
    for (int level = 0; level < g.OpenPopupStack.Size; ++level) {
        if (g.OpenPopupStack[level].PopupId != popup) continue;
        ImGui::ClosePopupToLevel(level, true);
        return;
    }
}

void keep_nav_cursor_visible() { GImGui->NavDisableHighlight = false; }

void record_items(std::vector<RecordedItem>* sink) { s_record = sink; }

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

/*
 * Draws the overlay's shapes and text into an ImGui draw list. Positions are mapped from the
 * caller's space to the list's coordinates, and lengths are scaled to match. The calls only record
 * geometry, which appears when ImGui renders the frame, so they belong between NewFrame and
 * Render.
 */
#include "host/window/imgui_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kelvarune {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kQuarterTurn = 1.5707963f;

// Our colour's bytes are ImGui's packed order already.
ImU32 packed(OverlayColor c) {
    ImU32 v;
    // Copying the bytes avoids reading the struct through an unrelated pointer type; the colour
    // must be four bytes long.
    std::memcpy(&v, &c, sizeof v);
    return v;
}

ImVec2 vec(OverlayPoint p) { return ImVec2(p.x, p.y); }

float width_at(const char* text, float size) {
    // The huge maximum and the zero wrap width measure the text without cutting or wrapping it.
    return ImGui::GetFont()->CalcTextSizeA(size, 1e30f, 0.0f, text).x;
}

}  // namespace

void ImGuiOverlay::line(float x0, float y0, float x1, float y1, float t, OverlayColor color, OverlaySpace space) {
    list_->AddLine(vec(map(x0, y0, space)), vec(map(x1, y1, space)), packed(color), thickness(t, space));
}

void ImGuiOverlay::polyline(const OverlayPoint* points, size_t count, float t, OverlayColor color,
                            OverlaySpace space) {
    // A line needs two points. The zero flags below leave it open, with no segment from last to
    // first.
    if (!points || count < 2) return;
    std::vector<ImVec2> mapped(count);
    for (size_t i = 0; i < count; ++i) mapped[i] = vec(map(points[i].x, points[i].y, space));
    list_->AddPolyline(mapped.data(), static_cast<int>(count), packed(color), 0, thickness(t, space));
}

void ImGuiOverlay::fill_rect(float x, float y, float w, float h, float rounding, OverlayColor color,
                             OverlaySpace space) {
    const OverlayPoint p = map(x, y, space);
    const float s = scale(space);
    list_->AddRectFilled(vec(p), ImVec2(p.x + w * s, p.y + h * s), packed(color), rounding * s, 0);
}

void ImGuiOverlay::stroke_rect(float x, float y, float w, float h, float rounding, float t, OverlayColor color,
                               OverlaySpace space) {
    const OverlayPoint p = map(x, y, space);
    const float s = scale(space);
    list_->AddRect(vec(p), ImVec2(p.x + w * s, p.y + h * s), packed(color), rounding * s, 0, thickness(t, space));
}

void ImGuiOverlay::fill_circle(float cx, float cy, float radius, OverlayColor color, OverlaySpace space) {
    // A segment count of 0 lets ImGui choose one from the radius.
    list_->AddCircleFilled(vec(map(cx, cy, space)), radius * scale(space), packed(color), 0);
}

void ImGuiOverlay::stroke_circle(float cx, float cy, float radius, float t, OverlayColor color, OverlaySpace space) {
    list_->AddCircle(vec(map(cx, cy, space)), radius * scale(space), packed(color), 0, thickness(t, space));
}

void ImGuiOverlay::arc(float cx, float cy, float radius, float t, float start, float end, OverlayColor color,
                       OverlaySpace space) {
    // The path is scratch space shared by the whole list. Leftover points would join the arc, and
    // AddPolyline does not empty it, hence the clearing on both sides.
    list_->PathClear();
    // Angles are in turns, clockwise from the top: 0 becomes a quarter turn back, which points up,
    // 0.25 points right and 0.5 down.
    list_->PathArcTo(vec(map(cx, cy, space)), radius * scale(space), start * kTwoPi - kQuarterTurn,
                     end * kTwoPi - kQuarterTurn, 0);
    list_->AddPolyline(list_->_Path.Data, list_->_Path.Size, packed(color), 0, thickness(t, space));
    list_->PathClear();
}

void ImGuiOverlay::text(float x, float y, float size, OverlayColor color, const char* text, OverlayAlign align,
                        OverlaySpace space) {
    if (!text || !*text) return;
    const float font_size = space == OverlaySpace::drawable ? size : size * scale(space);
    const float width = width_at(text, font_size);
    OverlayPoint p = map(x, y, space);
    // With a width of 40 and x at 100, centred text starts at 80 and right-aligned text at 60.
    if (align == OverlayAlign::center) p.x -= width / 2.0f;
    if (align == OverlayAlign::right) p.x -= width;
    list_->AddText(ImGui::GetFont(), font_size, vec(p), packed(color), text);
}

float ImGuiOverlay::text_width(const char* text, float size, OverlaySpace space) const {
    if (!text || !*text) return 0.0f;
    if (space == OverlaySpace::drawable || view_width() <= 0) return width_at(text, size);
    const float s = scale(space);
    // Measured at the size text() draws with, then returned in the caller's units: at scale 3,
    // size 8 is measured at 24, and 90 pixels come back as 30. The floor prevents a division by
    // zero.
    return width_at(text, size * s) / std::max(s, 0.0001f);
}

}  // namespace kelvarune

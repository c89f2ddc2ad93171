/*
 * Declares the overlay back end that can draw text as well as shapes. The base class answers the
 * geometry queries and maps view coordinates to the drawable; this class adds the drawing calls.
 * Geometry, time and draw list are fixed at construction, so a changed layout needs a new object.
 */
#pragma once
#include "host/window/overlay_base.h"

struct ImDrawList;

namespace kelvarune {

// Draws into Dear ImGui's background draw list of the current frame; it becomes visible when the
// frame is rendered after the overlay callbacks.
class ImGuiOverlay : public OverlayBase {
public:
    // ImGui owns the list and only the pointer is kept, so the overlay must not outlive that
    // frame's list.
    ImGuiOverlay(const OverlayGeometry& geometry, uint32_t host_ms, ImDrawList* list)
        : OverlayBase(geometry, host_ms), list_(list) {}

    void line(float x0, float y0, float x1, float y1, float thickness, OverlayColor color,
              OverlaySpace space) override;
    void polyline(const OverlayPoint* points, size_t count, float thickness, OverlayColor color,
                  OverlaySpace space) override;
    void fill_rect(float x, float y, float w, float h, float rounding, OverlayColor color,
                   OverlaySpace space) override;
    void stroke_rect(float x, float y, float w, float h, float rounding, float thickness, OverlayColor color,
                     OverlaySpace space) override;
    void fill_circle(float cx, float cy, float radius, OverlayColor color, OverlaySpace space) override;
    void stroke_circle(float cx, float cy, float radius, float thickness, OverlayColor color,
                       OverlaySpace space) override;
    void arc(float cx, float cy, float radius, float thickness, float start, float end, OverlayColor color,
             OverlaySpace space) override;
    // The SDL back end answers false and ignores text calls, so callers can ask before relying on
    // text.
    bool text_supported() const override { return true; }
    void text(float x, float y, float size, OverlayColor color, const char* text, OverlayAlign align,
              OverlaySpace space) override;
    float text_width(const char* text, float size, OverlaySpace space) const override;

private:
    ImDrawList* list_;
};

}  // namespace kelvarune

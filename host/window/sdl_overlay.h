#pragma once
#include "host/window/overlay_base.h"

struct SDL_Renderer;

namespace kelvarune {

// Segment counts of the renderer's circles and arcs (radius in drawable pixels).
int circle_segments(float radius);
int arc_segments(float radius, float start, float end);

// Draws straight onto the renderer with its geometry calls; it has no text.
class SdlOverlay : public OverlayBase {
public:
    SdlOverlay(const OverlayGeometry& geometry, uint32_t host_ms, SDL_Renderer* renderer)
        : OverlayBase(geometry, host_ms), renderer_(renderer) {}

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
    bool text_supported() const override { return false; }
    void text(float, float, float, OverlayColor, const char*, OverlayAlign, OverlaySpace) override {}
    float text_width(const char*, float, OverlaySpace) const override { return 0.0f; }

private:
    // A quad of width t along p0-p1 in drawable pixels, already mapped.
    void quad(OverlayPoint p0, OverlayPoint p1, float t, OverlayColor color);

    SDL_Renderer* renderer_;
};

}  // namespace kelvarune

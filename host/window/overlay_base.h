#pragma once
#include "host/host_overlay.h"

namespace kelvarune {

// The layout an overlay pass draws against, taken from the present that runs it.
struct OverlayGeometry {
    int32_t drawable_w = 0;
    int32_t drawable_h = 0;
    OverlayRect rect{};
    int32_t view_w = 0;
    int32_t view_h = 0;
    float px_per_mm = 0.0f;
    OverlayInsets insets{};
};

// Geometry queries and the view-to-drawable mapping shared by both drawing back ends.
class OverlayBase : public HostOverlay {
public:
    OverlayBase(const OverlayGeometry& geometry, uint32_t host_ms) : geo_(geometry), host_ms_(host_ms) {}

    int drawable_width() const override { return geo_.drawable_w; }
    int drawable_height() const override { return geo_.drawable_h; }
    OverlayRect game_rect() const override { return geo_.rect; }
    int view_width() const override { return geo_.view_w; }
    int view_height() const override { return geo_.view_h; }
    float drawable_px_per_mm() const override { return geo_.px_per_mm; }
    OverlayInsets safe_insets() const override { return geo_.insets; }
    uint32_t host_ms() const override { return host_ms_; }
    void to_drawable(float x, float y, OverlaySpace space, float* out_x, float* out_y) const override;

protected:
    OverlayPoint map(float x, float y, OverlaySpace space) const;
    // Lengths follow the horizontal scale of the view; drawable lengths are unchanged.
    float scale(OverlaySpace space) const;
    float thickness(float t, OverlaySpace space) const;

private:
    OverlayGeometry geo_;
    uint32_t host_ms_;
};

}  // namespace kelvarune

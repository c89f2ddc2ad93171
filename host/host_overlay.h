#pragma once
#include <cstddef>
#include <cstdint>

namespace kelvarune {

// Four bytes in r, g, b, a order: read as one little-endian word it is Dear ImGui's packed colour.
struct OverlayColor {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};

enum class OverlaySpace : uint8_t { view = 0, drawable = 1 };
enum class OverlayAlign : uint8_t { left = 0, center = 1, right = 2 };

struct OverlayPoint {
    float x;
    float y;
};

struct OverlayRect {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
    int32_t integer_factor;
};

struct OverlayInsets {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Drawing over the game picture, in game-view units or drawable pixels. One object lives for one
// overlay pass of a present; callers must not keep it. Arc angles are in turns, 0 at the top,
// growing clockwise.
class HostOverlay {
public:
    virtual ~HostOverlay() = default;

    virtual int drawable_width() const = 0;
    virtual int drawable_height() const = 0;
    virtual OverlayRect game_rect() const = 0;
    virtual int view_width() const = 0;
    virtual int view_height() const = 0;
    virtual float drawable_px_per_mm() const = 0;
    virtual OverlayInsets safe_insets() const = 0;
    virtual uint32_t host_ms() const = 0;
    virtual void to_drawable(float x, float y, OverlaySpace space, float* out_x, float* out_y) const = 0;

    virtual void line(float x0, float y0, float x1, float y1, float thickness, OverlayColor color,
                      OverlaySpace space) = 0;
    virtual void polyline(const OverlayPoint* points, size_t count, float thickness, OverlayColor color,
                          OverlaySpace space) = 0;
    virtual void fill_rect(float x, float y, float w, float h, float rounding, OverlayColor color,
                           OverlaySpace space) = 0;
    virtual void stroke_rect(float x, float y, float w, float h, float rounding, float thickness, OverlayColor color,
                             OverlaySpace space) = 0;
    virtual void fill_circle(float cx, float cy, float radius, OverlayColor color, OverlaySpace space) = 0;
    virtual void stroke_circle(float cx, float cy, float radius, float thickness, OverlayColor color,
                               OverlaySpace space) = 0;
    virtual void arc(float cx, float cy, float radius, float thickness, float start, float end, OverlayColor color,
                     OverlaySpace space) = 0;
    virtual bool text_supported() const = 0;
    virtual void text(float x, float y, float size, OverlayColor color, const char* text, OverlayAlign align,
                      OverlaySpace space) = 0;
    virtual float text_width(const char* text, float size, OverlaySpace space) const = 0;
};

}  // namespace kelvarune

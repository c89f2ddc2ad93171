#pragma once
#include <cstdint>

namespace kelvarune {

// The session's view: the 240 x 160 screen with its extended-view margins.
struct ViewGeometry {
    uint32_t width = 240;  // 240 + left + right
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t height = 160;  // 160 + top + bottom
    uint32_t top = 0;
    uint32_t bottom = 0;
};

// A view of width x height with the screen centred; an odd column or line goes right or down.
ViewGeometry centred_view(uint32_t width, uint32_t height);

// The menu's fixed view modes: 0 native, 1 the 16:9 width the game allows (285 columns when its
// maximum reaches that).
ViewGeometry fixed_view_geometry(int32_t mode, uint32_t max_view_width);

// What the resize-driven view computes a geometry from.
struct ResizeViewInputs {
    int32_t drawable_w = 0;
    int32_t drawable_h = 0;
    bool density = false;  // game pixels of a physical size, else the window's aspect at 160 lines
    uint32_t max_width = 240;
    uint32_t max_height = 160;
    float pixel_size_mm = 0.0f;
    float px_per_mm = 0.0f;
    float view_zoom = 1.0f;
};

// The view that fills a drawable of that size.
ViewGeometry resize_view_geometry(const ResizeViewInputs& in);

}  // namespace kelvarune

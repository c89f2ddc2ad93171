#pragma once
// What the extended-view renderer asks of the game and the probes beyond the console's 240 x 160.
// Coordinates handed to and from providers are native: negative left of or above the picture,
// 240 or more right of it and 160 or more below it.
#include <cstdint>

extern "C" {

// A text background's screen entry at a margin pixel: 1 = use *entry, 2 = the wrapped VRAM map,
// anything else = transparent.
typedef int (*WsTilemapProvider)(int layer, int x, int y, uint16_t* entry);
// The source column of a background pixel: < 0 transparent, 0 unchanged, > 0 use *native_x.
typedef int (*WsBgXProvider)(int layer, int wide_x, int line, int* native_x);
// Source column and line: < 0 transparent, 0 not remapped, > 0 use *x, *y.
typedef int (*WsBgXyProvider)(int layer, int native_x, int line, int* x, int* y);
// Non-zero: draw that affine layer's line with bilinear filtering.
typedef int (*WsAffineFilterProvider)(int layer, int line);
// An object's x in native coordinates: non-zero = use *x (preset to attribute 1 bits 0-8).
typedef int (*WsObjAttrXProvider)(int oam_index, uint16_t attr0, uint16_t attr1, uint16_t attr2, int* x);
typedef int (*WsObjXProvider)(int x9, int* x);

// One extra object pixel of a margin, for native column start + k of the k-th record.
struct WsObjMarginPixel {
    uint16_t colour;           // bit 15 set = no pixel
    uint8_t priority;          // 0-3; larger = no pixel
    uint8_t order;             // low 7 bits used
    uint8_t semi_transparent;  // non-zero: may be a first target
};
typedef const WsObjMarginPixel* (*WsObjMarginProvider)(int line, int* start, int* count);

extern WsTilemapProvider g_ws_tilemap_provider;
extern int g_ws_authored_margin_layers;
extern WsBgXProvider g_ws_bg_x_provider;
extern uint32_t g_ws_bg_x_provider_layers;
extern WsBgXyProvider g_ws_bg_xy_provider;
extern uint32_t g_ws_bg_xy_provider_layers;
extern WsAffineFilterProvider g_ws_affine_filter_provider;
extern int g_ws_affine_filter_enabled;
extern WsObjAttrXProvider g_ws_obj_attr_x_provider;
extern WsObjXProvider g_ws_obj_x_provider;
extern int g_ws_obj_native_clip;
extern WsObjMarginProvider g_ws_obj_margin_provider;
extern int g_ws_pillarbox;
extern int g_ws_pillarbox_left;
extern int g_ws_pillarbox_right;
extern int g_ws_native_view_left;
extern uint32_t g_ws_extra_left;
extern uint32_t g_ws_extra_right;
extern uint32_t g_ws_extra;
extern int g_ws_active;
extern uint32_t g_ws_view_width;

}

namespace gba {

// Every provider null and every switch off, both layer masks on all four backgrounds: what a
// session starts from before the game module installs its own.
void clear_extended_view_providers();

// The geometry globals the game module reads, in step with the PPU's margins.
void publish_extended_view_geometry(uint32_t left, uint32_t right, bool any_margin);

}  // namespace gba

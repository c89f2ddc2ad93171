/*
 * Defines the global variables through which the game module's providers and the margin geometry
 * reach the renderer. One function returns providers, switches and layer masks to their starting
 * values, the other writes the geometry. They touch separate variables, so clearing the providers
 * leaves the last published geometry standing.
 */
#include "gba/ppu/extended_view.h"

#include <algorithm>

#include "gba/ppu/ppu_render.h"

WsTilemapProvider g_ws_tilemap_provider = nullptr;
int g_ws_authored_margin_layers = 0;
WsBgXProvider g_ws_bg_x_provider = nullptr;
uint32_t g_ws_bg_x_provider_layers = 15;
WsBgXyProvider g_ws_bg_xy_provider = nullptr;
uint32_t g_ws_bg_xy_provider_layers = 15;
WsAffineFilterProvider g_ws_affine_filter_provider = nullptr;
int g_ws_affine_filter_enabled = 0;
WsObjAttrXProvider g_ws_obj_attr_x_provider = nullptr;
WsObjXProvider g_ws_obj_x_provider = nullptr;
int g_ws_obj_native_clip = 0;
WsObjMarginProvider g_ws_obj_margin_provider = nullptr;
int g_ws_pillarbox = 0;
int g_ws_pillarbox_left = 0;
int g_ws_pillarbox_right = 0;
int g_ws_native_view_left = -1;
uint32_t g_ws_extra_left = 0;
uint32_t g_ws_extra_right = 0;
uint32_t g_ws_extra = 0;
int g_ws_active = 0;
uint32_t g_ws_view_width = gba::kScreenWidth;

namespace gba {

void clear_extended_view_providers() {
    g_ws_tilemap_provider = nullptr;
    g_ws_obj_x_provider = nullptr;
    g_ws_obj_attr_x_provider = nullptr;
    g_ws_obj_margin_provider = nullptr;
    g_ws_bg_x_provider = nullptr;
    g_ws_bg_xy_provider = nullptr;
    g_ws_affine_filter_provider = nullptr;
    g_ws_obj_native_clip = 0;
    g_ws_affine_filter_enabled = 0;
    g_ws_authored_margin_layers = 0;
    g_ws_pillarbox = 0;
    g_ws_pillarbox_left = 0;
    g_ws_pillarbox_right = 0;
    g_ws_bg_x_provider_layers = 15;
    g_ws_bg_xy_provider_layers = 15;
}

void publish_extended_view_geometry(uint32_t left, uint32_t right, bool any_margin) {
    g_ws_extra_left = left;
    g_ws_extra_right = right;
    // The larger side alone: left 40 and right 24 give 40 here, while the view width below takes
    // both, 240 + 40 + 24 = 304.
    g_ws_extra = std::max(left, right);
    g_ws_view_width = kScreenWidth + left + right;
    // Passed separately because left and right can both be 0 while the view still has a margin
    // elsewhere.
    g_ws_active = any_margin ? 1 : 0;
}

}  // namespace gba

/*
 * Keeps the three records a mod can publish, checks their layout and works out what a focus record
 * does to one object. The setters store bare pointers without looking at them, so validity is
 * tested when a record is used. For focus, apply_foreign_obj_focus validates the record, sorts the
 * object by tile number, then hides it, moves it or leaves it alone. The pointers are shared by
 * the whole process, and clear drops them together.
 */
#include "gba/ppu/foreign_presentation.h"

#include "gba/ppu/ppu_render.h"

namespace gba {

namespace {

constexpr uint32_t kMaxCells = 64;
constexpr uint32_t kMapTiles = 64;
constexpr uint32_t kTiles = 1024;
constexpr int32_t kMinScale = 128;
constexpr int32_t kUnitScale = 256;
constexpr uint32_t kMaxFlags = 63;

const uint16_t* g_foreign_background = nullptr;
const GbaForeignObjFocusTransform* g_foreign_obj_focus = nullptr;
const GbaForeignScreenOverlay* g_foreign_screen_overlay = nullptr;

// An empty span fails, and the end may touch the limit: first 1000 with count 24 fits 1024, count
// 25 does not. The arguments come from 16-bit fields, so the sum cannot wrap.
bool span_inside(uint32_t first, uint32_t count, uint32_t limit) {
    return count != 0 && first < limit && first + count <= limit;
}

bool valid_tile_range(uint32_t first, uint32_t count) { return span_inside(first, count, kTiles); }

bool valid_capture(const GbaForeignObjFocusTransform& f) {
    if (f.capture_layers > 15 || f.capture_enabled > 1 || f.reserved1 != 0) return false;
    if (!f.capture_enabled) {
        // A disabled capture must be all zero; the OR is 0 exactly when each of the eight fields
        // is.
        return f.capture_layers == 0 && (f.capture_map_x | f.capture_map_y | f.capture_map_width |
                                         f.capture_map_height | f.capture_screen_x | f.capture_screen_y |
                                         f.capture_screen_width | f.capture_screen_height) == 0;
    }
    return f.capture_layers != 0 && span_inside(f.capture_map_x, f.capture_map_width, kMapTiles) &&
           span_inside(f.capture_map_y, f.capture_map_height, kMapTiles) &&
           span_inside(f.capture_screen_x, f.capture_screen_width, kScreenWidth) &&
           span_inside(f.capture_screen_y, f.capture_screen_height, kScreenHeight);
}

bool valid_ranges(const GbaForeignObjFocusTransform& f) {
    // Without tile ranges selected() accepts every tile, so kFocusHideUnkept would have nothing to
    // act on and the record is refused. Range B may be empty, range A may not.
    if (!(f.flags & kFocusTileRanges)) return !(f.flags & kFocusHideUnkept);
    return valid_tile_range(f.range_a_first, f.range_a_count) &&
           (f.range_b_count == 0 || valid_tile_range(f.range_b_first, f.range_b_count));
}

// p / 256 rounded half away from zero.
int32_t scaled_offset(int32_t p) { return p >= 0 ? (p + 128) >> 8 : -((128 - p) >> 8); }

bool in_range(uint32_t tile, uint32_t first, uint32_t count) { return tile >= first && tile < first + count; }

bool selected(const GbaForeignObjFocusTransform& f, uint32_t tile) {
    if (!(f.flags & kFocusTileRanges)) return true;
    return in_range(tile, f.range_a_first, f.range_a_count) ||
           (f.range_b_count != 0 && in_range(tile, f.range_b_first, f.range_b_count));
}

bool kept(const GbaForeignObjFocusTransform& f, uint32_t oam_index) {
    // Entry 70 is read from bit 6 of keep_high. The index has to be below 128, since larger ones
    // would reuse the bits of keep_high.
    const uint64_t mask = oam_index < 64 ? f.keep_low : f.keep_high;
    return (mask >> (oam_index % 64)) & 1u;
}

}  // namespace

namespace foreign_presentation_internal {

void set_background(const uint16_t* colours) { g_foreign_background = colours; }
const uint16_t* background() { return g_foreign_background; }
void set_obj_focus(const GbaForeignObjFocusTransform* focus) { g_foreign_obj_focus = focus; }
const GbaForeignObjFocusTransform* obj_focus() { return g_foreign_obj_focus; }
void set_screen_overlay(const GbaForeignScreenOverlay* overlay) { g_foreign_screen_overlay = overlay; }
const GbaForeignScreenOverlay* screen_overlay() { return g_foreign_screen_overlay; }

bool active() { return g_foreign_background || g_foreign_obj_focus || g_foreign_screen_overlay; }

void clear() {
    g_foreign_background = nullptr;
    g_foreign_obj_focus = nullptr;
    g_foreign_screen_overlay = nullptr;
}

}  // namespace foreign_presentation_internal

bool valid_foreign_screen_overlay(const GbaForeignScreenOverlay* o) {
    return o && o->version == kForeignOverlayVersion && o->colours && o->coverage && o->width >= 1 &&
           o->width <= kMaxCells && o->height >= 1 && o->height <= kMaxCells && o->stride >= o->width &&
           o->stride <= kMaxCells && o->reserved0 == 0 && o->reserved1 == 0;
}

bool valid_foreign_obj_focus(const GbaForeignObjFocusTransform* f) {
    if (!f || f->version != kForeignFocusVersion || f->half_width > kScreenWidth || f->half_height > kScreenHeight)
        return false;
    // Zero stands for unit scale and skips the range test. The field is signed, so a negative
    // scale falls under kMinScale and is refused.
    if (f->scale != 0 && (f->scale < kMinScale || f->scale > kUnitScale || !(f->flags & kFocusTileRanges)))
        return false;
    return f->reserved0 == 0 && f->flags <= kMaxFlags && valid_capture(*f) && valid_ranges(*f);
}

FocusResult apply_foreign_obj_focus(const GbaForeignObjFocusTransform* focus, const FocusObject& o) {
    FocusResult r;
    r.x = o.x;
    r.y = o.y;
    // The result already carries the object's own position, so an early return leaves it where it
    // was.
    if (!valid_foreign_obj_focus(focus) || o.width <= 0 || o.height <= 0) return r;
    const GbaForeignObjFocusTransform& f = *focus;
    auto inside = [&](int32_t x, int32_t y) {
        // Both edges count: source_x 120 with half_width 8 takes x from 112 to 128.
        return f.source_x - f.half_width <= x && x <= f.source_x + f.half_width && f.source_y - f.half_height <= y &&
               y <= f.source_y + f.half_height;
    };
    const bool corner = inside(o.x, o.y);
    const bool centre = inside(o.x + o.width / 2, o.y + o.height / 2);
    // Objects outside the tile ranges are never moved, only hidden or left. kFocusHideUnkept
    // decides by OAM entry wherever the object stands; the other two hide flags need its corner or
    // centre inside the box.
    if (!selected(f, o.tile)) {
        if (f.flags & kFocusHideUnkept) {
            if (!kept(f, o.oam_index)) r.action = FocusAction::kHidden;
        } else if ((corner || centre) && ((f.flags & kFocusHideInside) ||
                                          ((f.flags & kFocusHideLarge) && (o.width >= 32 || o.height >= 32)))) {
            r.action = FocusAction::kHidden;
        }
        return r;
    }
    // A corner inside the box is always enough; the centre alone counts only while
    // kFocusCornerOnly is clear.
    if (!corner && ((f.flags & kFocusCornerOnly) || !centre)) return r;
    r.scale = (f.flags & kFocusTileRanges) && o.scalable && f.scale != 0 ? f.scale : kUnitScale;
    // The corner's distance from the source centre is scaled and laid off from the destination
    // centre. With source_x 120, dest_x 60 and scale 128, x 131 gives 11 * 128 = 1408, rounded to
    // 6, hence 66; x 109 mirrors it to 54.
    r.x = f.dest_x + scaled_offset((o.x - f.source_x) * r.scale);
    r.y = f.dest_y + scaled_offset((o.y - f.source_y) * r.scale);
    r.action = FocusAction::kTransformed;
    return r;
}

}  // namespace gba

#pragma once
// Records mods hand the PPU to change what it shows without touching guest memory. The layouts
// are fixed: plugins fill them field by field and the PPU checks them again at every use.
#include <cstddef>
#include <cstdint>

extern "C" {

struct GbaForeignScreenOverlay {
    uint32_t version;         // 1
    const uint16_t* colours;  // one per cell
    const uint8_t* coverage;  // one per cell, 0-16 (16 = opaque)
    int16_t x;                // top-left cell on the native screen
    int16_t y;
    uint16_t width;   // cells, 1-64
    uint16_t height;  // cells, 1-64
    uint16_t stride;  // cells between rows of both arrays, width..64
    uint16_t reserved0;
    uint32_t reserved1;
};

struct GbaForeignObjFocusTransform {
    uint32_t version;  // 9
    int16_t source_x;  // source centre, native pixels
    int16_t source_y;
    int16_t dest_x;  // destination centre
    int16_t dest_y;
    uint16_t half_width;   // at most 240
    uint16_t half_height;  // at most 160
    uint32_t flags;        // kFocus* bits, at most 63
    uint16_t range_a_first;
    uint16_t range_a_count;
    uint16_t range_b_first;
    uint16_t range_b_count;  // 0 = no range B
    int16_t scale;           // 1/256; 0 = 256, else 128-256 (needs tile ranges)
    uint16_t reserved0;
    uint64_t keep_low;   // OAM entries 0-63
    uint64_t keep_high;  // OAM entries 64-127
    uint8_t capture_layers;  // bit n = BGn, at most 15
    uint8_t capture_enabled;  // 0 or 1
    uint16_t reserved1;
    uint16_t capture_map_x;  // tiles
    uint16_t capture_map_y;
    uint16_t capture_map_width;
    uint16_t capture_map_height;
    uint16_t capture_screen_x;  // pixels
    uint16_t capture_screen_y;
    uint16_t capture_screen_width;
    uint16_t capture_screen_height;
};

}

// Plugins are built against these layouts; a change here breaks them.
static_assert(offsetof(GbaForeignScreenOverlay, colours) == 8, "overlay colours");
static_assert(offsetof(GbaForeignScreenOverlay, coverage) == 16, "overlay coverage");
static_assert(offsetof(GbaForeignScreenOverlay, x) == 24, "overlay x");
static_assert(offsetof(GbaForeignScreenOverlay, width) == 28, "overlay width");
static_assert(offsetof(GbaForeignScreenOverlay, stride) == 32, "overlay stride");
static_assert(offsetof(GbaForeignScreenOverlay, reserved1) == 36, "overlay reserved word");
static_assert(sizeof(GbaForeignScreenOverlay) == 40, "overlay record");
static_assert(offsetof(GbaForeignObjFocusTransform, source_x) == 4, "focus centre");
static_assert(offsetof(GbaForeignObjFocusTransform, half_width) == 12, "focus half-width");
static_assert(offsetof(GbaForeignObjFocusTransform, flags) == 16, "focus flags");
static_assert(offsetof(GbaForeignObjFocusTransform, range_a_first) == 20, "focus first range");
static_assert(offsetof(GbaForeignObjFocusTransform, scale) == 28, "focus scale");
static_assert(offsetof(GbaForeignObjFocusTransform, keep_low) == 32, "focus object masks");
static_assert(offsetof(GbaForeignObjFocusTransform, capture_layers) == 48, "focus selector");
static_assert(offsetof(GbaForeignObjFocusTransform, capture_map_x) == 52, "focus source rectangle");
static_assert(offsetof(GbaForeignObjFocusTransform, capture_screen_x) == 60, "focus destination rectangle");
static_assert(sizeof(GbaForeignObjFocusTransform) == 72, "focus record");

namespace gba {

constexpr uint32_t kForeignOverlayVersion = 1;
constexpr uint32_t kForeignFocusVersion = 9;
constexpr uint32_t kFocusCornerOnly = 1u << 1;
constexpr uint32_t kFocusTileRanges = 1u << 2;
constexpr uint32_t kFocusHideLarge = 1u << 3;
constexpr uint32_t kFocusHideInside = 1u << 4;
constexpr uint32_t kFocusHideUnkept = 1u << 5;

// The pointers are not owned: the publisher keeps the data alive and unchanged while published.
namespace foreign_presentation_internal {
void set_background(const uint16_t* colours);  // 240 x 160, row after row
const uint16_t* background();
void set_obj_focus(const GbaForeignObjFocusTransform* focus);
const GbaForeignObjFocusTransform* obj_focus();
void set_screen_overlay(const GbaForeignScreenOverlay* overlay);
const GbaForeignScreenOverlay* screen_overlay();
// Whether any record is published: the picture then depends on more than the console's memory.
bool active();
void clear();
}  // namespace foreign_presentation_internal

// The layout rules; coverage values are not looked at.
bool valid_foreign_screen_overlay(const GbaForeignScreenOverlay* overlay);
bool valid_foreign_obj_focus(const GbaForeignObjFocusTransform* focus);

enum class FocusAction : uint8_t { kUnchanged = 0, kTransformed = 1, kHidden = 2 };

struct FocusObject {
    int32_t x, y, width, height;  // the box, after double size for affine objects
    uint32_t tile;
    bool scalable;  // regular objects yes, affine ones no
    uint32_t oam_index;
};

struct FocusResult {
    FocusAction action = FocusAction::kUnchanged;
    int32_t scale = 256;
    int32_t x = 0, y = 0;  // where a transformed object goes
};

// What a valid focus transform does to one object; with none the object is unchanged.
FocusResult apply_foreign_obj_focus(const GbaForeignObjFocusTransform* focus, const FocusObject& o);

}  // namespace gba

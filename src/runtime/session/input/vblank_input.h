#pragma once
#include <cstdint>

#include "host/touch/touch_hub.h"
#include "runtime/session/session_state.h"

namespace kelvarune {

// What the game's touch-mapping function is shown at each VBlank.
struct TouchMappingInput {
    uint64_t frame;
    uint32_t script_clock_ms;
    uint16_t host_keys;  // 10 bits, active-low
    uint16_t reserved;
    uint32_t view_w, view_h;
    uint32_t margin_left, margin_right;
    uint32_t margin_top, margin_bottom;
    int32_t drawable_w, drawable_h;
    int32_t rect_x, rect_y, rect_w, rect_h;
    int32_t integer_factor;
    float px_per_mm;       // drawable pixels
    float game_px_per_mm;  // view units
    int32_t inset_left, inset_top, inset_right, inset_bottom;
    uint8_t pad_visible;
    const TouchEvent* events;
    uint64_t event_count;
    const Gesture* gestures;
    uint64_t gesture_count;
    const TouchPointSnapshot* points;
    uint64_t point_count;
};

// The record for one drained batch; it borrows the batch's arrays.
TouchMappingInput make_touch_mapping_input(const TouchHub::FrameBatch& batch, const TouchPresentation& p,
                                           const gba::GbaPpu& ppu, uint16_t host_keys, bool pad_visible);

// One VBlank: drains the hub, asks the game's mapping for its keys (none while the in-game menu is
// open or an input replay drives the keys), telling it whether the window shows its on-screen
// pad, hands them to KEYINPUT and records the sample.
void synthesize_vblank_input(SessionMachine& m, TouchHub& hub, bool replaying, bool pad_visible);

// For a game with a touch mapping only: sets the hub's claims and prints the policy line unless
// quiet. True when each VBlank is to ask the mapping.
bool prepare_touch_input(SessionMachine& m, bool replaying);

}  // namespace kelvarune

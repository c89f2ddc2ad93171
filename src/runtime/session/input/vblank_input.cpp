/*
 * Turns the touches collected by the hub into GBA key bits. synthesize_vblank_input drains the
 * hub, lets the game's touch provider map the batch, stores the result beside the host's keys and
 * logs the outcome in the hub. prepare_touch_input sets the game's claims and reports whether
 * there is a provider at all.
 */
#include "runtime/session/input/vblank_input.h"

#include <cstdio>

#include "host/menu/runtime_ui.h"

namespace kelvarune {

namespace {

// Keys are active-low, so ten set bits mean nothing is pressed. The value also serves as the mask
// for those bits.
constexpr uint16_t kNoKeys = 0x3FF;

// Game pixels per millimetre: a view 240 wide drawn 960 wide at 16 per mm gives 240 * 16 / 960 =
// 4. Without a picture width the fixed quarter avoids dividing by zero.
float game_px_per_mm(const TouchPresentation& p) {
    if (p.rect_w <= 0) return p.px_per_mm * 0.25f;
    return static_cast<float>(p.view_w) * p.px_per_mm / static_cast<float>(p.rect_w);
}

bool menu_open(const SessionMachine& m) { return m.menu && recomp_runtime_ui_is_open(m.menu); }

}  // namespace

// The result points into the batch's vectors, so the batch must outlive it and stay unchanged.
TouchMappingInput make_touch_mapping_input(const TouchHub::FrameBatch& batch, const TouchPresentation& p,
                                           const gba::GbaPpu& ppu, uint16_t host_keys, bool pad_visible) {
    TouchMappingInput in{};
    in.frame = ppu.frame_counter();
    in.script_clock_ms = batch.now_ms;
    in.host_keys = host_keys;
    in.view_w = p.view_w;
    in.view_h = p.view_h;
    in.margin_left = ppu.margin_left();
    in.margin_right = ppu.margin_right();
    in.margin_top = ppu.margin_top();
    in.margin_bottom = ppu.margin_bottom();
    in.drawable_w = p.drawable_w;
    in.drawable_h = p.drawable_h;
    in.rect_x = p.rect_x;
    in.rect_y = p.rect_y;
    in.rect_w = p.rect_w;
    in.rect_h = p.rect_h;
    in.integer_factor = p.integer_factor;
    in.px_per_mm = p.px_per_mm;
    in.game_px_per_mm = game_px_per_mm(p);
    in.inset_left = p.inset_left;
    in.inset_top = p.inset_top;
    in.inset_right = p.inset_right;
    in.inset_bottom = p.inset_bottom;
    in.pad_visible = pad_visible ? 1 : 0;
    in.events = batch.events.data();
    in.event_count = batch.events.size();
    in.gestures = batch.gestures.data();
    in.gesture_count = batch.gestures.size();
    in.points = batch.points.data();
    in.point_count = batch.points.size();
    return in;
}

void synthesize_vblank_input(SessionMachine& m, TouchHub& hub, bool replaying, bool pad_visible) {
    const uint64_t frame = m.ppu.frame_counter();
    // Drained even when a menu or replay ignores the batch, so those touches are not held over for
    // a later frame.
    const TouchHub::FrameBatch batch = hub.drain(frame, touch_clock_ms());
    gba::GbaIo& io = m.bus.io;
    const uint16_t host = io.host_keys;
    uint16_t keys = kNoKeys;
    if (!menu_open(m) && !replaying && m.options.touch_provider) {
        const TouchMappingInput input = make_touch_mapping_input(batch, hub.presentation(), m.ppu, host, pad_visible);
        keys = m.options.touch_provider(&input) & kNoKeys;
    }
    // Runs without touch input too: writing kNoKeys releases whatever the previous frame had
    // pressed.
    io.set_synthesized_keyinput(keys);
    // For active-low keys, AND merges presses from both sides: 0x3FE & 0x3FD = 0x3FC has both low
    // bits pressed.
    hub.record_key_synth({frame, host, keys, static_cast<uint16_t>(io.host_keys & io.synth_keys)});
}

bool prepare_touch_input(SessionMachine& m, bool replaying) {
    if (!m.options.touch_provider) return false;
    TouchHub& hub = TouchHub::instance();
    hub.set_claims(m.options.touch_claims);
    if (!m.args.quiet) {
        std::printf("touch_policy=ENABLED claims=0x%x%s\n", m.options.touch_claims,
                    replaying ? " (suspended: input replay)" : "");
    }
    return true;
}

}  // namespace kelvarune

/*
 * Hooks at_vblank into the runtime for the object's lifetime; each call sets the host keys, then
 * runs the touch step, then records the frame.
 */
#include "runtime/session/input/frame_input.h"

#include <utility>

#include "runtime/core/runtime_yield.h"
#include "runtime/session/input/vblank_input.h"

namespace kelvarune {

FrameInput::FrameInput(SessionMachine& m, FrameInputSources sources) : m_(m), s_(std::move(sources)) {
    const bool replaying = s_.traces && s_.traces->replay;
    touch_ = prepare_touch_input(m_, replaying);
    // The hook captures this, so the destructor must clear it before the object goes.
    runtime_set_vblank_input_hook([this] { at_vblank(); });
}

FrameInput::~FrameInput() { runtime_set_vblank_input_hook({}); }

std::optional<uint16_t> FrameInput::host_keys(uint64_t frame) {
    // A replay with nothing due returns empty and leaves KEYINPUT alone; it does not fall through
    // to the demo.
    if (s_.traces && s_.traces->replay) return s_.traces->replay->due(frame);
    if (s_.demo) return s_.demo->keys(frame);
    return m_.staged_keys.keys;
}

void FrameInput::at_vblank() {
    gba::GbaIo& io = m_.bus.io;
    const uint64_t frame = m_.ppu.frame_counter();
    if (const std::optional<uint16_t> keys = host_keys(frame)) io.set_keyinput(*keys);
    if (touch_) {
        const bool replaying = (s_.traces && s_.traces->replay) || m_.staged_keys.replayed;
        synthesize_vblank_input(m_, TouchHub::instance(), replaying, s_.pad_visible && s_.pad_visible());
    }
    if (s_.traces && s_.traces->recorder) s_.traces->recorder->record(frame, io.host_keys & io.synth_keys);
}

}  // namespace kelvarune

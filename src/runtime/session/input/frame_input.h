#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "runtime/session/input/demo_input.h"
#include "runtime/session/input/session_input_trace.h"
#include "runtime/session/session_state.h"

namespace kelvarune {

// Where a frame's keys come from, in falling precedence: an input-trace replay, the demo
// pattern, then what the host or a diagnostic replay staged for the next frame.
struct FrameInputSources {
    InputTraces* traces = nullptr;
    const DemoInput* demo = nullptr;
    std::function<bool()> pad_visible;  // whether the window draws its on-screen pad
};

// Gives the guest each frame's keys at one machine point: the start of that frame's VBlank as
// the PPU counts it, from the device step that raises it. Whatever runs the code (interpreter,
// translated code, self-heal) and whenever a compile finishes, a key then reaches the guest on
// the same cycle, and the key trace is stamped with the frame it took effect in. Installed for
// the frame loop's run; the hook goes with it.
class FrameInput {
public:
    FrameInput(SessionMachine& m, FrameInputSources sources);
    ~FrameInput();
    FrameInput(const FrameInput&) = delete;
    FrameInput& operator=(const FrameInput&) = delete;

    // The VBlank start: keys to KEYINPUT, touch through the game's mapping, the trace.
    void at_vblank();

private:
    std::optional<uint16_t> host_keys(uint64_t frame);

    SessionMachine& m_;
    FrameInputSources s_;
    bool touch_ = false;
};

}  // namespace kelvarune

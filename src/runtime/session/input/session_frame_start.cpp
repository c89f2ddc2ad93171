/*
 * Sets up the work done at each frame start: cheats are written first, then the host's frame
 * callback is told the frame number, view and I/O registers.
 */
#include "runtime/session/input/session_frame_start.h"

#include <cstdlib>

#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/session/input/session_cheats.h"

using kelvarune::g_machine;

namespace kelvarune {

ViewGeometry ppu_view_geometry(const gba::GbaPpu& ppu) {
    ViewGeometry v;
    v.left = ppu.margin_left();
    v.right = ppu.margin_right();
    v.top = ppu.margin_top();
    v.bottom = ppu.margin_bottom();
    // The 240 by 160 GBA screen widened by the margins on each side.
    v.width = 240 + v.left + v.right;
    v.height = 160 + v.top + v.bottom;
    return v;
}

void call_frame_callback(const SessionMachine& m) {
    if (!m.options.frame_callback) return;
    GameFrameInfo info;
    info.frame = m.ppu.frame_counter();
    info.view = ppu_view_geometry(m.ppu);
    info.io_registers = m.bus.io.regs;
    info.io_size = sizeof m.bus.io.regs;
    info.state_epoch = g_machine.timing.state_epoch;
    m.options.frame_callback(&info);
}

void install_frame_start(SessionMachine& m) {
    const char* list = std::getenv("KELVARUNE_CHEATS");
    if (list && *list) m.cheats = parse_cheats(list, m.bus);
    // With neither cheats nor a callback, no hook is installed.
    if (m.cheats.empty() && !m.options.frame_callback) return;
    // Holds m by reference, so the machine must outlive the hook.
    runtime_set_frame_start_hook([&m] {
        write_cheats(m.cheats);
        call_frame_callback(m);
    });
    // Reports the current state at once, before any hooked frame start.
    call_frame_callback(m);
}

}  // namespace kelvarune

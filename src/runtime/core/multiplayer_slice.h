#pragma once
// Whether a lockstep slice of the linked-play session may end before the instruction at R15.
// Nothing in this program runs lockstep slices yet; the test belongs to that interface.
#include "runtime/runtime_arm.h"

namespace gba {
class GbaBus;
}  // namespace gba

namespace kelvarune {

// True when the next instruction neither leaves the state machine half-way (exchange, SWI,
// undefined) nor touches memory with side effects: data processing, multiplies, PSR transfers,
// B and BL, and loads and stores whose whole access lies in plain memory.
bool multiplayer_slice_safe(const gba::GbaBus& bus, const ArmCpuState& cpu);

}  // namespace kelvarune

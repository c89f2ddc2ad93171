#pragma once
// The dispatcher asks the code view about every cartridge target it resolves; the active bus
// can tell without the call that its view shows nothing there.
#include <cstdint>

#include "gba/bus/gba_bus.h"
#include "runtime/core/runtime_bus_bridge.h"

namespace kelvarune {

// False only where the code view is sure to answer null for a cartridge address.
inline bool cart_code_may_show(uint32_t address) {
    const RuntimeCodeView view = g_runtime_ram_code_view;
    if (view != active_bus_code_view) return view != nullptr;
    return g_active_bus && g_active_bus->cart_code_viewable(address);
}

}  // namespace kelvarune

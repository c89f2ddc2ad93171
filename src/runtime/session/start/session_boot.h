#pragma once
#include <optional>

#include "runtime/session/session_state.h"

namespace kelvarune {

// The machine start-up: devices, BIOS and CPU back-ends, view, cartridge devices and battery save,
// then the machine made active, the CPU reset and the BIOS booted (or its intro skipped). The exit
// code when the session ends here (1 after the failure's line).
std::optional<int> boot_machine(SessionMachine& m);

// The CPU as the console's reset leaves it: Supervisor mode at 0 with the BIOS's stack tops.
void reset_guest_cpu();

}  // namespace kelvarune

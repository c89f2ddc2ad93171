#pragma once

extern "C" {

// A start-up stopwatch: each mark prints the time since the previous one and since the first one
// to standard error, when PSX_LAUNCHER_BOOT_TIMING (or, unset or empty, LNG_BOOT_TIMING) asks.
void launcher_boot_timing_mark(const char* label);

}

namespace kelvarune::launcher {

// The switch as the first mark decides it: the first variable when it is set and non-empty, else
// the second; on when that value is non-empty and does not begin with '0'.
bool boot_timing_wanted(const char* psx_value, const char* lng_value);

}  // namespace kelvarune::launcher

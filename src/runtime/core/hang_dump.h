#pragma once
// The hang watchdog's report: the guest's registers and the object R0 points at, on standard
// error and in "hang_dump.log", the recent fingerprints in "hang_fp_tail.csv" and the recent
// trace events in "hang_trace.csv".

namespace kelvarune {

// Does nothing without an active bus.
void write_hang_dump();

}  // namespace kelvarune

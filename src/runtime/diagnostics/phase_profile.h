#pragma once
// The scanline render timer (KELVARUNE_PHASE_PROF): the bus bridge times each line into
// the machine record's scanline profile, and the session prints the total at shutdown.
#include <cstdint>

namespace kelvarune {

// "[phase] render_scanline: ..." of the bus bridge's totals on standard error, only while phase
// profiling is on.
void phase_profile_dump(uint64_t scanline_ns, uint64_t scanline_count);

}  // namespace kelvarune

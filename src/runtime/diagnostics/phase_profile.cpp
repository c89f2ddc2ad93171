/*
 * Reports the total and average scanline render time held in g_machine, on standard error, when
 * the environment switch is on.
 */
#include "runtime/diagnostics/phase_profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/runtime_bus_bridge.h"

using kelvarune::g_machine;

namespace kelvarune {

namespace {

bool phase_profiling_on() {
    const char* v = std::getenv("KELVARUNE_PHASE_PROF");
    return v && std::strcmp(v, "0") != 0;
}

// Read once at static initialisation, so later changes to the environment have no effect.
const bool g_phase_prof = phase_profiling_on();

}  // namespace

void phase_profile_dump() {
    if (!g_phase_prof) return;
    const ScanlineProfile& p = g_machine.scanline_profile;
    // A run that rendered no line gives 0.0 instead of a division by zero.
    const double avg = p.count ? static_cast<double>(p.ns) / static_cast<double>(p.count) : 0.0;
    std::fprintf(stderr, "[phase] render_scanline: %llu ns over %llu calls (avg %.1f ns/call)\n",
                 static_cast<unsigned long long>(p.ns), static_cast<unsigned long long>(p.count), avg);
}

}  // namespace kelvarune

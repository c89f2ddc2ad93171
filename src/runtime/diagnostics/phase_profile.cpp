#include "runtime/diagnostics/phase_profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/runtime_bus_bridge.h"

namespace kelvarune {

namespace {

bool phase_profiling_on() {
    const char* v = std::getenv("KELVARUNE_PHASE_PROF");
    return v && std::strcmp(v, "0") != 0;
}

const bool g_phase_prof = phase_profiling_on();

}  // namespace

void phase_profile_dump() {
    if (!g_phase_prof) return;
    const double avg = g_prof_scanline_count
                           ? static_cast<double>(g_prof_scanline_ns) / static_cast<double>(g_prof_scanline_count)
                           : 0.0;
    std::fprintf(stderr, "[phase] render_scanline: %llu ns over %llu calls (avg %.1f ns/call)\n",
                 static_cast<unsigned long long>(g_prof_scanline_ns),
                 static_cast<unsigned long long>(g_prof_scanline_count), avg);
}

}  // namespace kelvarune

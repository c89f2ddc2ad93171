#include "runtime/diagnostics/phase_profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kelvarune {

namespace {

bool phase_profiling_on() {
    const char* v = std::getenv("KELVARUNE_PHASE_PROF");
    return v && std::strcmp(v, "0") != 0;
}

const bool g_phase_prof = phase_profiling_on();

}  // namespace

void phase_profile_dump(uint64_t scanline_ns, uint64_t scanline_count) {
    if (!g_phase_prof) return;
    const double avg =
        scanline_count ? static_cast<double>(scanline_ns) / static_cast<double>(scanline_count) : 0.0;
    std::fprintf(stderr, "[phase] render_scanline: %llu ns over %llu calls (avg %.1f ns/call)\n",
                 static_cast<unsigned long long>(scanline_ns), static_cast<unsigned long long>(scanline_count), avg);
}

}  // namespace kelvarune

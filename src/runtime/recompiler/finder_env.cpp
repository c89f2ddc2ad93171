#include <cstdlib>

#include "runtime/recompiler/function_finder.h"

namespace kelvarune {

namespace {

// These two switches count as set for any value, the empty one included.
bool env_present(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace

bool jump_table_detection_enabled() {
    static const bool off = env_present("KELVARUNE_NO_JT");
    return !off;
}

bool jt_report_enabled() {
    static const bool on = env_present("KELVARUNE_JT_REPORT");
    return on;
}

}  // namespace kelvarune

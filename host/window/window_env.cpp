/*
 * Reads an on/off switch from the environment, leaving *value untouched when it is unset.
 */
#include "host/window/window_env.h"

#include <cstdlib>

#include "base/env_switch.h"

namespace kelvarune {

bool env_truth_if_set(const char* name, bool* value) {
    const char* v = std::getenv(name);
    if (!v) return false;
    *value = switch_text_on(v);
    return true;
}

}  // namespace kelvarune

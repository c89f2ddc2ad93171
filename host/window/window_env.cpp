#include "host/window/window_env.h"

#include <cstdlib>

namespace kelvarune {

namespace {

bool truth(const char* v) { return v && v[0] != '\0' && v[0] != '0'; }

}  // namespace

bool env_on(const char* name) { return truth(std::getenv(name)); }

bool env_truth_if_set(const char* name, bool* value) {
    const char* v = std::getenv(name);
    if (!v) return false;
    *value = truth(v);
    return true;
}

}  // namespace kelvarune

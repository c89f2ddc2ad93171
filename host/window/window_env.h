#pragma once

namespace kelvarune {

// A switch is on when it is set, non-empty and does not begin with "0".
bool env_on(const char* name);

// A switch that is set gives its truth value; false when it is not set at all.
bool env_truth_if_set(const char* name, bool* value);

}  // namespace kelvarune

#pragma once

namespace kelvarune {

// A switch that is set gives its truth value; false when it is not set at all.
bool env_truth_if_set(const char* name, bool* value);

}  // namespace kelvarune

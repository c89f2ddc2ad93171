#pragma once
#include <string>
#include <vector>

#include "runtime/config/run_options.h"

// The step between main and the session: decides on the launcher and may rewrite the arguments
// (element 0 is the program path). True ends the program with exit code 0.
bool game_launcher_preboot(std::vector<std::string>& arguments, const kelvarune::RunOptions& options);

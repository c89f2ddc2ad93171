#pragma once
#include <string>
#include <vector>

#include "runtime/config/run_options.h"

// The step between main and the session: decides on the launcher, runs it, keeps what the user
// chose and rewrites the arguments (element 0 is the program path) so that the session sees it
// as ordinary options. 1: the user quit, main ends with exit code 0; 0: main runs the session.
int game_launcher_preboot(std::vector<std::string>& arguments, const kelvarune::RunOptions& options);
int kelvarune_launcher_preboot(std::vector<std::string>& arguments, const kelvarune::RunOptions& options);

#pragma once

#include "runtime/config/run_options.h"

namespace kelvarune {

// One game session on the calling thread, from the options to shutdown; the program's exit code.
int run_game(int argc, char** argv, const RunOptions& options);

}  // namespace kelvarune

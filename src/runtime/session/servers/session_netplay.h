#pragma once

#include "runtime/config/run_options.h"
#include "runtime/session/start/session_start.h"

namespace kelvarune {

// True when an embedding host asked for this session to be run under its netplay.
bool netplay_boot_requested(const RunOptions& options);

// Gives the loaded machine to the embedding host; its callback's result is the exit code. A
// refusal prints its line and gives 1.
int netplay_handoff(const SessionStart& start, const RunOptions& options, const char* program_path);

}  // namespace kelvarune

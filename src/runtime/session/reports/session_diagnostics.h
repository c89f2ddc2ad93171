#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/config/run_options.h"

namespace kelvarune {

// With KELVARUNE_SESSION_DIAGNOSTICS on and a game that maps touch or reports diagnostics: one
// JSON document of the touch hub and the game's own text at a lifecycle moment ("background",
// "terminating", "exit"), in `diagnostics` under the working folder, which keeps the newest eight.
// Never fails towards the caller; problems go to standard error.
void write_session_diagnostics(const RunOptions& options, const char* reason, uint64_t frame);

// The game's append function: adds the bytes to the std::string that `user` points at.
void append_to_string(void* user, const char* bytes, size_t length);

}  // namespace kelvarune

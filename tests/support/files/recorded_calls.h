#pragma once
// Stand-in programs that tests put first on PATH write each argument vector they were started
// with, NUL-separated, to call.1, call.2, ... in their folder; this reads them back in order.
#include <string>
#include <vector>

#include "support/files/scratch_dir.h"

namespace kvtest {

std::vector<std::vector<std::string>> recorded_calls(const ScratchDir& dir);

}  // namespace kvtest

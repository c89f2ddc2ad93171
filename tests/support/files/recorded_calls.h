#pragma once
// Stand-in programs that tests put first on PATH write each argument vector they were started
// with, NUL-separated, to call.1, call.2, ... in their folder; this reads them back in order.
#include <string>
#include <vector>

#include "support/files/scratch_dir.h"

namespace kvtest {

std::vector<std::vector<std::string>> recorded_calls(const ScratchDir& dir);

// A stand-in desktop picker named `program` in the folder's "bin", recording its calls there: it
// answers its picks in order, one per line of `picks` (an empty or missing line cancels), and
// takes warnings and notices without using a pick.
void install_stand_in_picker(const ScratchDir& dir, const std::string& program, const std::string& picks);

}  // namespace kvtest

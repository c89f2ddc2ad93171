#pragma once
// The function finder's result as text, guest addresses named by the program's labels, for
// golden files that survive small layout changes of the compiler output.
#include <string>

#include "runtime/recompiler/function_finder.h"
#include "support/session/guest_symbols.h"

namespace kvtest {

// One line per function: mode, entry, end, blocks and the number of resume points; then a
// line of counters.
std::string finder_listing(const kelvarune::FunctionFinder& finder, const GuestSymbols& symbols);

}  // namespace kvtest

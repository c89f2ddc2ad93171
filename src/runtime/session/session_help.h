#pragma once
#include <string>
#include <string_view>

namespace kelvarune {

// The answer to --help: the usage line, then one line per option from the parser's tables, the
// default keys, where the program's files go and its exit codes.
std::string session_help(std::string_view usage_line);

}  // namespace kelvarune

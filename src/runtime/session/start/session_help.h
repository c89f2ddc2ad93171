#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "runtime/config/session_args.h"

namespace kelvarune {

// The answer to --help: the usage line, then one line per option (those of the step before the
// session, then those of the session's parser), the default keys, where the program's files go
// and its exit codes.
std::string session_help(std::string_view usage_line, const std::vector<OptionHelp>& preboot_options);

}  // namespace kelvarune

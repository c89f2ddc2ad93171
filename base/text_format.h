#pragma once
#include <string>

namespace kelvarune {

// printf onto the end of `out`, growing to whatever the text needs.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace kelvarune

#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelvarune {

// Starts args[0] from PATH with the argument vector as it is (no shell ever parses it), standard
// input from /dev/null, and collects at most `max_output` bytes of its standard output (the rest
// is drained unread). Its exit code, -1 when it did not exit normally, or nothing when it could not
// be started.
std::optional<int> run_program(const std::vector<std::string>& args, size_t max_output, std::string* out);

// Whether `name` would be found on PATH and may be run, as run_program looks for it.
bool program_on_path(const char* name);

// Whether a desktop session is there for a dialog program to show on.
bool display_present();

}  // namespace kelvarune

#pragma once
// What the recorder asks of the platform.

namespace kelvarune {

// A path that opens the running program's own file, or null when there is none.
const char* running_executable_path();

}  // namespace kelvarune

#include "debug/replay/diagnostic_replay_platform.h"

namespace kelvarune {

// The procfs link opens the image that is running even after its file was moved or replaced.
const char* running_executable_path() { return "/proc/self/exe"; }

}  // namespace kelvarune

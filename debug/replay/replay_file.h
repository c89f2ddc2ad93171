#pragma once
#include <cstdio>
#include <string>

namespace kelvarune::debug {

// `path` opened for writing, emptied or created (mode 0644). A symbolic link at `path` is
// refused rather than written through. Null on failure.
std::FILE* create_replay_file(const std::string& path);

}  // namespace kelvarune::debug

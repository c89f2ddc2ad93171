#pragma once
#include <cstdio>
#include <string>

namespace kelvarune::debug {

// Flushes an open file's data to the storage device.
bool sync_file(std::FILE* f);

}  // namespace kelvarune::debug

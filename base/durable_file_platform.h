#pragma once
#include <cstdio>
#include <string>

namespace kelvarune::debug {

// Flushes an open file's data to the storage device.
bool sync_file(std::FILE* f);

// A new, empty file at `path` opened for writing. Whatever was left there (the temporary copy of
// a write that was killed, a link, a FIFO) is removed first and never written through.
std::FILE* create_fresh(const std::string& path);

}  // namespace kelvarune::debug

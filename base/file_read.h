#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kelvarune {

// Start-up's reader (the ROM image). On failure `out` is left as it was.
bool read_file(const std::string& path, std::vector<uint8_t>& out, std::string& error);

// Asset resolution's reader: the file's bytes, or an empty vector on failure.
std::vector<uint8_t> read_file(const std::string& path, std::string* error = nullptr);

}  // namespace kelvarune

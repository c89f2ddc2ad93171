#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

std::string testrom(const std::string& relative);  // under the outside test-ROM folder
std::string guest(const std::string& name);        // built guest program <name>.gba
std::vector<uint8_t> read_bytes(const std::string& path);

}  // namespace kvtest

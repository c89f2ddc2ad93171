#include "support/files/paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kvtest {

std::string testrom(const std::string& relative) { return std::string(KV_TESTROMS_DIR) + "/" + relative; }

std::string missing_testrom(const std::string& relative) {
    const std::string path = testrom(relative);
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? std::string() : path;
}

bool testroms_required() {
    const char* v = std::getenv("KV_REQUIRE_TESTROMS");
    return v && v[0] != '\0' && v[0] != '0';
}

std::string guest(const std::string& name) { return std::string(KV_GUEST_DIR) + "/" + name + ".gba"; }

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace kvtest

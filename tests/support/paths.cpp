/*
 * Builds paths from the build's folder macros and loads whole files as raw bytes.
 */
#include "support/paths.h"

#include <fstream>
#include <iterator>

namespace kvtest {

std::string testrom(const std::string& relative) { return std::string(KV_TESTROMS_DIR) + "/" + relative; }

std::string guest(const std::string& name) { return std::string(KV_GUEST_DIR) + "/" + name + ".gba"; }

std::vector<uint8_t> read_bytes(const std::string& path) {
    // A file that can't be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace kvtest

/*
 * Builds paths to outside ROMs and guest programs from folders fixed at compile time, and reads
 * whole files as bytes.
 */
#include "support/files/paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/env_switch.h"

namespace kvtest {

std::string testrom(const std::string& relative) { return std::string(KV_TESTROMS_DIR) + "/" + relative; }

std::string missing_testrom(const std::string& relative) {
    const std::string path = testrom(relative);
    std::error_code ec;
    // The error code keeps a failed lookup from throwing; such a path, like a folder, is reported
    // as missing.
    return std::filesystem::is_regular_file(path, ec) ? std::string() : path;
}

bool testroms_required() {
    return kelvarune::env_switch_on("KV_REQUIRE_TESTROMS");
}

std::string guest(const std::string& name) { return std::string(KV_GUEST_DIR) + "/" + name + ".gba"; }

std::vector<uint8_t> read_bytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace kvtest

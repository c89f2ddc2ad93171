/*
 * Compares text byte for byte with a file in the source tree, or overwrites that file when the
 * environment variable is present, even with an empty value.
 */
#include "support/files/golden_file.h"

#include <cstdlib>
#include <fstream>

#include "support/files/paths.h"

namespace kvtest {

std::string compare_with_golden(const std::string& actual, const std::string& relative) {
    const std::string path = std::string(KV_SOURCE_DIR) + "/tests/" + relative;
    if (std::getenv("KV_UPDATE_GOLDENS")) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << actual;
        return out ? "" : "cannot rewrite golden " + path;
    }
    // A golden that cannot be read counts as empty text, so it matches only empty output.
    const std::vector<uint8_t> bytes = read_bytes(path);
    const std::string expected(bytes.begin(), bytes.end());
    if (expected == actual) return "";
    return "output differs from golden " + path + "\n--- expected\n" + expected + "\n--- actual\n" + actual;
}

}  // namespace kvtest

// Coverage-guided fuzzing of the archive index, the path rule and entry extraction on arbitrary
// bytes (clang, libFuzzer); nothing is written to disk.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "mods/install/mod_zip.h"

namespace {

namespace mods = kelvarune::mods;
namespace fs = std::filesystem;

constexpr uint32_t kMaxExtracted = 1u << 20;  // larger entries are indexed but not expanded

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "zip fuzz: %s\n", what);
    std::abort();
}

// A name the rule takes stays inside the folder it unpacks to.
void check_name(const std::string& name) {
    if (!mods::safe_entry_name(name)) return;
    const fs::path relative = (fs::path("staging") / name).lexically_normal().lexically_relative("staging");
    check(!relative.empty() && *relative.begin() != ".." && relative.is_relative(), "safe name leaves its folder");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_name(mods::slashed_name({reinterpret_cast<const char*>(data), size}));
    std::vector<mods::Entry> entries;
    std::string error;
    if (!mods::read_index(data, size, entries, &error)) {
        check(!error.empty() && entries.empty(), "refusal without a message");
        return 0;
    }
    uint64_t expanded = 0;
    for (const mods::Entry& entry : entries) {
        check(mods::safe_entry_name(entry.name), "accepted an unsafe name");
        check_name(entry.name);
        expanded += entry.uncompressed_size;
        if (entry.directory || entry.uncompressed_size > kMaxExtracted) continue;
        std::vector<uint8_t> bytes;
        if (mods::extract_entry(data, size, entry, bytes, &error)) {
            check(bytes.size() == entry.uncompressed_size, "extracted another size");
            check(gba::crc32(bytes.data(), bytes.size()) == entry.crc32, "extracted bytes of another checksum");
        }
    }
    check(entries.size() <= 4096 && expanded <= mods::kMaxArchiveBytes, "accepted an archive past the limits");
    return 0;
}

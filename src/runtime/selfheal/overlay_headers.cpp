/*
 * Puts the embedded headers on disk so that a compiler can include them. Under one lock,
 * write_overlay_headers takes the files in turn: each is compared with its copy on disk, replaced
 * by a rename if it differs, and then checked for changes open to other users. The first failure
 * ends the walk and leaves include_dir unset.
 */
#include "runtime/selfheal/overlay_headers.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

#include "base/fail.h"
#include "runtime/selfheal/overlay_platform.h"

namespace kelvarune {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIncludeFolder = "include";
// Overlay sources include "overlay_runtime_arm.h" by its bare name, so -I must name this inner
// folder and not the root.
constexpr const char* kOverlayHeaderFolder = "src/runtime";

// A missing or unreadable file counts as different and is written anew.
bool holds(const fs::path& path, std::string_view text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return have == text;
}

// Whole or not at all, through a temporary name of its own: a compiler of another process never
// reads half a header.
bool write_whole(const fs::path& path, std::string_view text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path tmp = path.string() + "." + std::to_string(std::random_device{}()) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Flushing before the rename brings out a late write error, such as a full disk, while the
        // old header is still in place.
        if (!out.flush()) {
            out.close();
            remove_file(tmp.string());
            return false;
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) remove_file(tmp.string());
    return !ec;
}

bool write_header(const fs::path& root, const OverlayHeaderFile& file, std::string* error) {
    const fs::path path = root / file.path;
    if (!holds(path, file.text) && !write_whole(path, file.text))
        return fail(error, "cannot write " + path.string());
    // Runs for headers left alone as well, since matching text says nothing about who may change
    // the file next.
    const std::string why = untrusted_path_reason(path.string());
    return why.empty() || fail(error, "refusing " + path.string() + ": " + why);
}

}  // namespace

bool write_overlay_headers(const std::string& folder, std::string* include_dir, std::string* error) {
    // The worker and the game thread may both be about to compile.
    static std::mutex writing;
    const std::lock_guard<std::mutex> lock(writing);
    const fs::path root = fs::path(folder) / kIncludeFolder;
    size_t count = 0;
    const OverlayHeaderFile* files = overlay_header_files(&count);
    for (size_t i = 0; i < count; ++i) {
        if (!write_header(root, files[i], error)) return false;
    }
    *include_dir = (root / kOverlayHeaderFolder).generic_string();
    return true;
}

}  // namespace kelvarune

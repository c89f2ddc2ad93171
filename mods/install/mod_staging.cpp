/*
 * Gives an install a private folder and clears away those left behind. create makes and locks the
 * folder, then either published gives it up or the destructor deletes it; remove_stale_staging
 * tells a live folder from a dead one by that lock.
 */
#include "mods/install/mod_staging.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

namespace kelvarune::mods {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = ".staging-";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool staging_name(std::string_view name) {
    // The bare prefix is refused here, as all_of is true on no digits.
    if (name.size() <= kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix) return false;
    name.remove_prefix(kPrefix.size());
    return std::all_of(name.begin(), name.end(), is_digit);
}

StagingFolder::~StagingFolder() {
    std::error_code ignored;
    // Removed while the lock is still held, so no cleanup takes up the folder meanwhile.
    if (!path_.empty()) fs::remove_all(path_, ignored);
    release_folder(lock_);
}

bool StagingFolder::create(const fs::path& root, std::string* error) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const fs::path path =
        root / (std::string(kPrefix) + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::error_code ec;
    // create_directory returns false without an error when the folder exists; that must fail too,
    // or two installs would share it.
    if (!fs::create_directory(path, ec) && !ec) ec = std::make_error_code(std::errc::file_exists);
    if (ec) {
        *error = "cannot create staging directory: " + ec.message();
        return false;
    }
    path_ = path;
    lock_ = hold_folder(path);
    return true;
}

void StagingFolder::published() {
    path_.clear();
    release_folder(lock_);
    // Keeps the destructor from closing a descriptor number that was reused since.
    lock_ = -1;
}

void remove_stale_staging(const fs::path& root) {
    std::vector<fs::path> stale;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (staging_name(it->path().filename().string()) && it->symlink_status(kind).type() == fs::file_type::directory) {
            stale.push_back(it->path());
        }
    }
    // Deleted after the listing, as changes made during it may or may not show up in it.
    for (const fs::path& folder : stale) {
        const int held = hold_folder(folder);
        if (held < 0) continue;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        release_folder(held);
    }
}

}  // namespace kelvarune::mods

/*
 * Installs mod packages from archives and removes installed versions. An install reads the archive
 * into memory, unpacks it into a staging folder, reads the manifest there, and only then moves the
 * folder to packages/id/version under the runtime's root. Both operations finish with a rescan and
 * a fresh validation of the runtime. Failures return false, with the reason left in
 * runtime.last_error.
 */
#include "mods/install/mod_install.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "mods/mod_lifecycle.h"
#include "mods/manifest/mod_manifest.h"
#include "mods/install/mod_new_file.h"
#include "mods/install/mod_staging.h"
#include "mods/manifest/mod_validation.h"
#include "mods/install/mod_zip.h"

namespace kelvarune::mods {

namespace {

namespace fs = std::filesystem;

constexpr char kExtension[] = ".gbamod";

// Always returns false, so a caller can record the message and leave in one statement.
bool fail(Runtime& runtime, std::string text) {
    runtime.last_error = std::move(text);
    return false;
}

bool unpack_entry(const std::vector<uint8_t>& archive, const Entry& entry, const fs::path& at, std::string* error) {
    std::error_code ec;
    if (entry.directory) {
        fs::create_directories(at, ec);
        if (ec) *error = "cannot create archive directory: " + ec.message();
        return !ec;
    }
    std::vector<uint8_t> bytes;
    // Extraction comes before the parent folder is made, so an entry that fails to decode creates
    // nothing on disk.
    if (!extract_entry(archive.data(), archive.size(), entry, bytes, error)) return false;
    // An archive may hold a file without a separate entry for its folder. A folder that already
    // exists is not an error.
    fs::create_directories(at.parent_path(), ec);
    if (ec) {
        *error = "cannot create archive parent directory: " + ec.message();
        return false;
    }
    if (write_new_file(at, bytes.data(), bytes.size())) return true;
    *error = "cannot extract archive entry: " + entry.name;
    return false;
}

bool unpack(const std::vector<uint8_t>& archive, const std::vector<Entry>& entries, const fs::path& staging,
            std::string* error) {
    // Stops at the first failure; entries already written stay in the staging folder.
    for (const Entry& entry : entries) {
        if (!unpack_entry(archive, entry, staging / entry.name, error)) return false;
    }
    return true;
}

// The id and version already passed the manifest reader's rules; the target is checked as a
// path too, since a slip there would move the package anywhere.
bool inside(const fs::path& folder, const fs::path& target) {
    // Purely a comparison of path text, so the target need not exist yet. Against packages,
    // packages/a/1.0 gives a/1.0 and passes; packages/../x gives ../x and is refused, and so is
    // the folder itself.
    const fs::path relative = target.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

bool publish(Runtime& runtime, StagingFolder& staging, const Package& package) {
    const fs::path packages = runtime.root / "packages";
    const fs::path target = packages / package.id / package.version;
    if (!valid_id(package.id) || !valid_version(package.version) || !inside(packages, target)) {
        return fail(runtime, "cannot publish installed package: target lies outside the packages folder");
    }
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link counts as occupied. If the
    // status cannot be read, the type is not not_found either, and the install stops here.
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
        return fail(runtime, package.id + " " + package.version + " is already installed");
    }
    // Only the parent is created, because the rename itself brings the version folder into place.
    fs::create_directories(target.parent_path(), ec);
    // The rename moves the whole folder in one step, so the target never holds a half-copied
    // package.
    if (!ec) fs::rename(staging.path(), target, ec);
    if (ec) return fail(runtime, "cannot publish installed package: " + ec.message());
    // Called only once the rename has succeeded, when the folder no longer lies at the staging
    // path.
    staging.published();
    return true;
}

bool read_archive(Runtime& runtime, const std::string& path, std::vector<uint8_t>& archive,
                  std::vector<Entry>& entries) {
    // The comparison is case-sensitive, so a name ending in .GBAMOD is refused.
    if (fs::path(path).extension() != kExtension) {
        return fail(runtime, "GBA mod archives must use the .gbamod extension");
    }
    return read_file(path, archive, &runtime.last_error) &&
           read_index(archive.data(), archive.size(), entries, &runtime.last_error);
}

bool delete_version(const Runtime& runtime, const std::string& id, const std::string& version) {
    const auto versions = runtime.packages.find(id);
    // Only a version listed in runtime.packages goes further, so an unknown id or version never
    // becomes a path to delete.
    if (versions == runtime.packages.end() || versions->second.count(version) == 0) return false;
    const fs::path dir = runtime.root / "packages" / id / version;
    std::error_code ec;
    // remove_all reports no error for a missing folder, so without this test a version already
    // gone from disk would count as deleted.
    if (fs::symlink_status(dir, ec).type() == fs::file_type::not_found) return false;
    fs::remove_all(dir, ec);
    return !ec;
}

// Shared last step of both operations. Clearing last_error keeps an older message from outliving a
// success.
bool finish(Runtime& runtime) {
    runtime.validation = validate(runtime);
    runtime.last_error.clear();
    return true;
}

}  // namespace

bool install_package(Runtime& runtime, const std::string& archive_path) {
    std::vector<uint8_t> archive;
    std::vector<Entry> entries;
    if (!read_archive(runtime, archive_path, archive, entries)) return false;
    StagingFolder staging;
    Package package;
    // The order is essential: each step needs the result of the one before, and the first failure
    // skips the rest. The manifest is read from the staged files because it supplies the id and
    // version that name the target.
    if (!staging.create(runtime.root, &runtime.last_error) ||
        !unpack(archive, entries, staging.path(), &runtime.last_error) ||
        !read_manifest(staging.path() / "manifest.toml", package, &runtime.last_error) ||
        !publish(runtime, staging, package) || !scan(runtime, &runtime.last_error)) {
        return false;
    }
    // The new version becomes the selected one, replacing any earlier choice for this id. A first
    // install creates the entry. This comes after the scan, so a failed install does not reach it.
    runtime.selection[package.id].version = package.version;
    return finish(runtime);
}

bool remove_package(Runtime& runtime, const std::string& id, const std::string& version) {
    const Package* in_force = selected_package(runtime, id);
    // Only the version in force is protected; another version of the same package can be removed
    // while features are enabled.
    if (in_force && in_force->version == version && any_feature_enabled(runtime, *in_force)) {
        return fail(runtime, "Disable this package's features before removing it.");
    }
    if (!delete_version(runtime, id, version)) return fail(runtime, "Cannot remove package version.");
    // The scan follows the deletion so that the validation in finish works on what is now on disk.
    return scan(runtime, &runtime.last_error) && finish(runtime);
}

// The null tests come first because building a std::string from a null pointer is undefined. The
// result is 1 for success and 0 for failure, with null arguments counted as failure.
int provider_install(void*, const char* path) { return path && install_package(state(), path) ? 1 : 0; }

int provider_remove(void*, const char* id, const char* version) {
    return id && version && remove_package(state(), id, version) ? 1 : 0;
}

}  // namespace kelvarune::mods

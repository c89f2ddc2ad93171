/*
 * Moves a finished temporary file over its target. A plain rename is tried first; if it fails, the
 * old file is moved to a ".bak" name, the rename is tried again, and the backup is then deleted or
 * moved back.
 */
#include "base/file_replace.h"

namespace kelvarune::debug {
namespace {

namespace fs = std::filesystem;

void set_failure(std::string* error, const std::string& target, const std::error_code& cause,
                 const std::string& tmp_path) {
    if (error) *error = "cannot replace " + target + " (" + cause.message() + "); new data kept in " + tmp_path;
}

}  // namespace

bool replace_file_preserving(const std::string& tmp_path, const std::string& target, std::string* error) {
    const RenameStep plain = [](const fs::path& from, const fs::path& to, std::error_code& ec) {
        fs::rename(from, to, ec);
    };
    return replace_file_preserving(tmp_path, target, error, plain);
}

bool replace_file_preserving(const std::string& tmp_path, const std::string& target, std::string* error,
                             const RenameStep& rename) {
    const fs::path tmp(tmp_path);
    const fs::path dst(target);
    std::error_code first;
    rename(tmp, dst, first);
    if (!first) return true;

    // Platforms that refuse to rename over an existing file get the old copy moved aside first.
    const std::string backup_path = target + ".bak";
    const fs::path backup(backup_path);
    std::error_code ignored;
    // A leftover backup goes first, since a platform that refuses to rename over a file would
    // refuse this one too.
    fs::remove(backup, ignored);
    const fs::file_status status = fs::status(dst, ignored);
    // With no target there is nothing to move aside, and the second attempt follows directly.
    if (fs::status_known(status) && status.type() != fs::file_type::not_found) {
        std::error_code aside;
        rename(dst, backup, aside);
        if (aside) {
            // The target is still in place here, so the message gives the error that stopped the
            // first rename.
            set_failure(error, target, first, tmp_path);
            return false;
        }
    }

    std::error_code second;
    rename(tmp, dst, second);
    if (!second) {
        fs::remove(backup, ignored);
        return true;
    }
    std::error_code restore;
    rename(backup, dst, restore);
    set_failure(error, target, second, tmp_path);
    // The backup is named only if moving it back failed.
    if (error && restore) *error += ", previous copy in " + backup_path;
    return false;
}

}  // namespace kelvarune::debug

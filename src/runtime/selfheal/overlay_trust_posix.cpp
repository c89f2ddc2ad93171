#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/selfheal/overlay_platform.h"

namespace kelvarune {

namespace {

std::string problem(const std::string& path, const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return path + " is a symbolic link";
    if (st.st_uid != geteuid()) return path + " belongs to another user";
    const bool sticky_folder = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
    if ((st.st_mode & S_IWOTH) && !sticky_folder) return path + " can be written by other users";
    return {};
}

}  // namespace

std::string untrusted_path_reason(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec).lexically_normal();
    if (ec) return "cannot resolve " + path;
    // The library and its own folder must be the user's; above them the walk ends at the first
    // folder of someone else (often / or /tmp), which must still not let others replace the
    // folder below it.
    for (int level = 0;; ++level) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) return "cannot inspect " + p.string();
        const bool foreign_folder = level >= 2 && S_ISDIR(st.st_mode) && st.st_uid != geteuid();
        if (foreign_folder) {
            if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) return p.string() + " can be written by other users";
            return {};
        }
        std::string why = problem(p.string(), st);
        if (!why.empty()) return why;
        if (p.parent_path() == p) return {};
        p = p.parent_path();
    }
}

}  // namespace kelvarune

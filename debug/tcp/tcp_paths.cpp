#include <filesystem>
#include <system_error>

#include "debug/tcp/tcp_commands.h"

namespace kelvarune::debug::tcp {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;
// A part of the name and its writers' ".tmp" copy fit the 255-byte file name of common file
// systems; the whole name stays far below any path limit once the state folder is put before it.
constexpr size_t kMaxPartBytes = 251;
constexpr size_t kMaxNameBytes = 1024;

bool has_control_character(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

bool too_long(const fs::path& given) {
    if (given.native().size() > kMaxNameBytes) return true;
    for (const fs::path& part : given) {
        if (part.native().size() > kMaxPartBytes) return true;
    }
    return false;
}

// `path` with every link followed, also a last one whose target does not exist yet (a writer
// creating the file would follow it); empty when the links go round.
fs::path resolved(fs::path path) {
    std::error_code ec;
    for (int i = 0; i < kMaxLinks; ++i) {
        path = fs::weakly_canonical(path, ec);
        if (ec) return {};
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
        const fs::path link = fs::read_symlink(path, ec);
        if (ec) return {};
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return {};
}

// `target` once its links are followed lies below `root` (canonical).
bool stays_inside(const fs::path& root, const fs::path& target) {
    const fs::path real = resolved(target);
    if (real.empty()) return false;
    auto r = root.begin();
    auto t = real.begin();
    for (; r != root.end(); ++r, ++t) {
        if (t == real.end() || *r != *t) return false;
    }
    return t != real.end();
}

}  // namespace

bool confine_state_path(const std::string& state_dir, const std::string& path, std::string* full,
                        std::string* error) {
    const fs::path given(path);
    if (has_control_character(path)) {
        *error = "path must not contain control characters";
        return false;
    }
    if (too_long(given)) {
        *error = "path is too long";
        return false;
    }
    if (given.is_absolute() || given.has_root_name() || given.has_root_directory()) {
        *error = "path must be relative to the state folder";
        return false;
    }
    for (const fs::path& part : given) {
        if (part == "..") {
            *error = "path must not leave the state folder";
            return false;
        }
    }
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(state_dir.empty() ? fs::path(".") : fs::path(state_dir), ec);
    const fs::path target = root / given;
    // The writers go through "<path>.tmp"; neither name may lead out through a link.
    if (ec || !stays_inside(root, target) || !stays_inside(root, target.string() + ".tmp")) {
        *error = "path must not leave the state folder";
        return false;
    }
    *full = target.string();
    return true;
}

}  // namespace kelvarune::debug::tcp

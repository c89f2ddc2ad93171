/*
 * Builds data file paths by text alone, without touching the disk; asset supplies the executable's
 * folder and asset_in applies the rule.
 */
#include "launcher/ui/widgets/launcher_assets.h"

#include <algorithm>
#include <cctype>

#include "host/exe_dir.h"

namespace kelvarune::launcher {
namespace {

std::string forward_slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Expects slashes already turned forward. "C:x" does not count as absolute and is joined to the
// folder.
bool absolute(const std::string& name) {
    if (!name.empty() && name[0] == '/') return true;
    return name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' && name[2] == '/';
}

}  // namespace

std::string asset_in(const std::string& folder, const char* name) {
    const std::string n = forward_slashes(name ? name : "");
    if (absolute(n) || folder.empty()) return n;
    std::string path = forward_slashes(folder);
    // An empty name adds no slash: "/opt/app" stays "/opt/app".
    if (!n.empty() && path.back() != '/') path += '/';
    return path + n;
}

// The real program image's folder, not argv[0]'s: the launcher may be started from anywhere.
std::string asset(const char* name) {
    // Looked up once, on the first call.
    static const std::string folder = executable_dir(nullptr);
    return asset_in(folder, name);
}

}  // namespace kelvarune::launcher

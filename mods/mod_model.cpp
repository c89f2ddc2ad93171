/*
 * Keeps the one Runtime of the program, checks the form of ids, hashes and versions, and works out
 * which installed packages and features the selection means. selected_features builds on
 * selected_packages, which asks selected_package for each id. The pointers they return lead into
 * the runtime's own containers, so they must not be kept once the packages are rebuilt.
 */
#include "mods/mod_model.h"

#include <algorithm>

namespace kelvarune::mods {

namespace {

constexpr size_t kMaxIdLength = 96;
constexpr size_t kSha1Length = 40;
constexpr size_t kMaxVersionLength = 31;

bool id_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'; }

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool version_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '+' || c == '-';
}

}  // namespace

Runtime& state() {
    static Runtime runtime;
    return runtime;
}

// A slash is not among the allowed characters and a dot may not stand at either end, so an id is
// one plain folder name: "a..b" passes, ".." does not.
bool valid_id(std::string_view id) {
    return !id.empty() && id.size() <= kMaxIdLength && id.front() != '.' && id.back() != '.' &&
           std::all_of(id.begin(), id.end(), id_char);
}

// Only lower case counts: a digest written with A to F is refused.
bool valid_sha1(std::string_view text) {
    return text.size() == kSha1Length && std::all_of(text.begin(), text.end(), hex_digit);
}

// The two dot names would pass the character test, yet as a folder name they lead elsewhere, so
// they are refused by value.
bool valid_version(std::string_view version) {
    return !version.empty() && version.size() <= kMaxVersionLength && version != "." && version != ".." &&
           std::all_of(version.begin(), version.end(), version_char);
}

const Feature* find_feature(const Package& package, std::string_view id) {
    const auto found = std::find_if(package.features.begin(), package.features.end(),
                                    [&](const Feature& f) { return f.id == id; });
    return found == package.features.end() ? nullptr : &*found;
}

const Option* find_option(const Package& package, std::string_view feature_id, std::string_view option_id) {
    const auto found = std::find_if(package.options.begin(), package.options.end(), [&](const Option& o) {
        return o.feature == feature_id && o.id == option_id;
    });
    return found == package.options.end() ? nullptr : &*found;
}

const Package* selected_package(const Runtime& runtime, std::string_view id) {
    const auto versions = runtime.packages.find(id);
    if (versions == runtime.packages.end() || versions->second.empty()) return nullptr;
    const auto selection = runtime.selection.find(id);
    if (selection != runtime.selection.end() && !selection->second.version.empty()) {
        const auto chosen = versions->second.find(selection->second.version);
        if (chosen != versions->second.end()) return &chosen->second;
    }
    // No saved version, or one that is not installed, falls back to the last entry in the map's
    // order rather than to null.
    return &versions->second.rbegin()->second;
}

std::vector<const Package*> selected_packages(const Runtime& runtime) {
    std::vector<const Package*> packages;
    for (const auto& entry : runtime.packages) {
        if (const Package* package = selected_package(runtime, entry.first)) packages.push_back(package);
    }
    return packages;
}

std::vector<std::pair<const Package*, const Feature*>> selected_features(const Runtime& runtime) {
    std::vector<std::pair<const Package*, const Feature*>> features;
    for (const Package* package : selected_packages(runtime)) {
        // Disabled features are listed too; callers have to test that themselves.
        for (const Feature& feature : package->features) features.emplace_back(package, &feature);
    }
    return features;
}

}  // namespace kelvarune::mods

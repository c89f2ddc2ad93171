#pragma once
// The mod runtime record: installed packages as their manifests describe them, the user's
// selection, and the result of validating that selection. Packages are data only; the code a
// feature switches on comes from plugins compiled into the program and registered by id.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

extern "C" {
typedef int (*GbaModActivateFn)();  // its result is not looked at
}

namespace kelvarune::mods {

// std::string orders by unsigned bytes, shorter first on a common prefix.
template <typename T>
using ById = std::map<std::string, T, std::less<>>;

enum class OptionType : uint32_t { boolean = 0, choice = 1, integer = 2 };

struct Target {
    std::string game_id;
    std::string rom_sha1;
};

struct Feature {
    std::string id;
    std::string name;
    std::string description;
    std::string group = "General";
    bool default_enabled = false;
    std::vector<std::string> plugins;
};

struct Choice {
    std::string value;
    std::string label;
};

struct Option {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string group;
    OptionType type = OptionType::boolean;
    std::string default_value = "false";
    int64_t min = 0;
    int64_t max = 1;
    int64_t step = 1;
    std::vector<Choice> choices;
};

struct RequiredAsset {
    std::string feature;
    std::string id;
    std::string name;
    std::string sha1;
    uint64_t size = 0;
    std::vector<std::string> extensions;
    std::string purpose;
};

struct Package {
    uint32_t format_version = 0;
    std::string id;
    std::string version;
    std::string name;
    std::string author;
    std::string description;
    std::string license;
    std::filesystem::path dir;
    std::vector<Target> targets;
    std::vector<Feature> features;
    std::vector<Option> options;
    std::vector<RequiredAsset> assets;
    // Where each feature and each option (its feature's id, '\n', its id) stands, filled by
    // index_package once the manifest has passed its checks, so look-ups stay constant-time.
    std::unordered_map<std::string, size_t> feature_index;
    std::unordered_map<std::string, size_t> option_index;
    std::unordered_map<std::string, std::vector<size_t>> options_by_feature;  // in manifest order
};

struct FeatureSelection {
    bool enabled = false;
    bool explicit_choice = false;  // while false the feature's default applies
    ById<std::string> values;
};

struct PackageSelection {
    std::string version;  // empty: none chosen yet
    ById<FeatureSelection> features;
    ById<std::string> asset_paths;
};

struct Diagnostic {
    std::string package_id;
    std::string feature_id;
    std::string other_package_id;
    std::string other_feature_id;
    std::string key;  // "target:<game id>", "plugin:<plugin id>" or "asset:<asset id>"
    std::string message;
};

// One plugin of a validated selection: the feature that enabled it and its function.
struct ResolvedPlugin {
    std::string plugin_id;
    std::string package_id;
    std::string feature_id;
    GbaModActivateFn activate = nullptr;
};

struct Validation {
    bool ok = true;
    std::vector<Diagnostic> diagnostics;
    std::vector<ResolvedPlugin> plugins;  // in plugin-id order
    // Where each feature's diagnostics stand, by id_pair(package id, feature id), while it covers
    // all `indexed` of them; the launcher asks for every feature's findings in turn.
    std::unordered_map<std::string, std::vector<size_t>> by_feature;
    size_t indexed = 0;
};

struct Runtime {
    std::filesystem::path root;
    std::string game_id;
    std::string rom_sha1;
    ById<ById<Package>> packages;  // package id, then version
    ById<PackageSelection> selection;
    Validation validation;
    Validation committed;
    ById<ById<ById<std::string>>> active_option_values;  // package, feature, option
    ById<ById<std::string>> active_asset_paths;          // package, asset
    std::string last_error;
    bool initialized = false;
    bool adaptive_view_enabled = false;
    int32_t diagnostic_replay_override = -1;  // -1 none, 0 off, 1 on
    uint32_t view_width = 0;                  // 0: none asked for
};

// The one runtime of the process.
Runtime& state();

// 1-96 characters of a-z, 0-9, '-', '.' and '_', neither beginning nor ending with '.'.
bool valid_id(std::string_view id);

// 40 lower-case hexadecimal digits.
bool valid_sha1(std::string_view text);

// A version is also the name of its folder under the package's: 1-31 of A-Z, a-z, 0-9, '.',
// '_', '+' and '-', and neither "." nor "..", so no version can name a path outside that folder.
bool valid_version(std::string_view version);

// Two ids as one key: an option's among its package's options (feature id, option id), a
// feature's findings (package id, feature id). No valid id holds the '\n' between the two.
std::string id_pair(std::string_view first, std::string_view second);

// Fills the package's look-up indexes from its features and options.
void index_package(Package& package);

// Through the indexes when they cover the package, else by walking it.
const Feature* find_feature(const Package& package, std::string_view id);
const Option* find_option(const Package& package, std::string_view feature_id, std::string_view option_id);
// The options of one feature, in manifest order.
std::vector<const Option*> feature_options(const Package& package, std::string_view feature_id);

// The selected version when it is installed, else the greatest installed version text in byte
// order (so 1.9.0 wins over 1.10.0); null when the id has no installed version.
const Package* selected_package(const Runtime& runtime, std::string_view id);

// selected_package of every installed id, in id order.
std::vector<const Package*> selected_packages(const Runtime& runtime);

// Every feature of selected_packages, packages in id order, features in manifest order.
std::vector<std::pair<const Package*, const Feature*>> selected_features(const Runtime& runtime);
// How many there are, and the one at `index` (nulls past the end), without making the list: the
// launcher asks for each feature in turn.
size_t selected_feature_count(const Runtime& runtime);
std::pair<const Package*, const Feature*> selected_feature_at(const Runtime& runtime, size_t index);

}  // namespace kelvarune::mods

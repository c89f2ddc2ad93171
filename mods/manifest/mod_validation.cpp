/*
 * Checks whether the enabled features can run together on the selected ROM, and answers what is
 * enabled, chosen and required. validate makes two passes over the packages in force: the first
 * checks targets and collects plugin claims, the second checks the files that enabled features
 * need; problems go through report, which clears ok and indexes the finding. Switches and values
 * are read through runtime.selection, and reading may create entries there, so these functions
 * take a mutable Runtime. The path and option look-ups at the end read the active_* maps instead,
 * so an edit to the selection does not by itself show there.
 */
#include "mods/manifest/mod_validation.h"

#include <algorithm>
#include <utility>

#include "base/fail.h"
#include "base/regular_file.h"
#include "mods/mod_plugins.h"

namespace kelvarune::mods {

namespace {

constexpr char kTargetMessage[] = "This feature does not support the selected stock ROM.";
constexpr char kMissingPluginMessage[] = "The executable does not provide this trusted plugin.";
constexpr char kDoubleClaimMessage[] = "Two enabled features claim the same trusted plugin.";

// Unlike operator[], it never inserts. The pointer leads into the map and lasts until that entry
// is erased.
template <typename Map>
const typename Map::mapped_type* find_in(const Map& map, std::string_view key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

PackageSelection& package_selection(Runtime& runtime, const Package& package) {
    PackageSelection& selection = runtime.selection[package.id];
    // An empty version is filled with the package at hand. From then on selected_package prefers
    // that version while it is installed, even if a greater one is added. A version already
    // recorded is left alone.
    if (selection.version.empty()) selection.version = package.version;
    return selection;
}

// A new entry has explicit_choice false, so creating it does not change whether the feature is on.
FeatureSelection& feature_selection(Runtime& runtime, const Package& package, const Feature& feature) {
    return package_selection(runtime, package).features[feature.id];
}

std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The NUL is added as a char because appending it as a C string would add nothing.
void append_entry(std::string& filter, const std::string& entry) {
    filter += entry;
    filter += '\0';
}

void report(Validation& v, Diagnostic finding) {
    v.ok = false;
    // Indexing goes on only while the index covers all the findings. If one was pushed without
    // report, indexed stays behind the size, which shows readers that by_feature is incomplete.
    // The key is built before the finding is moved from.
    if (v.indexed == v.diagnostics.size()) {
        v.by_feature[id_pair(finding.package_id, finding.feature_id)].push_back(v.diagnostics.size());
        ++v.indexed;
    }
    v.diagnostics.push_back(std::move(finding));
}

// claims is shared by all packages of one validate run, and the first claimant keeps the plugin.
// If features A, B and C claim the same one, B and C are each reported against A, giving four
// findings.
void claim_plugins(Validation& v, ById<ResolvedPlugin>& claims, const Package& package, const Feature& feature) {
    for (const std::string& plugin : feature.plugins) {
        const std::string key = "plugin:" + plugin;
        const GbaModActivateFn activate = registered_plugin(plugin);
        // An unknown plugin is reported and never claimed, so two features that name it each get
        // this finding and no conflict.
        if (!activate) {
            report(v, {package.id, feature.id, "", "", key, kMissingPluginMessage});
            continue;
        }
        const auto claimed = claims.find(plugin);
        if (claimed == claims.end()) {
            claims.emplace(plugin, ResolvedPlugin{plugin, package.id, feature.id, activate});
            continue;
        }
        const ResolvedPlugin& first = claimed->second;
        // The conflict is reported twice with the sides swapped, so that it is found under either
        // feature in by_feature.
        report(v, {package.id, feature.id, first.package_id, first.feature_id, key, kDoubleClaimMessage});
        report(v, {first.package_id, first.feature_id, package.id, feature.id, key, kDoubleClaimMessage});
    }
}

void check_features(Runtime& runtime, Validation& v, ById<ResolvedPlugin>& claims, const Package& package) {
    for (const Feature& feature : package.features) {
        if (!feature_enabled(runtime, package, feature)) continue;
        // Targets belong to the package, but the finding is made for each enabled feature; a
        // package with none enabled gives none. A feature on the wrong ROM claims no plugins and
        // so cannot conflict with others.
        if (target_matches(package, runtime)) {
            claim_plugins(v, claims, package, feature);
        } else {
            report(v, {package.id, feature.id, "", "", "target:" + runtime.game_id, kTargetMessage});
        }
    }
}

void check_asset(Runtime& runtime, Validation& v, const Package& package, const RequiredAsset& asset) {
    const Feature* feature = find_feature(package, asset.feature);
    // An asset matters only while its feature is on; a disabled feature may leave its files
    // unchosen.
    if (!feature || !feature_enabled(runtime, package, *feature)) return;
    const std::string* path = find_in(package_selection(runtime, package).asset_paths, asset.id);
    const std::string key = "asset:" + asset.id;
    const std::string subject = "Required asset '" + asset.name + "'";
    if (!path || path->empty()) {
        report(v, {package.id, feature->id, "", "", key, subject + " has not been selected. " + asset.purpose});
        return;
    }
    // The picker needs a name of its own: its spec is filled from c_str() of strings the picker
    // owns, so it has to live through the validation call.
    const RequiredAssetPickerSpec picker = required_asset_spec(asset);
    const AssetResult result = validate_asset_path(*path, picker.spec);
    if (!result.ok) report(v, {package.id, feature->id, "", "", key, subject + " is unavailable or invalid: " + result.error});
}

// The package in force for every installed id, in id order.
template <typename Visit>
void for_each_selected(Runtime& runtime, Visit visit) {
    // The visitors may add to runtime.selection but must leave runtime.packages alone, since the
    // loop and the references passed on lead into it.
    for (const auto& entry : runtime.packages) {
        if (const Package* package = selected_package(runtime, entry.first)) visit(*package);
    }
}

}  // namespace

bool feature_enabled(Runtime& runtime, const Package& package, const Feature& feature) {
    const FeatureSelection& selection = feature_selection(runtime, package, feature);
    // The stored switch counts only after an explicit choice: with enabled false, explicit_choice
    // false and a default of true, the feature is on.
    return selection.explicit_choice ? selection.enabled : feature.default_enabled;
}

bool any_feature_enabled(Runtime& runtime, const Package& package) {
    // any_of stops at the first enabled feature, so those after it may get no selection entry from
    // this call.
    return std::any_of(package.features.begin(), package.features.end(),
                       [&](const Feature& f) { return feature_enabled(runtime, package, f); });
}

std::string option_value(Runtime& runtime, const Package& package, const Feature& feature, const Option& option) {
    const std::string* value = find_in(feature_selection(runtime, package, feature).values, option.id);
    // An empty stored string is still a value; the default applies only when the option has no
    // entry.
    return value ? *value : option.default_value;
}

// Game id and hash must match within one target, not across two. A package without targets matches
// nothing.
bool target_matches(const Package& package, const Runtime& runtime) {
    return std::any_of(package.targets.begin(), package.targets.end(), [&](const Target& t) {
        return t.game_id == runtime.game_id && t.rom_sha1 == runtime.rom_sha1;
    });
}

bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string* error) {
    const std::string name = path.string();
    switch (read_regular_file(name, kMaxReadBytes, out)) {
        case ReadResult::kOk: return true;
        case ReadResult::kOpenFailed: return fail(error, "cannot open " + name);
        case ReadResult::kNotRegular: return fail(error, not_regular_message(name));
        case ReadResult::kTooLarge: return fail(error, "archive is too large");
        // Leaves the switch for the shared return below, which also covers a value outside the
        // enumeration.
        case ReadResult::kReadFailed: break;
    }
    return fail(error, "cannot read " + name);
}

// Builds label and pattern pairs, each text ended by a NUL, with one more NUL closing the list, as
// Windows file dialogs expect. Name "X" with extension "bin" gives "X (*.bin;*.BIN)",
// "*.bin;*.BIN", "All Files (*.*)", "*.*" and the closing NUL.
std::string asset_dialog_filter(const RequiredAsset& asset) {
    std::string patterns;
    for (const std::string& extension : asset.extensions) {
        if (!patterns.empty()) patterns += ';';
        patterns += "*." + extension + ";*." + upper_ascii(extension);
    }
    std::string filter;
    append_entry(filter, asset.name + " (" + patterns + ")");
    append_entry(filter, patterns);
    append_entry(filter, "All Files (*.*)");
    append_entry(filter, "*.*");
    filter += '\0';
    return filter;
}

// c_str() results last only as long as their strings, so the three texts are kept as members
// beside spec. The hash comes from the asset itself, which must therefore stay alive and unchanged
// while spec is in use.
RequiredAssetPickerSpec::RequiredAssetPickerSpec(const RequiredAsset& asset)
    : display_name(asset.name), filter(asset_dialog_filter(asset)), title("Select " + asset.name) {
    spec.display_name = display_name.c_str();
    spec.dialog_filter = filter.c_str();
    spec.dialog_title = title.c_str();
    spec.remember_file = "";  // the selection keeps the path, not the resolver
    spec.expected_size = asset.size;
    spec.expected_sha1 = asset.sha1.c_str();
    spec.expected_crc32 = 0;
    spec.require_match = 1;
    spec.remember_choice = 0;
}

// Returning the temporary builds it directly in the caller's object, so pointers taken in the
// constructor still refer to the strings of that object.
RequiredAssetPickerSpec required_asset_spec(const RequiredAsset& asset) { return RequiredAssetPickerSpec(asset); }

Validation validate(Runtime& runtime) {
    Validation v;
    ById<ResolvedPlugin> claims;
    for_each_selected(runtime, [&](const Package& package) { check_features(runtime, v, claims, package); });
    // Plugins are listed even when ok is false, a contested one under its first claimant, so check
    // ok before using the list.
    for (auto& claim : claims) v.plugins.push_back(std::move(claim.second));
    for_each_selected(runtime, [&](const Package& package) {
        // A wrong target was already reported in the first pass for each enabled feature; asset
        // findings would add nothing the user can act on for this ROM.
        if (!target_matches(package, runtime)) return;
        for (const RequiredAsset& asset : package.assets) check_asset(runtime, v, package, asset);
    });
    return v;
}

// The old result is replaced once the new one is complete; the committed one is not touched.
void refresh_validation() { state().validation = validate(state()); }

}  // namespace kelvarune::mods

namespace kelvarune {

// Null when the package or asset has no active entry. The text belongs to the runtime, so the
// pointer holds until that entry is changed or erased.
const char* mod_runtime_required_asset_path(std::string_view package_id, std::string_view asset_id) {
    const auto* assets = mods::find_in(mods::state().active_asset_paths, package_id);
    const std::string* path = assets ? mods::find_in(*assets, asset_id) : nullptr;
    return path ? path->c_str() : nullptr;
}

}  // namespace kelvarune

const char* gba_mod_required_asset_path(const char* package_id, const char* asset_id) {
    // The test must come before the call, because making a string_view from a null pointer is
    // undefined.
    if (!package_id || !asset_id) return nullptr;
    return kelvarune::mod_runtime_required_asset_path(package_id, asset_id);
}

// Walks package, feature and option in turn, and a miss at any level gives null. The manifest's
// default is not consulted here, so null means no active value. The pointer has the same lifetime
// as an asset path's.
const char* gba_mod_option_value(const char* package_id, const char* feature_id, const char* option_id) {
    if (!package_id || !feature_id || !option_id) return nullptr;
    namespace mods = kelvarune::mods;
    const auto* features = mods::find_in(mods::state().active_option_values, package_id);
    const auto* options = features ? mods::find_in(*features, feature_id) : nullptr;
    const std::string* value = options ? mods::find_in(*options, option_id) : nullptr;
    return value ? value->c_str() : nullptr;
}

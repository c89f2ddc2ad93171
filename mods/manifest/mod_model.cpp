/*
 * Answers look-ups on a package and works out which installed version of each id is in force.
 * index_package stores vector positions in hash tables; find_feature, find_option and
 * feature_options use them while they cover the package and otherwise scan the vectors. The
 * selected_* functions all rest on selected_package, so list, count and position agree while the
 * runtime stays unchanged between calls. The pointers handed out lead into the caller's package or
 * runtime and last until the container behind them changes.
 */
#include "mods/manifest/mod_model.h"

#include <algorithm>
#include <optional>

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

// The index answers when it covers every item and names the item asked for; no answer sends the
// caller to walk the items (a package made by hand has no index).
template <typename T, typename Same>
std::optional<const T*> look_up(const std::unordered_map<std::string, size_t>& index, const std::vector<T>& items,
                                const std::string& key, Same same) {
    // emplace keeps the first of two equal keys, so a repeated id leaves the index shorter than
    // the items: two features both called "a" give an index of 1 against 2 items, and the scan
    // then returns the first.
    if (items.empty() || index.size() != items.size()) return std::nullopt;
    const auto found = index.find(key);
    // Null inside the optional is an answer, that the id is absent, and spares the caller the
    // scan; nullopt means the index cannot tell.
    if (found == index.end()) return nullptr;
    // The position is checked against the item itself because the vectors are public and may have
    // been reordered since indexing; a stale position leads to the scan.
    if (found->second < items.size() && same(items[found->second])) return &items[found->second];
    return std::nullopt;
}

}  // namespace

// Without the separator, ("a", "bc") and ("ab", "c") would both give the key "abc".
std::string id_pair(std::string_view first, std::string_view second) {
    return std::string(first) + '\n' + std::string(second);
}

// Built on the first call, so other static initialisers may use it. The language makes that
// construction thread-safe; later access takes no lock here.
Runtime& state() {
    static Runtime runtime;
    return runtime;
}

// The empty test comes first because front() and back() are undefined on an empty view.
bool valid_id(std::string_view id) {
    return !id.empty() && id.size() <= kMaxIdLength && id.front() != '.' && id.back() != '.' &&
           std::all_of(id.begin(), id.end(), id_char);
}

bool valid_sha1(std::string_view text) {
    return text.size() == kSha1Length && std::all_of(text.begin(), text.end(), hex_digit);
}

bool valid_version(std::string_view version) {
    return !version.empty() && version.size() <= kMaxVersionLength && version != "." && version != ".." &&
           std::all_of(version.begin(), version.end(), version_char);
}

// Run it again after changing ids or their order. A renamed feature leaves the counts equal, so
// look_up would trust the old index and report the new id as absent.
void index_package(Package& package) {
    package.feature_index.clear();
    package.option_index.clear();
    package.options_by_feature.clear();
    for (size_t i = 0; i < package.features.size(); ++i) package.feature_index.emplace(package.features[i].id, i);
    for (size_t i = 0; i < package.options.size(); ++i) {
        const Option& o = package.options[i];
        package.option_index.emplace(id_pair(o.feature, o.id), i);
        package.options_by_feature[o.feature].push_back(i);
    }
}

const Feature* find_feature(const Package& package, std::string_view id) {
    const auto same = [&](const Feature& f) { return f.id == id; };
    // The condition tests whether the index gave an answer, not whether that answer is a feature,
    // so *hit may be null.
    if (const auto hit = look_up(package.feature_index, package.features, std::string(id), same)) return *hit;
    const auto found = std::find_if(package.features.begin(), package.features.end(), same);
    return found == package.features.end() ? nullptr : &*found;
}

const Option* find_option(const Package& package, std::string_view feature_id, std::string_view option_id) {
    const auto same = [&](const Option& o) { return o.feature == feature_id && o.id == option_id; };
    if (const auto hit = look_up(package.option_index, package.options, id_pair(feature_id, option_id), same)) {
        return *hit;
    }
    const auto found = std::find_if(package.options.begin(), package.options.end(), same);
    return found == package.options.end() ? nullptr : &*found;
}

std::vector<const Option*> feature_options(const Package& package, std::string_view feature_id) {
    std::vector<const Option*> out;
    if (!package.options.empty() && package.option_index.size() == package.options.size()) {
        const auto found = package.options_by_feature.find(std::string(feature_id));
        // With a covering index, a missing key means the feature has no options, or does not
        // exist; both give an empty list.
        if (found == package.options_by_feature.end()) return out;
        for (const size_t at : found->second) {
            if (at < package.options.size()) out.push_back(&package.options[at]);
        }
        return out;
    }
    for (const Option& o : package.options) {
        if (o.feature == feature_id) out.push_back(&o);
    }
    return out;
}

const Package* selected_package(const Runtime& runtime, std::string_view id) {
    const auto versions = runtime.packages.find(id);
    if (versions == runtime.packages.end() || versions->second.empty()) return nullptr;
    const auto selection = runtime.selection.find(id);
    if (selection != runtime.selection.end() && !selection->second.version.empty()) {
        const auto chosen = versions->second.find(selection->second.version);
        if (chosen != versions->second.end()) return &chosen->second;
    }
    return &versions->second.rbegin()->second;
}

std::vector<const Package*> selected_packages(const Runtime& runtime) {
    std::vector<const Package*> packages;
    for (const auto& entry : runtime.packages) {
        if (const Package* package = selected_package(runtime, entry.first)) packages.push_back(package);
    }
    return packages;
}

// Disabled features count too, which keeps the total equal to the range of selected_feature_at.
size_t selected_feature_count(const Runtime& runtime) {
    size_t count = 0;
    for (const Package* package : selected_packages(runtime)) count += package->features.size();
    return count;
}

// Each package passed takes its feature count off the index. With packages of 2 and 3 features,
// index 3 becomes 1 and names the second feature of the second package.
std::pair<const Package*, const Feature*> selected_feature_at(const Runtime& runtime, size_t index) {
    for (const Package* package : selected_packages(runtime)) {
        if (index < package->features.size()) return {package, &package->features[index]};
        index -= package->features.size();
    }
    return {nullptr, nullptr};
}

std::vector<std::pair<const Package*, const Feature*>> selected_features(const Runtime& runtime) {
    std::vector<std::pair<const Package*, const Feature*>> features;
    for (const Package* package : selected_packages(runtime)) {
        for (const Feature& feature : package->features) features.emplace_back(package, &feature);
    }
    return features;
}

}  // namespace kelvarune::mods

/*
 * Answers the launcher's mod calls from the runtime's shared state(), through one static table of
 * function pointers. Read calls build their list anew from the state each time, pick an entry by
 * zero-based index and fill a cleared fixed-size record. Write calls edit state().selection and
 * end in succeed(), which refreshes the findings that later reads report; a refusal with a message
 * keeps it in last_error for the error call. Commit is a step of its own that hands the ROM path
 * to the runtime. Calls return a count, or 1 for done and 0 for not done.
 */
#include "mods/mod_provider.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/utf8_text.h"
#include "mods/install/mod_install.h"
#include "mods/mod_lifecycle.h"
#include "mods/manifest/mod_manifest.h"
#include "mods/mod_runtime.h"
#include "mods/manifest/mod_validation.h"

namespace kelvarune::mods {

namespace {

// Each diagnostic goes out with this one severity, as the findings read here are not graded.
constexpr uint32_t kDiagnosticSeverity = 2;

// Static initialisation runs on the main thread: the only one that may open a file dialog.
const std::thread::id g_main_thread = std::this_thread::get_id();

// The sign is tested before the cast because -1 as size_t would be the largest value; with count
// 3, indices 0 to 2 pass and -1 and 3 fail.
bool in_range(int index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

// Attention outranks the enabled state, so an enabled package with findings reads "Needs
// attention". The caller supplies the wording for off, which differs between packages and
// features.
const char* status_text(bool attention, bool enabled, const char* off) {
    return attention ? "Needs attention" : enabled ? "Enabled" : off;
}

// The findings of one package (any feature) or of one feature of it.
std::vector<const Diagnostic*> findings(std::string_view package_id, const std::string_view* feature_id) {
    // The pointers lead into state().validation.diagnostics, so use them before anything changes
    // that vector and don't keep them across calls.
    std::vector<const Diagnostic*> out;
    const Validation& v = state().validation;
    // The per-feature index is used only when it covers as many entries as the list holds. If
    // indexed is 4 and there are 5 diagnostics, the scan below runs instead and the fifth is still
    // found.
    if (feature_id && v.indexed == v.diagnostics.size()) {
        const auto found = v.by_feature.find(id_pair(package_id, *feature_id));
        if (found == v.by_feature.end()) return out;
        for (const size_t at : found->second) out.push_back(&v.diagnostics[at]);
        return out;
    }
    // Also the path for a whole package: with a null feature_id each finding of the package
    // matches, whichever feature it belongs to.
    for (const Diagnostic& d : v.diagnostics) {
        if (d.package_id == package_id && (!feature_id || d.feature_id == *feature_id)) out.push_back(&d);
    }
    return out;
}

// Looks only in the package version now selected. A non-null result means *package is non-null
// too, so callers test the feature alone; with a null id *package is left unwritten, which is why
// they start it at null.
const Feature* feature_in_force(const char* package_id, const char* feature_id, const Package** package) {
    if (!package_id || !feature_id) return nullptr;
    *package = selected_package(state(), package_id);
    return *package ? find_feature(**package, feature_id) : nullptr;
}

// Ends each selection change. Clearing the error comes after the refresh, so a message from an
// earlier refusal does not outlive a change that worked.
int succeed() {
    refresh_validation();
    state().last_error.clear();
    return 1;
}

// Returns 0 so that a caller can store the message and fail in one statement. Paths that return a
// bare 0 leave the previous message in place.
int refuse(std::string message) {
    state().last_error = std::move(message);
    return 0;
}

// Spells out the numbers of RecompLauncherCModOption::type, so that the order of the OptionType
// enumerators never reaches the launcher. Whatever is neither boolean nor choice is reported as 2.
int32_t option_type(OptionType type) {
    switch (type) {
        case OptionType::boolean: return 0;
        case OptionType::choice: return 1;
        default: return 2;
    }
}

// Expects a cleared record: author links, their count and the source texts are not written here
// and stay zero.
void fill_package(const Package& p, RecompLauncherCModPackage& out) {
    copy_text(out.id, p.id);
    copy_text(out.version, p.version);
    copy_text(out.name, p.name);
    copy_text(out.author, p.author);
    copy_text(out.description, p.description);
    copy_text(out.license, p.license);
    out.enabled = any_feature_enabled(state(), p) ? 1 : 0;
    out.option_count = static_cast<int32_t>(p.options.size());
    out.removable = 1;
    out.needs_attention = findings(p.id, nullptr).empty() ? 0 : 1;
    // Reads the two flags back from the record, so it has to follow both assignments.
    copy_text(out.status, status_text(out.needs_attention, out.enabled, "Installed"));
}

// Repeats the owning package's id, version, name and author in the record, so that a feature row
// can be shown without a second query. Like fill_package it relies on a cleared record.
void fill_feature(const Package& p, const Feature& f, RecompLauncherCModFeature& out) {
    copy_text(out.id, f.id);
    copy_text(out.name, f.name);
    copy_text(out.description, f.description);
    copy_text(out.group, f.group);
    copy_text(out.package_id, p.id);
    copy_text(out.package_version, p.version);
    copy_text(out.package_name, p.name);
    copy_text(out.package_author, p.author);
    out.enabled = feature_enabled(state(), p, f) ? 1 : 0;
    // Counts only the options that belong to this feature, the same list
    // provider_feature_option_get indexes.
    out.option_count = static_cast<int32_t>(feature_options(p, f.id).size());
    const std::string_view feature_id = f.id;
    out.needs_attention = findings(p.id, &feature_id).empty() ? 0 : 1;
    copy_text(out.status, status_text(out.needs_attention, out.enabled, "Disabled"));
}

// The value is the one in force for this feature of this package, while default_value is the
// manifest's own. read_only is not written and stays 0.
void fill_option(const Package& p, const Feature& f, const Option& o, RecompLauncherCModOption& out) {
    copy_text(out.id, o.id);
    copy_text(out.label, o.label);
    copy_text(out.description, o.description);
    copy_text(out.group, o.group);
    copy_text(out.value, option_value(state(), p, f, o));
    copy_text(out.default_value, o.default_value);
    out.type = option_type(o.type);
    out.minimum = o.min;
    out.maximum = o.max;
    out.step = o.step;
    out.choice_count = static_cast<int32_t>(o.choices.size());
}

int provider_package_count(void*) { return static_cast<int>(selected_packages(state()).size()); }

int provider_package_get(void*, int index, RecompLauncherCModPackage* out) {
    const std::vector<const Package*> packages = selected_packages(state());
    if (!out || !in_range(index, packages.size())) return 0;
    *out = {};
    fill_package(*packages[static_cast<size_t>(index)], *out);
    return 1;
}

// Options are reached per feature, through provider_feature_option_get, so the package-level query
// yields nothing and leaves the record untouched.
int provider_option_get(void*, const char*, int, RecompLauncherCModOption*) { return 0; }

int provider_choice_get(void*, const char*, const char*, int, RecompLauncherCModChoice*) { return 0; }

// Counts the versions held for the id, not just the selected one; an unknown id gives 0.
int provider_version_count(void*, const char* package_id) {
    if (!package_id) return 0;
    const auto versions = state().packages.find(package_id);
    return versions == state().packages.end() ? 0 : static_cast<int>(versions->second.size());
}

int provider_version_get(void*, const char* package_id, int index, RecompLauncherCModVersion* out) {
    if (!package_id || !out) return 0;
    const auto versions = state().packages.find(package_id);
    if (versions == state().packages.end() || !in_range(index, versions->second.size())) return 0;
    // The index follows the order of the version container, stepping from its start, so it has to
    // be range-checked first.
    const Package& package = std::next(versions->second.begin(), index)->second;
    const Package* in_force = selected_package(state(), package_id);
    *out = {};
    copy_text(out->version, package.version);
    // Compares addresses, not version texts: selected_package points at the very object stored in
    // state().packages.
    out->selected = in_force == &package ? 1 : 0;
    // A version is inactive unless it is the selected one and has an enabled feature. Selected
    // with all features off gives selected 1 and inactive 1.
    out->inactive = !out->selected || !any_feature_enabled(state(), package) ? 1 : 0;
    return 1;
}

// Sets all features of the selected version alike, overwriting earlier single choices.
int provider_enable(void*, const char* package_id, int enabled) {
    if (!package_id) return 0;
    const Package* package = selected_package(state(), package_id);
    if (!package) return 0;
    PackageSelection& selection = state().selection[package->id];
    // Pins the version in force if none was stored; a version already chosen is kept.
    if (selection.version.empty()) selection.version = package->version;
    for (const Feature& f : package->features) {
        FeatureSelection& choice = selection.features[f.id];
        choice.explicit_choice = true;
        choice.enabled = enabled != 0;
    }
    return succeed();
}

// Changes the version alone. Feature choices and option values are stored beside it by feature id
// and are kept across the switch.
int provider_select(void*, const char* package_id, const char* version) {
    if (!package_id || !version) return 0;
    const auto versions = state().packages.find(package_id);
    if (versions == state().packages.end() || !versions->second.count(version)) {
        return refuse("Unknown package version.");
    }
    state().selection[package_id].version = version;
    return succeed();
}

int provider_set_option(void*, const char*, const char*, const char*) {
    return refuse("Package-level options are not used; edit the feature.");
}

// Off the main thread a commit never opens a file dialog: a required file that is not already
// chosen fails it with the resolver's message instead.
int provider_commit(void*, const char* rom_path) {
    // Filled by the runtime when the commit fails and then passed on as the last error.
    std::string error;
    const bool may_ask = std::this_thread::get_id() == g_main_thread;
    if (!mod_runtime_commit_impl(rom_path ? rom_path : "", may_ask, &error)) return refuse(error);
    state().last_error.clear();
    return 1;
}

// Points into the shared string, so the text lasts only until last_error is next changed; callers
// copy it if they need it longer.
const char* provider_error(void*) { return state().last_error.c_str(); }

int provider_feature_count(void*) { return static_cast<int>(selected_feature_count(state())); }

int provider_feature_get(void*, int index, RecompLauncherCModFeature* out) {
    // A negative index is refused before the cast to size_t; one past the end shows as a null
    // feature from selected_feature_at.
    if (!out || index < 0) return 0;
    const auto [package, feature] = selected_feature_at(state(), static_cast<size_t>(index));
    if (!feature) return 0;
    *out = {};
    fill_feature(*package, *feature, *out);
    return 1;
}

int provider_feature_option_get(void*, const char* package_id, const char* feature_id, int index,
                                RecompLauncherCModOption* out) {
    const Package* package = nullptr;
    const Feature* feature = feature_in_force(package_id, feature_id, &package);
    if (!feature || !out) return 0;
    const std::vector<const Option*> options = feature_options(*package, feature->id);
    if (!in_range(index, options.size())) return 0;
    *out = {};
    fill_option(*package, *feature, *options[static_cast<size_t>(index)], *out);
    return 1;
}

int provider_feature_choice_get(void*, const char* package_id, const char* feature_id, const char* option_id,
                                int index, RecompLauncherCModChoice* out) {
    const Package* package = nullptr;
    const Feature* feature = feature_in_force(package_id, feature_id, &package);
    // find_option dereferences the package, so the feature test must come first: only a found
    // feature guarantees a package.
    const Option* option = feature && option_id ? find_option(*package, feature->id, option_id) : nullptr;
    if (!option || !out || !in_range(index, option->choices.size())) return 0;
    *out = {};
    const Choice& choice = option->choices[static_cast<size_t>(index)];
    copy_text(out->value, choice.value);
    copy_text(out->label, choice.label);
    return 1;
}

int provider_feature_enable(void*, const char* package_id, const char* feature_id, int enabled) {
    const Package* package = nullptr;
    const Feature* feature = feature_in_force(package_id, feature_id, &package);
    if (!feature) return 0;
    FeatureSelection& choice = state().selection[package->id].features[feature->id];
    // Recorded for switching off as well, so that a deliberate "off" can be told from an entry
    // nobody has set.
    choice.explicit_choice = true;
    choice.enabled = enabled != 0;
    return succeed();
}

int provider_feature_set_option(void*, const char* package_id, const char* feature_id, const char* option_id,
                                const char* value) {
    const Package* package = nullptr;
    const Feature* feature = feature_in_force(package_id, feature_id, &package);
    const Option* option = feature && option_id ? find_option(*package, feature->id, option_id) : nullptr;
    if (!option || !value) return 0;
    std::string error;
    // Checked before the store, so a rejected value leaves the selection as it was.
    if (!validate_option_value(*option, value, &error)) return refuse(error);
    state().selection[package->id].features[feature->id].values[option->id] = value;
    return succeed();
}

int provider_diagnostic_count(void*, const char* package_id, const char* feature_id) {
    if (!package_id || !feature_id) return 0;
    const std::string_view feature = feature_id;
    return static_cast<int>(findings(package_id, &feature).size());
}

int provider_diagnostic_get(void*, const char* package_id, const char* feature_id, int index,
                            RecompLauncherCModDiagnostic* out) {
    if (!package_id || !feature_id || !out) return 0;
    const std::string_view feature = feature_id;
    // The list is rebuilt on each call, so an index matches provider_diagnostic_count only while
    // no change refreshes the findings in between.
    const std::vector<const Diagnostic*> list = findings(package_id, &feature);
    if (!in_range(index, list.size())) return 0;
    const Diagnostic& d = *list[static_cast<size_t>(index)];
    *out = {};
    out->severity = kDiagnosticSeverity;
    copy_text(out->key, d.key);
    copy_text(out->message, d.message);
    copy_text(out->other_package_id, d.other_package_id);
    copy_text(out->other_feature_id, d.other_feature_id);
    return 1;
}

// Filled by position, so the entries must keep the order of the struct's fields. User is null
// because the functions here ignore that argument. The six nulls after the archive label are slots
// 24 to 29 and the last two are 31 and 32: operations this provider does not offer.
const RecompLauncherCModProvider provider = {
    nullptr,
    provider_package_count,
    provider_package_get,
    provider_option_get,
    provider_choice_get,
    provider_version_count,
    provider_version_get,
    provider_install,
    provider_remove,
    provider_enable,
    provider_select,
    provider_set_option,
    provider_commit,
    provider_error,
    provider_feature_count,
    provider_feature_get,
    provider_feature_option_get,
    provider_feature_choice_get,
    provider_feature_enable,
    provider_feature_set_option,
    provider_diagnostic_count,
    provider_diagnostic_get,
    ".gbamod",
    "GBA mod package",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    {0, 0},
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace kelvarune::mods

// Both getters hand out the same constant table with static storage, so the pointer stays valid
// and must not be freed.
const RecompLauncherCModProvider* kelvarune::mod_runtime_launcher_provider() { return &mods::provider; }

const RecompLauncherCModProvider* gba_mod_runtime_launcher_provider_c() {
    return kelvarune::mod_runtime_initialized() ? &kelvarune::mods::provider : nullptr;
}

/*
 * Loads mod packages and the user's selection from a mods folder and applies them to a launch in
 * two stages that share the Runtime returned by mods::state(). Initialisation resets that state,
 * scans the packages/<id>/<version> folders, reads state.toml and validates the outcome. The
 * commit then checks the ROM, settles the required assets, validates again, writes state.toml and
 * fills the active option values and asset paths. Until an initialisation has succeeded, a commit
 * returns success without doing anything. The first failing step ends its stage.
 */
#include "mods/mod_runtime.h"

#include <unistd.h>

#include <system_error>
#include <utility>
#include <vector>

#include "base/durable_file.h"
#include "base/fail.h"
#include "base/regular_file.h"
#include "base/sha1.h"
#include "host/asset_picker.h"
#include "mods/mod_audio.h"
#include "mods/mod_lifecycle.h"
#include "mods/manifest/mod_manifest.h"
#include "mods/install/mod_staging.h"
#include "mods/manifest/mod_state_file.h"
#include "mods/manifest/mod_validation.h"

namespace kelvarune::mods {

namespace {

namespace fs = std::filesystem;

constexpr char kStateFile[] = "state.toml";
constexpr char kAssetPickerName[] = "kelvarune-mod-asset-picker.exe";

// The folders directly inside `dir`, links followed.
bool subfolders(const fs::path& dir, std::vector<fs::path>& out, std::string* error) {
    std::error_code ec;
    // A failed open or increment sets `ec` and ends the loop, and the whole scan then fails. `out`
    // may already hold some folders by that time.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // Each entry has its own error code, so an entry whose type cannot be read is skipped and
        // does not end the scan.
        std::error_code kind;
        if (it->is_directory(kind)) out.push_back(it->path());
    }
    return !ec || fail(error, "cannot scan mods directory: " + ec.message());
}

bool manifest_present(const fs::path& manifest) {
    std::error_code ec;
    return fs::is_regular_file(manifest, ec);
}

// Returning true does not mean that a package was added. A folder without a valid version name or
// a manifest is passed over, while a manifest that cannot be read or that disagrees with its
// folder fails the scan.
bool add_package(Runtime& runtime, const fs::path& version_dir, std::string* error) {
    const fs::path manifest = version_dir / "manifest.toml";
    if (!valid_version(version_dir.filename().string()) || !manifest_present(manifest)) return true;
    Package package;
    std::string why;
    if (!read_manifest(manifest, package, &why)) return fail(error, manifest.string() + ": " + why);
    // The path must repeat the manifest: packages/demo/1.2.0/manifest.toml has to declare id demo
    // and version 1.2.0. The map keys below therefore agree with the folders on disk.
    if (version_dir.parent_path().filename() != package.id || version_dir.filename() != package.version) {
        return fail(error, "package directory does not match manifest: " + manifest.string());
    }
    package.dir = version_dir;
    const std::string id = package.id;
    const std::string version = package.version;
    runtime.packages[id][version] = std::move(package);
    return true;
}

bool read_selection(Runtime& runtime) {
    const fs::path path = runtime.root / kStateFile;
    std::error_code ec;
    // No state file means that nothing was selected yet, and the selection stays empty.
    // symlink_status looks at the name itself, so a link with a lost target counts as present and
    // goes on to the read.
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return true;
    std::string text;
    if (read_regular_text(path.string(), text) != ReadResult::kOk) return fail(&runtime.last_error, "cannot read mod state");
    parse_state(text, runtime.selection);
    return true;
}

// Leaves root, game_id and rom_sha1 alone; mod_runtime_initialize assigns them right after this
// call.
void reset(Runtime& runtime) {
    runtime.packages.clear();
    runtime.selection.clear();
    runtime.validation = {};
    runtime.committed = {};
    runtime.active_option_values.clear();
    runtime.active_asset_paths.clear();
    runtime.last_error.clear();
    runtime.initialized = false;
    runtime.adaptive_view_enabled = false;
    runtime.diagnostic_replay_override = -1;
    runtime.view_width = 0;
}

bool rom_matches(Runtime& runtime, const fs::path& rom_path) {
    // Callers without a ROM file pass an empty path, which counts as a match.
    if (rom_path.empty()) return true;
    std::vector<uint8_t> rom;
    if (!read_file(rom_path, rom, &runtime.last_error)) return false;
    if (gba::sha1(rom.data(), rom.size()).hex() == runtime.rom_sha1) return true;
    return fail(&runtime.last_error, "The selected ROM does not match this mod catalog target.");
}

// The packages whose version in force runs on this game and ROM, in id order.
std::vector<const Package*> matching_packages(const Runtime& runtime) {
    std::vector<const Package*> out;
    for (const Package* package : selected_packages(runtime)) {
        if (target_matches(*package, runtime)) out.push_back(package);
    }
    return out;
}

// Turns the remembered path of one asset, or an empty text if there is none, into an accepted
// path. The result goes into the selection in memory only; write_selection stores it later. On
// failure the remembered entry stays as it was.
bool settle_asset(Runtime& runtime, const RequiredAsset& asset, PackageSelection& selection, bool may_ask) {
    const RequiredAssetPickerSpec request = required_asset_spec(asset);
    const auto remembered = selection.asset_paths.find(asset.id);
    const std::string given = remembered == selection.asset_paths.end() ? std::string() : remembered->second;
    // The picker is looked for beside the mods folder: root game/mods gives
    // game/kelvarune-mod-asset-picker.exe, and the relative root mods gives the bare file name.
    const std::string picker = (runtime.root.parent_path() / kAssetPickerName).string();
    const AssetResult result =
        may_ask ? resolve_asset(given, request.spec, picker) : validate_asset_path(given, request.spec);
    if (!result.ok) {
        return fail(&runtime.last_error, "Required asset '" + asset.name + "' was not accepted: " + result.error);
    }
    selection.asset_paths[asset.id] = result.path;
    return true;
}

bool enabled_feature(Runtime& runtime, const Package& package, const std::string& feature_id) {
    const Feature* feature = find_feature(package, feature_id);
    return feature && feature_enabled(runtime, package, *feature);
}

// Stops at the first asset that is not accepted. Paths settled before that one stay in the
// selection.
bool settle_assets(Runtime& runtime, bool may_ask) {
    for (const Package* package : matching_packages(runtime)) {
        // operator[] creates the entry for a package the user has not chosen a version for. The
        // next line then fills in the version in force, so the selection names the version whose
        // assets are settled here.
        PackageSelection& selection = runtime.selection[package->id];
        if (selection.version.empty()) selection.version = package->version;
        for (const RequiredAsset& asset : package->assets) {
            // Assets of a disabled feature are not checked, so a missing file for one cannot block
            // the launch.
            if (!enabled_feature(runtime, *package, asset.feature)) continue;
            if (!settle_asset(runtime, asset, selection, may_ask)) return false;
        }
    }
    return true;
}

// The complete text goes to a temporary file first and takes the place of state.toml only after it
// was written and synced. A failure before that point leaves the earlier state.toml untouched.
bool write_selection(Runtime& runtime) {
    const std::string target = (runtime.root / kStateFile).string();
    const std::string tmp = state_temp_path(runtime).string();
    std::error_code ignored;
    // The error can be ignored because without the folder the open below fails and is reported
    // there.
    fs::create_directories(runtime.root, ignored);
    const std::string text = state_text(runtime);
    switch (debug::write_file_synced(tmp, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
        case debug::WriteResult::kOk: break;
        case debug::WriteResult::kOpenFailed: return fail(&runtime.last_error, "cannot write mod state");
        case debug::WriteResult::kWriteFailed:
        case debug::WriteResult::kSyncFailed: return fail(&runtime.last_error, "cannot finish writing mod state");
    }
    std::string why;
    if (debug::commit_replacement(tmp, target, &why)) return true;
    return fail(&runtime.last_error, "cannot publish mod state: " + why);
}

// Adds to the active maps without clearing them, so mod_runtime_commit_impl empties them first. It
// relies on settle_assets having run, since it takes the asset paths from the selection.
void publish_active(Runtime& runtime) {
    for (const Package* package : matching_packages(runtime)) {
        for (const Option& option : package->options) {
            const Feature* feature = find_feature(*package, option.feature);
            // An option is left out when its feature is disabled or not found in the package.
            if (!feature || !feature_enabled(runtime, *package, *feature)) continue;
            runtime.active_option_values[package->id][feature->id][option.id] =
                option_value(runtime, *package, *feature, option);
        }
        const ById<std::string>& paths = runtime.selection[package->id].asset_paths;
        for (const RequiredAsset& asset : package->assets) {
            const auto path = paths.find(asset.id);
            if (path == paths.end() || !enabled_feature(runtime, *package, asset.feature)) continue;
            runtime.active_asset_paths[package->id][asset.id] = path->second;
        }
    }
}

// The order keeps a failed commit from taking effect: `committed` and the active maps change only
// after the state file was written.
bool commit_steps(Runtime& runtime, const fs::path& rom_path, bool may_ask) {
    if (!rom_matches(runtime, rom_path) || !settle_assets(runtime, may_ask)) return false;
    // Validated anew because settling the assets may have changed the selection since
    // initialisation.
    runtime.validation = validate(runtime);
    if (!runtime.validation.ok) {
        return fail(&runtime.last_error, "Resolve the highlighted mod conflicts before Play.");
    }
    if (!write_selection(runtime)) return false;
    runtime.committed = runtime.validation;
    publish_active(runtime);
    runtime.last_error.clear();
    return true;
}

}  // namespace

// Process 4211 gets state.toml.4211.tmp in the root. The process id keeps two running instances
// from writing to the same temporary file.
std::filesystem::path state_temp_path(const Runtime& runtime) {
    return runtime.root / ("state.toml." + std::to_string(static_cast<long>(getpid())) + ".tmp");
}

// Rebuilds the package list from disk. One bad package ends the scan with false, and the packages
// added before it remain in the map.
bool scan(Runtime& runtime, std::string* error) {
    runtime.packages.clear();
    const fs::path packages = runtime.root / "packages";
    std::error_code ec;
    fs::create_directories(packages, ec);
    if (ec) return fail(error, "cannot create mods directory: " + ec.message());
    // Runs before the folders are listed, so the scan sees the tree as it is after this cleanup.
    remove_stale_staging(runtime.root);
    std::vector<fs::path> ids;
    if (!subfolders(packages, ids, error)) return false;
    for (const fs::path& id : ids) {
        std::vector<fs::path> versions;
        if (!subfolders(id, versions, error)) return false;
        for (const fs::path& version : versions) {
            if (!add_package(runtime, version, error)) return false;
        }
    }
    return true;
}

}  // namespace kelvarune::mods

namespace kelvarune {

// `initialized` is set only at the end, so after any failure here it stays false from the reset
// and a later commit lets the game start without mods.
bool mod_runtime_initialize(const std::filesystem::path& mods_root, const std::string& game_id,
                            const std::string& rom_sha1, std::string* error) {
    gba_mod_audio_reset();
    mods::Runtime& runtime = mods::state();
    mods::reset(runtime);
    runtime.root = mods_root;
    runtime.game_id = game_id;
    runtime.rom_sha1 = rom_sha1;
    if (game_id.empty() || !mods::valid_sha1(rom_sha1)) return fail(error, "invalid GBA mod target identity");
    if (!mods::scan(runtime, &runtime.last_error) || !mods::read_selection(runtime)) {
        return fail(error, runtime.last_error);
    }
    // A selection that does not validate is no failure here. The result is kept, and commit_steps
    // refuses the launch if the conflict is still there.
    runtime.validation = mods::validate(runtime);
    runtime.initialized = true;
    runtime.last_error.clear();
    return true;
}

bool mod_runtime_commit_impl(const std::filesystem::path& rom_path, bool may_ask, std::string* error) {
    mods::Runtime& runtime = mods::state();
    if (!runtime.initialized) return true;
    // Cleared before any step can fail, so a refused commit leaves no values or paths of an
    // earlier one active.
    runtime.active_option_values.clear();
    runtime.active_asset_paths.clear();
    return mods::commit_steps(runtime, rom_path, may_ask) || fail(error, runtime.last_error);
}

// Passes false for `may_ask`, so remembered asset paths are only validated and the picker is not
// used.
bool mod_runtime_commit(const std::filesystem::path& rom_path, std::string* error) {
    return mod_runtime_commit_impl(rom_path, false, error);
}

bool mod_runtime_initialized() { return mods::state().initialized; }

}  // namespace kelvarune

int gba_mod_runtime_initialize_c(const char* mods_root, const char* game_id, const char* rom_sha1) {
    const std::filesystem::path root = mods_root ? mods_root : "mods";
    // A null game id becomes an empty text, which the initialisation refuses, so the result is 0.
    return kelvarune::mod_runtime_initialize(root, game_id ? game_id : "", rom_sha1 ? rom_sha1 : "", nullptr) ? 1 : 0;
}

int gba_mod_runtime_commit_c(const char* rom_path) {
    return kelvarune::mod_runtime_commit_impl(rom_path ? rom_path : "", false, nullptr) ? 1 : 0;
}

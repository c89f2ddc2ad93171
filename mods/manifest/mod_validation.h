#pragma once
// Whether the current mod selection can run: every enabled feature against the running game,
// the plugins compiled into the program and the user files it needs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/asset_picker.h"
#include "mods/manifest/mod_model.h"

namespace kelvarune::mods {

// The largest file read_file takes.
constexpr uint64_t kMaxReadBytes = uint64_t{256} << 20;

// Both create the package's and the feature's selection entries when missing.
bool feature_enabled(Runtime& runtime, const Package& package, const Feature& feature);
bool any_feature_enabled(Runtime& runtime, const Package& package);
std::string option_value(Runtime& runtime, const Package& package, const Feature& feature, const Option& option);

// One of the package's targets names the running game and ROM.
bool target_matches(const Package& package, const Runtime& runtime);

// A regular file of at most kMaxReadBytes, whole; on failure `out` is left as it was.
bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string* error);

// The open-file filter of a required file: label and pattern list of its extensions (each in
// its written and its upper case, for case-sensitive file systems), then all files, as
// NUL-terminated entries closed by an empty one, the form the host's picker reads.
std::string asset_dialog_filter(const RequiredAsset& asset);

// The host's request for one required file. The spec points into the three strings and at the
// asset's SHA-1, so it is neither copied nor moved and the asset must outlive it.
struct RequiredAssetPickerSpec {
    explicit RequiredAssetPickerSpec(const RequiredAsset& asset);
    RequiredAssetPickerSpec(const RequiredAssetPickerSpec&) = delete;
    RequiredAssetPickerSpec& operator=(const RequiredAssetPickerSpec&) = delete;

    std::string display_name;
    std::string filter;
    std::string title;
    AssetSpec spec;
};

RequiredAssetPickerSpec required_asset_spec(const RequiredAsset& asset);

// Checks the selection; it changes it only by creating entries. Every chosen file is read and
// hashed again each time.
Validation validate(Runtime& runtime);

// The runtime's validation, recomputed.
void refresh_validation();

}  // namespace kelvarune::mods

namespace kelvarune {

// The committed path of a required file, owned by the runtime until the next commit; or null.
const char* mod_runtime_required_asset_path(std::string_view package_id, std::string_view asset_id);

}  // namespace kelvarune

extern "C" {

// The same for plugins; null for a null argument.
const char* gba_mod_required_asset_path(const char* package_id, const char* asset_id);
// The committed value of an option of an enabled feature, or null.
const char* gba_mod_option_value(const char* package_id, const char* feature_id, const char* option_id);

}

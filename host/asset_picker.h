#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kelvarune {

// What a user-supplied file must be. Filled in place by the caller; every pointer is borrowed
// for the duration of one call.
struct AssetSpec {
    const char* display_name = nullptr;   // begins every message, captions every box
    const char* dialog_filter = nullptr;  // label\0patterns\0...\0\0; null = all files
    const char* dialog_title = nullptr;   // null = the system's default title
    const char* remember_file = nullptr;  // remembered-path file beside the anchor
    uint64_t expected_size = 0;           // 0 = any size
    const char* expected_sha1 = nullptr;  // 40 hex digits, either case; null/empty = no test
    uint32_t expected_crc32 = 0;          // 0 = no test
    uint8_t require_match = 0;            // 1: a digest mismatch rejects, 0: it only warns
    uint8_t remember_choice = 0;          // 1: read the remembered path and store the accepted one
};

struct AssetResult {
    bool ok = false;
    std::string path;            // the candidate tested last; empty when none was chosen
    std::vector<uint8_t> bytes;  // the whole file when it could be read
    std::string sha1;            // lower-case hex; empty when unread or of the wrong size
    uint32_t crc32 = 0;
    std::string warning;  // accepted despite a digest mismatch
    std::string error;    // why the file was rejected
};

// How one resolution goes on past a given path that cannot be used.
struct ResolveRules {
    // False for a run that shows no dialog: a given path that fails then ends the resolution,
    // so a mistyped path never runs the remembered file instead.
    bool may_ask = true;
    // Told about a given path that failed, before anything else is tried.
    void (*given_failed)(const AssetResult& failed) = nullptr;
};

// Tries the given path, then the remembered path, then asks the user until an acceptable
// file is picked or the dialog is cancelled. `anchor_path` (the program's own path) chooses
// the folder of the remembered-path file. Where no dialog can be shown, the result says so,
// with what was wrong with the last file tried.
AssetResult resolve_asset(const std::string& given_path, const AssetSpec& spec, const std::string& anchor_path,
                          const ResolveRules& rules = {});

// The same checks on one path, with no dialog and no remembered path.
AssetResult validate_asset_path(const std::string& path, const AssetSpec& spec);

}  // namespace kelvarune

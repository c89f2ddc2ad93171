/*
 * Applies a ROM patch or an MSU-1 IPS patch to the chosen media. The ROM patch goes through a
 * cache: preparation requires a verified source, patches it in memory, compares the result with
 * the expected digest if there is one, and publishes it under a name built from the source and
 * patch digests. The model's patched path then names that file. Changing, clearing or toggling the
 * patch, like choosing other media, empties the path, so preparation has to run again. The MSU-1
 * patch instead writes a new file beside the source and makes it the chosen media.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/durable_file.h"
#include "base/sha1.h"
#include "launcher/launcher_model_patch.h"
#include "launcher/launcher_model_persist.h"
#include "launcher/launcher_text.h"
#include "launcher/model/model_common.h"
#include "launcher/patch/rom_patch.h"

using launcher_model_detail::has_text;

namespace {

constexpr size_t kMaxCachePath = 511;
constexpr size_t kMaxMsu1Path = 599;
constexpr size_t kMaxExtension = 12;

void forget_prepared(LauncherModel& m) {
    m.patched_rom_path[0] = '\0';
    m.patched_rom_sha1[0] = '\0';
}

int refuse(LauncherModel& m, const char* status) {
    launcher_text_set(m.rom_patch_status, status);
    return 0;
}

// The patch engines hand back a buffer of malloc's.
struct Patched {
    // Owned here: free accepts null, so a failed patch needs no special case. Pass the struct by
    // reference, as a copy would free the same buffer twice.
    uint8_t* bytes = nullptr;
    size_t size = 0;
    ~Patched() { std::free(bytes); }
};

size_t last_separator(const std::string& path) { return path.find_last_of("/\\"); }

// The extension with its dot when it is at most 12 characters, else ".rom".
std::string cache_extension(const std::string& rom_path) {
    const size_t slash = last_separator(rom_path);
    const size_t dot = rom_path.rfind('.');
    // A dot in a folder name is no extension: "roms.v1/game" gives ".rom".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ".rom";
    const std::string ext = rom_path.substr(dot);
    return ext.size() <= kMaxExtension ? ext : ".rom";
}

std::string cache_name(const LauncherModel& m, const std::string& patch_sha1) {
    const std::string folder = m.rom_patch_cache_dir;
    const bool separated = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    // The name joins the source digest, a dash and the patch digest, so another ROM or another
    // patch gets its own file and an old entry is not mistaken for a new one.
    return folder + (separated ? "" : "/") + m.rom_sha1_hex + "-" + patch_sha1 + cache_extension(m.media_path);
}

// The cache is content-addressed, and written whole before it replaces an earlier copy.
int publish(LauncherModel& m, const std::string& target, const Patched& rom) {
    // The temporary name lies in the target's folder, so the replacement stays within one folder,
    // and a failed write leaves the earlier copy in place.
    const std::string tmp = target + ".tmp";
    if (kelvarune::debug::write_file_synced(tmp, rom.bytes, rom.size) != kelvarune::debug::WriteResult::kOk) {
        return refuse(m, "Could not write the patched-ROM cache.");
    }
    if (!kelvarune::debug::commit_replacement(tmp, target, nullptr)) {
        std::remove(tmp.c_str());
        return refuse(m, "Could not publish the patched-ROM cache.");
    }
    return 1;
}

// Having no patch to apply counts as success: the source media is the result and the patch digests
// are emptied. The chosen patch path stays in the settings.
int nothing_to_patch(LauncherModel& m) {
    forget_prepared(m);
    launcher_text_set(m.settings.rom_patch_result_path, m.media_path);
    m.settings.rom_patch_sha1[0] = '\0';
    m.settings.rom_patch_crc32[0] = '\0';
    return 1;
}

int prepare(LauncherModel& m) {
    // The second test is not covered by the first: a ROM verified by CRC-32 or SHA-256 alone has
    // no SHA-1 text, and the cache name needs one.
    if (!launcher_model_rom_verified(&m) || !m.rom_sha1_hex[0]) {
        return refuse(m, "The source ROM must verify before applying a patch.");
    }
    if (!m.settings.rom_patch_path[0] || !has_text(m.rom_patch_cache_dir)) {
        return refuse(m, "Patch file or cache directory is unavailable.");
    }
    std::vector<uint8_t> rom;
    std::vector<uint8_t> patch;
    if (!lm_read_whole_file(m.media_path, &rom) || !lm_read_whole_file(m.settings.rom_patch_path, &patch)) {
        return refuse(m, "Could not read the source ROM or patch file.");
    }
    Patched out;
    if (!rom_patch_apply(rom.data(), rom.size(), patch.data(), patch.size(), &out.bytes, &out.size)) {
        return refuse(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
    }
    const std::string patch_sha1 = gba::sha1(patch.data(), patch.size()).hex();
    const std::string patched_sha1 = gba::sha1(out.bytes, out.size).hex();
    // Compared as exact text, so letter case counts here, unlike in the SHA-1 check of the source
    // ROM.
    if (has_text(m.rom_patch_expected_sha1) && patched_sha1 != m.rom_patch_expected_sha1) {
        return refuse(m, "This executable was built for a different patch release.");
    }
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", gba::crc32(out.bytes, out.size));
    launcher_text_set(m.settings.rom_patch_crc32, crc);
    const std::string target = cache_name(m, patch_sha1);
    if (target.size() > kMaxCachePath) return refuse(m, "The patched-ROM cache path is too long.");
    if (!publish(m, target, out)) return 0;
    launcher_text_set(m.patched_rom_path, target.c_str());
    launcher_text_set(m.patched_rom_sha1, patched_sha1.c_str());
    launcher_text_set(m.settings.rom_patch_result_path, m.media_path);
    launcher_text_set(m.settings.rom_patch_sha1, patched_sha1.c_str());
    launcher_text_set(m.rom_patch_status, "Patch prepared and checksum-verified.");
    return 1;
}

// game.sfc gives game.msu1.sfc in the same folder.
std::string msu1_output_path(const std::string& rom) {
    const size_t slash = last_separator(rom);
    const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = rom.rfind('.');
    // In "a.b/game" the dot at 1 lies before the name at 4, so there is no extension and the
    // result is "a.b/game.msu1".
    const bool has_ext = dot != std::string::npos && dot >= name_at;
    const std::string stem = rom.substr(0, has_ext ? dot : rom.size());
    const std::string ext = has_ext ? rom.substr(dot) : "";
    return (stem + ".msu1" + ext).substr(0, kMaxMsu1Path);
}

}  // namespace

extern "C" {

void launcher_model_set_rom_patch(LauncherModel* m, const char* path) {
    if (!m || !m->rom_patch_offered) return;
    launcher_text_set(m->settings.rom_patch_path, path);
    m->settings.rom_patch_enabled = m->settings.rom_patch_path[0] ? 1 : 0;
    forget_prepared(*m);
    m->rom_patch_status[0] = '\0';
}

// Works even when no patch is offered, so a patch left in the settings can still be dropped.
void launcher_model_clear_rom_patch(LauncherModel* m) {
    if (!m) return;
    RecompLauncherCSettings& s = m->settings;
    s.rom_patch_enabled = 0;
    s.rom_patch_path[0] = s.rom_patch_result_path[0] = s.rom_patch_sha1[0] = s.rom_patch_crc32[0] = '\0';
    forget_prepared(*m);
    m->rom_patch_status[0] = '\0';
}

void launcher_model_toggle_rom_patch(LauncherModel* m) {
    if (!m || !m->rom_patch_offered) return;
    if (!m->settings.rom_patch_path[0]) {
        m->settings.rom_patch_enabled = 0;
        launcher_text_set(m->rom_patch_status, "Select a patch file first.");
        return;
    }
    m->settings.rom_patch_enabled = m->settings.rom_patch_enabled ? 0 : 1;
    forget_prepared(*m);
}

int launcher_model_prepare_rom_patch(LauncherModel* m) {
    if (!m) return 0;
    if (!m->rom_patch_offered || !m->settings.rom_patch_enabled) return nothing_to_patch(*m);
    return prepare(*m);
}

void launcher_model_apply_msu1_patch(LauncherModel* m) {
    // The prompt comes from launcher_model_set_rom. Each failure below returns with it still set,
    // so the user can try again.
    if (!m || !m->msu1_patch_prompt || !m->media_chosen || !has_text(m->msu1_patch_path)) return;
    std::vector<uint8_t> rom;
    std::vector<uint8_t> patch;
    if (!lm_read_whole_file(m->media_path, &rom) || !lm_read_whole_file(m->msu1_patch_path, &patch)) return;
    Patched out;
    if (!ips_apply(rom.data(), rom.size(), patch.data(), patch.size(), &out.bytes, &out.size)) {
        std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", m->msu1_patch_path);
        return;
    }
    const std::string path = msu1_output_path(m->media_path);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "launcher: cannot write %s\n", path.c_str());
        return;
    }
    const bool whole = std::fwrite(out.bytes, 1, out.size, f) == out.size;
    const bool closed = std::fclose(f) == 0;
    // Closing flushes buffered bytes and can fail as well, so both results are needed before the
    // file counts as whole.
    if (!whole || !closed) {
        std::fprintf(stderr, "launcher: short write to %s\n", path.c_str());
        return;
    }
    std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", path.c_str());
    // Must come before the call below, which works out the prompt again and would otherwise be
    // free to raise it.
    m->msu1_patch_handled = 1;
    launcher_model_set_rom(m, path.c_str());
}

void launcher_model_skip_msu1_patch(LauncherModel* m) {
    if (!m || !m->msu1_patch_prompt) return;
    m->msu1_patch_prompt = 0;
    // Keeps the prompt from returning when other media is chosen later.
    m->msu1_patch_handled = 1;
}

}  // extern "C"

// The remembered media and BIOS: the sidecar files beside the working folder, the executable and
// the last prepared output, and the hand-back of the settings when the launcher closes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/exe_dir.h"
#include "launcher/launcher_model_persist.h"
#include "launcher/model/model_media.h"

namespace {

constexpr size_t kSidecarPathMax = 1099;
constexpr size_t kDiscTextMax = 4159;
// A 1022-character path and its line feed just fill the read buffer beside the terminator, hence
// the length test in lm_persist_cart_rom.
constexpr size_t kCachedLineMax = 1023;
// The order is fixed: write_sidecars_in picks media, disc and BIOS by index, and the first name is
// also the default ROM cache.
constexpr const char* kSidecars[] = {"rom.cfg", "disc.cfg", "bios.cfg"};

std::string s_exe_dir_override;
// Kept apart from the text so that an empty override still counts; the names then resolve against
// the working folder.
bool s_exe_dir_overridden = false;

bool opens_for_reading(const char* path) {
    if (!path || !*path) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

void write_line_file(const char* path, const char* value) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return;
    std::fprintf(f, "%s\n", value);
    std::fclose(f);
}

// The first line of a cache file when it names a file that opens.
bool read_cached_path(const char* cache, char* out, size_t size) {
    std::FILE* f = std::fopen(cache, "r");
    if (!f) return false;
    char line[kCachedLineMax + 1] = {};
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    size_t n = got ? std::strlen(line) : 0;
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
    // Just the first line counts, so a cache holding a disc set yields disc 1, or fails when that
    // line is empty.
    if (n == 0 || !opens_for_reading(line)) return false;
    safe_copy(out, size, line);
    return true;
}

struct SidecarValues {
    std::string media;
    std::string disc;
    std::string bios;
};

// A set's disc paths one per line; a disc with no path keeps its line, empty, so that line n
// stays disc n. The media path stands in when the text grows too long or no disc opens.
std::string disc_value(const LauncherModel* m, const std::string& media) {
    if (m->disc_count <= 1) return media;
    std::string joined;
    for (int i = 0; i < m->disc_count; ++i) {
        if (i > 0) joined += '\n';
        joined += launcher_model_disc_path(m, i);
        // Gives up the whole list rather than cut a path short.
        if (joined.size() > kDiscTextMax) return media;
    }
    return launcher_model_discs_ready_count(m) > 0 ? joined : media;
}

SidecarValues sidecar_values(const LauncherModel* m) {
    SidecarValues v;
    if (m->media_path[0]) v.media = m->media_path;
    if (m->bios_used && m->settings.bios_path[0]) v.bios = m->settings.bios_path;
    v.disc = disc_value(m, v.media);
    return v;
}

// An empty value deletes its sidecar, so a cleared choice leaves no old path behind.
void write_sidecars_in(const char* folder, const SidecarValues& v) {
    lm_write_sidecar_in_dir(folder, kSidecars[0], v.media.c_str());
    lm_write_sidecar_in_dir(folder, kSidecars[1], v.disc.c_str());
    lm_write_sidecar_in_dir(folder, kSidecars[2], v.bios.c_str());
}

// The folder part of the last prepared output, when it has one short enough.
std::string prepared_folder(const LauncherModel* m) {
    const std::string p = m->prepared_path;
    // "out/game.bin" gives "out"; a bare file name has no folder, and the caller then skips this
    // set of sidecars.
    const size_t cut = p.find_last_of("/\\");
    if (cut == std::string::npos || cut >= 1024) return {};
    return p.substr(0, cut);
}

void hand_to_host(const LauncherModel* m, const SidecarValues& v) {
    // The paths are borrowed, not copied, for the length of the call, and the count is capped to
    // fit the array. With one disc, or no disc callback, the single media callback is used
    // instead.
    if (m->disc_count > 1 && m->persist_discs) {
        const int count = std::min(m->disc_count, kLauncherDiscMax);
        const char* paths[kLauncherDiscMax];
        for (int i = 0; i < count; ++i) paths[i] = launcher_model_disc_path(m, i);
        m->persist_discs(m->persist_user, paths, count, v.bios.c_str());
    } else if (m->persist_media) {
        m->persist_media(m->persist_user, v.media.c_str(), v.bios.c_str());
    }
}

}  // namespace

void lm_set_exe_dir(const char* folder) {
    s_exe_dir_overridden = folder != nullptr;
    s_exe_dir_override = folder ? folder : "";
}

std::string lm_exe_dir() { return s_exe_dir_overridden ? s_exe_dir_override : kelvarune::executable_dir(nullptr); }

extern "C" {

int lm_cache_candidate_path(const char* folder, const char* name, char* out, size_t size) {
    if (!name || !*name || !out || size == 0) return 0;
    const size_t len = std::strlen(name);
    // A name with a folder or a drive letter, such as "C:rom.cfg", is used as it stands; putting a
    // folder in front would spoil it.
    const bool stands_alone = std::strpbrk(name, "/\\") || (len > 2 && name[1] == ':') || !folder || !*folder;
    const int n = stands_alone ? std::snprintf(out, size, "%s", name) : std::snprintf(out, size, "%s/%s", folder, name);
    // snprintf returns the length it needed, so a result of size or more was cut: "ab/rom.cfg"
    // needs 10 characters and fails with a size of 10, since the terminator must fit too.
    return n >= 1 && static_cast<size_t>(n) < size ? 1 : 0;
}

void lm_write_sidecar_in_dir(const char* folder, const char* name, const char* value) {
    if (!name || !*name) return;
    std::string path;
    if (folder && *folder) {
        path = folder;
        if (path.back() != '/' && path.back() != '\\') path += '/';
    }
    path += name;
    if (path.size() > kSidecarPathMax) return;
    if (value && *value) {
        write_line_file(path.c_str(), value);
    } else {
        std::remove(path.c_str());
    }
}

void lm_persist_cart_rom(LauncherModel* m) {
    if (!m || m->setup_mode || m->disc_count > 1 || (m->profile && m->profile->disc_media)) return;
    // Every configured digest must have matched, a CRC-32 only on chosen media; with none
    // configured any readable ROM counts.
    if (!m->media_path[0] || !opens_for_reading(m->media_path)) return;
    if ((m->expected_crc32_set && !m->media_chosen) || !launcher_model_detail::digests_matched(*m)) return;
    char full[1024];
    const size_t n = lm_full_path(m->media_path, full, sizeof full);
    if (n == 0 || n >= kCachedLineMax) return;
    const char* cache = m->rom_cache_file && *m->rom_cache_file ? m->rom_cache_file : kSidecars[0];
    // The first write uses the cache name as given, the second puts it beside the executable. A
    // name that carries its own folder resolves to the same file both times.
    write_line_file(cache, full);
    char beside[1100];
    const std::string exe = lm_exe_dir();
    if (lm_cache_candidate_path(exe.c_str(), cache, beside, sizeof beside)) write_line_file(beside, full);
}

// A null model gives empty values, which removes the sidecars in the working and executable
// folders. When the host keeps the media itself no sidecar is touched, but the hand-over at the
// end still runs.
void lm_persist_setup_sidecars(LauncherModel* m) {
    const SidecarValues v = m ? sidecar_values(m) : SidecarValues{};
    const std::string exe = lm_exe_dir();
    if (!m || !m->host_persists_media) {
        write_sidecars_in(nullptr, v);
        write_sidecars_in(exe.c_str(), v);
    }
    if (!m) return;
    if (!m->host_persists_media) {
        const std::string prepared = prepared_folder(m);
        if (!prepared.empty()) write_sidecars_in(prepared.c_str(), v);
    }
    hand_to_host(m, v);
}

int lm_try_cached_rom_name(const char* cache_name, char* out, size_t size) {
    if (!cache_name || !*cache_name || !out || size == 0) return 0;
    // The working folder wins over the executable's, but a cache there whose path no longer opens
    // falls through to the second.
    if (read_cached_path(cache_name, out, size)) return 1;
    char beside[1100];
    const std::string exe = lm_exe_dir();
    return lm_cache_candidate_path(exe.c_str(), cache_name, beside, sizeof beside) &&
                   read_cached_path(beside, out, size)
               ? 1
               : 0;
}

void launcher_model_commit(LauncherModel* m, RecompLauncherCSettings* settings) {
    if (!m) return;
    // The settings go back even when the ROM does not qualify for the cache.
    if (settings) *settings = m->settings;
    lm_persist_cart_rom(m);
}

}  // extern "C"

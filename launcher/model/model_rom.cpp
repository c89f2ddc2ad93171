// The chosen media and what it is: its name and size, whether its bytes are the ROM the host
// expects, which disc of a set it is and what the host's disc check says about it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "launcher/launcher_model_persist.h"
#include "launcher/launcher_text.h"
#include "launcher/model/model_common.h"
#include "launcher/model/model_media.h"
#include "launcher/tools/rom_tools.h"

using namespace launcher_model_detail;

namespace {

constexpr char kUnreadable[] = "The file cannot be read or is empty.";
constexpr char kSbiNeedsDisc[] = "Select a supported disc first, then select its matching SBI file.";
constexpr uint8_t kInesMagic[4] = {'N', 'E', 'S', 0x1A};
// A built-in product code for disc profiles whose host has no disc check of its own.
constexpr char kFallbackDiscSerial[] = "SLUS-00001";

bool ines(const std::vector<uint8_t>& data) {
    return data.size() >= sizeof kInesMagic && std::memcmp(data.data(), kInesMagic, sizeof kInesMagic) == 0;
}

// Bytes in front of the ROM image proper. This program's session loads a GBA file whole and checks
// the digest of every byte, so for that profile the launcher judges the same bytes.
size_t header_skip(const LauncherModel* m, const std::vector<uint8_t>& data) {
    if (m->profile == &kSystemProfileGba) return 0;
    // A remainder of 512 marks extra bytes: 524800 is 512 times 1024 plus 512, so 512 are skipped,
    // unless the iNES magic says 16. An iNES file of 40976 bytes leaves a remainder of 16 and is
    // caught by the next line, which needs more than 16 bytes so that something is left to hash.
    if (data.size() % 1024 == 512) return ines(data) ? 16 : 512;
    return data.size() > 16 && ines(data) ? 16 : 0;
}

bool sha1_listed(const LauncherModel* m, const char* hex) {
    for (int i = 0; i < m->expected_sha1_count; ++i) {
        const char* listed = m->expected_sha1[i];
        // An entry that is null or not 40 characters long is passed over and can never match.
        if (listed && std::strlen(listed) == 40 && lps_streq_ci(listed, hex)) return true;
    }
    return false;
}

bool sha256_listed(const LauncherModel* m, const uint8_t digest[32]) {
    if (!m->expected_sha256) return false;
    for (int i = 0; i < m->expected_sha256_count; ++i) {
        if (std::memcmp(m->expected_sha256[i], digest, 32) == 0) return true;
    }
    return false;
}

// The expected digest with the place it comes from, so the user knows what to change.
void refuse_sha1(LauncherModel* m) {
    const char* expected = m->expected_sha1[0] ? m->expected_sha1[0] : "";
    const char* source = has_text(m->expected_sha1_source) ? m->expected_sha1_source : "this build";
    std::snprintf(m->rom_refusal, sizeof m->rom_refusal, "SHA-1 %s does not match %s, expected by %s.",
                  m->rom_sha1_hex, expected, source);
}

void hash_media(LauncherModel* m) {
    std::vector<uint8_t> data;
    if (!lm_read_whole_file(m->media_path, &data)) {
        launcher_text_set(m->rom_refusal, kUnreadable);
        return;
    }
    // All three digests cover the same bytes, so the host's lists must be made from the image
    // without its header, except under the GBA profile.
    const size_t skip = header_skip(m, data);
    const uint8_t* bytes = data.data() + skip;
    const uint64_t size = data.size() - skip;
    // Stays false when no CRC-32 is configured. digests_matched looks at expected_crc32_set first
    // for that reason, and the MSU-1 prompt needs a configured CRC-32 to appear at all.
    m->rom_crc_ok = m->expected_crc32_set && m->expected_crc32 == larkspan_crc32_compute(bytes, size);
    uint8_t sha256[32];
    larkspan_sha256_compute(bytes, size, sha256);
    m->rom_sha256_ok = sha256_listed(m, sha256);
    // Without a SHA-1 list rom_sha1_hex stays empty, and preparing a ROM patch is then refused.
    if (!m->expected_sha1 || m->expected_sha1_count <= 0) return;
    uint8_t sha1[20];
    larkspan_sha1_compute(bytes, size, sha1);
    larkspan_sha1_hex(sha1, m->rom_sha1_hex);
    m->rom_sha1_ok = sha1_listed(m, m->rom_sha1_hex);
    if (!m->rom_sha1_ok) refuse_sha1(m);
}

// A save that follows the media lies beside it; without media there is none.
void follow_media_with_save(LauncherModel* m) {
    // Without an extension sram_path is left as it was.
    if (!has_text(m->sram_extension)) return;
    m->media_save_path[0] = '\0';
    if (m->media_chosen) {
        // "roms/game.sfc" with ".srm" gives "roms/game.srm".
        const std::string save = std::filesystem::path(m->media_path).replace_extension(m->sram_extension).string();
        launcher_text_set(m->media_save_path, save.c_str());
    }
    m->sram_path = m->media_save_path;
}

// The size through a 32-bit position, as the shared launcher measures it; 0 when unreadable.
long media_size(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    const long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    std::fclose(f);
    // The upper limit matters where long has 64 bits: a larger file counts as unreadable there
    // too.
    return size > 0 && size <= INT32_MAX ? size : 0;
}

void measure_and_hash(LauncherModel* m) {
    const long size = m->media_chosen ? media_size(m->media_path) : 0;
    if (size > 0) {
        // A shift by 17 divides by the 131072 bytes in a megabit: 4194304 bytes show as "4.00 MB
        // (32 Mbit)".
        std::snprintf(m->rom_size_text, sizeof m->rom_size_text, "%.2f MB (%ld Mbit)", size / 1048576.0, size >> 17);
        if (!(m->profile && m->profile->disc_media)) hash_media(m);
    }
    // Covers the files hash_media never saw; the "--" below is the mark media_readable tests for.
    if (m->media_chosen && size <= 0) launcher_text_set(m->rom_refusal, kUnreadable);
    if (!m->rom_size_text[0]) launcher_text_set(m->rom_size_text, "--");
}

// Equal paths match at once. Otherwise both stems must be non-empty and equal, so two paths
// without a stem do not match.
bool same_disc(const char* disc_path, const char* media_path) {
    if (!has_text(disc_path)) return false;
    if (std::strcmp(disc_path, media_path) == 0) return true;
    char a[128];
    char b[128];
    return lm_path_stem(disc_path, a, sizeof a) > 0 && lm_path_stem(media_path, b, sizeof b) > 0 &&
           std::strcmp(a, b) == 0;
}

void place_in_disc_set(LauncherModel* m) {
    if (m->disc_count <= 0) {
        m->disc_selected = -1;
        return;
    }
    if (m->disc_selected < 0 || m->disc_selected >= m->disc_count) m->disc_selected = 0;
    if (m->media_path[0]) {
        int match = -1;
        for (int i = 0; i < m->disc_count && match < 0; ++i) {
            if (same_disc(launcher_model_disc_path(m, i), m->media_path)) match = i;
        }
        if (match >= 0) {
            // A known file moves the selection to its disc, the first one when several match. An
            // unknown file becomes the user path of the selected disc, so with index 1 selected it
            // lands in disc_user_path[1] and takes the place of the default path.
            m->disc_selected = match;
        } else if (m->media_chosen) {
            launcher_text_set(m->disc_user_path[m->disc_selected], m->media_path);
        }
    }
    m->settings.disc_number = launcher_model_disc_number(m, m->disc_selected);
}

// Expects the texts in info to be terminated, which identify_disc sees to first.
void copy_disc_info(LauncherDiscIdentity& id, const RecompLauncherCDiscInfo& info) {
    launcher_text_set(id.serial, info.serial);
    launcher_text_set(id.region, info.region);
    id.header_ok = info.header_ok != 0;
    id.verdict = info.verdict;
    id.tracks = info.tracks;
    id.netplay_ready = info.netplay_ready;
    launcher_text_set(id.title, info.title);
    launcher_text_set(id.note, info.note);
    id.sbi_state = info.sbi_state;
}

void identify_disc(LauncherModel* m) {
    LauncherDiscIdentity& id = m->disc_identity;
    // Cleared first, so nothing from the disc chosen before survives a check that fails.
    id = LauncherDiscIdentity{};
    if (m->disc_check && m->media_chosen) {
        RecompLauncherCDiscInfo info{};
        if (m->disc_check(m->media_path, &info)) {
            // The host's texts need not end within their fields.
            info.serial[sizeof info.serial - 1] = info.region[sizeof info.region - 1] = '\0';
            info.title[sizeof info.title - 1] = info.note[sizeof info.note - 1] = '\0';
            copy_disc_info(id, info);
            return;
        }
    }
    // Second in line: it is asked when there is no host check, no chosen media, or the host check
    // gave no result. The built-in values come last and need chosen media.
    if (m->profile->disc_identify && m->profile->disc_identify(m, &id)) return;
    if (!m->media_chosen) return;
    launcher_text_set(id.serial, kFallbackDiscSerial);
    launcher_text_set(id.region, has_text(m->subtitle) ? m->subtitle : "NTSC-U");
    id.header_ok = 1;
    id.verdict = 1;
}

}  // namespace

namespace launcher_model_detail {

bool is_sbi_path(const char* path) {
    const size_t n = path ? std::strlen(path) : 0;
    // The length test keeps n - 4 from wrapping below zero on a short name.
    return n >= 4 && lps_streq_ci(path + n - 4, ".sbi");
}

bool pair_sbi(LauncherModel* m, const char* disc_path, const char* sbi_path, char (&paired)[kLauncherPathSize]) {
    if (!has_text(disc_path) || !m->sbi_pair) {
        launcher_text_set(m->error_text, kSbiNeedsDisc);
        return false;
    }
    m->error_text[0] = '\0';
    paired[0] = '\0';
    const int ok = m->sbi_pair(disc_path, sbi_path, paired, kLauncherPathSize, m->error_text, kLauncherTextSize);
    // Terminated by hand, since the host may have filled the buffers to the last byte.
    paired[kLauncherPathSize - 1] = '\0';
    m->error_text[kLauncherTextSize - 1] = '\0';
    return ok != 0;
}

}  // namespace launcher_model_detail

extern "C" {

void launcher_model_set_rom(LauncherModel* m, const char* path) {
    if (!m) return;
    if (is_sbi_path(path)) {
        char paired[kLauncherPathSize];
        // The SBI file itself is not taken as the media: the host answers with a media path and
        // the whole selection runs again on that. A failed pairing leaves the current media as it
        // was.
        if (pair_sbi(m, m->media_chosen ? m->media_path : nullptr, path, paired)) {
            launcher_model_set_rom(m, paired);
        }
        return;
    }
    m->error_text[0] = '\0';
    m->media_chosen = has_text(path);
    launcher_text_set(m->media_path, m->media_chosen ? path : "");
    // A patched ROM belongs to the media it was made from, so a new choice drops it.
    m->rom_sha1_hex[0] = m->patched_rom_path[0] = m->patched_rom_sha1[0] = '\0';
    launcher_text_set(m->rom_file_name, m->media_chosen ? file_name_part(m->media_path) : "(none)");
    // measure_and_hash writes "--" only into an empty text, so an old size must go first.
    m->rom_size_text[0] = '\0';
    m->rom_crc_ok = m->rom_sha256_ok = m->rom_sha1_ok = 0;
    m->rom_refusal[0] = '\0';
    // Runs before the steps below because the MSU-1 prompt depends on rom_crc_ok.
    measure_and_hash(m);
    follow_media_with_save(m);
    place_in_disc_set(m);
    if (m->profile && m->profile->disc_media) identify_disc(m);
    m->msu1_patch_prompt = m->msu1_offered && has_text(m->msu1_patch_path) && m->media_chosen && m->rom_crc_ok &&
                           !m->msu1_patch_handled;
    if (m->bios_used && m->bios_check_media) launcher_model_refresh_bios_status(m);
}

int launcher_model_netplay_disc_ok(const LauncherModel* m) {
    if (!m || !m->netplay_enabled) return 0;
    // Only a disc needs the host's netplay check; a cartridge image is checked by its digests.
    if (!m->profile || !m->profile->disc_media) return 1;
    if (!m->media_chosen) return 0;
    const LauncherDiscIdentity& id = m->disc_identity;
    // Stricter than disc_accepted: verdict 2 is enough there but not for netplay, and a title is
    // needed.
    return id.verdict == 1 && id.netplay_ready && id.title[0] ? 1 : 0;
}

}  // extern "C"

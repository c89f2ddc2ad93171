// The disc set, the media path and whether the chosen ROM matched every digest the host gave.
#include <cstdio>
#include <cstring>

#include "launcher/launcher_text.h"
#include "launcher/model/model_common.h"
#include "launcher/model/model_media.h"

using namespace launcher_model_detail;

namespace {

// Gives null for a null model, a missing list and an index out of range alike, so the accessors
// below need one test before they touch the per-disc buffers. The smaller of disc_count and
// kLauncherDiscMax is the bound: a count above the maximum does not widen it.
const RecompLauncherCDisc* disc_entry(const LauncherModel* m, int i) {
    if (!m || !m->disc_list || i < 0 || i >= std::min(m->disc_count, kLauncherDiscMax)) return nullptr;
    return &m->disc_list[i];
}

const char* text_or_empty(const char* t) { return t ? t : ""; }

bool lists_sha1(const LauncherModel& m) { return m.expected_sha1 && m.expected_sha1_count > 0; }
bool lists_sha256(const LauncherModel& m) { return m.expected_sha256 && m.expected_sha256_count > 0; }

}  // namespace

namespace launcher_model_detail {

bool media_readable(const LauncherModel& m) { return m.media_chosen && std::strcmp(m.rom_size_text, "--") != 0; }

// Not the opposite of disc_refused: a verdict outside 0 to 3 is neither accepted nor refused.
bool disc_accepted(const LauncherModel& m) { return m.disc_identity.verdict == 1 || m.disc_identity.verdict == 2; }

bool disc_refused(const LauncherModel& m) { return m.disc_identity.verdict == 0 || m.disc_identity.verdict == 3; }

bool digests_configured(const LauncherModel& m) { return m.expected_crc32_set || lists_sha1(m) || lists_sha256(m); }

// A kind that is not configured counts as matched. With a CRC-32 that matches and no SHA lists,
// the result is true; add a SHA-256 list that does not match and it turns false.
bool digests_matched(const LauncherModel& m) {
    return (!m.expected_crc32_set || m.rom_crc_ok) && (!lists_sha1(m) || m.rom_sha1_ok) &&
           (!lists_sha256(m) || m.rom_sha256_ok);
}

}  // namespace launcher_model_detail

extern "C" {

int launcher_model_disc_count(const LauncherModel* m) { return m ? m->disc_count : 0; }

// The stored selection is clamped for the answer but not changed: with three discs a stored 7
// gives 2.
int launcher_model_disc_selected(const LauncherModel* m) {
    if (!m || m->disc_count <= 0) return -1;
    return clamp(m->disc_selected, 0, m->disc_count - 1);
}

// Falls back to the position when the entry has no positive number, so index 1 becomes disc 2; 0
// means there is no such disc.
int launcher_model_disc_number(const LauncherModel* m, int i) {
    const RecompLauncherCDisc* d = disc_entry(m, i);
    if (!d) return 0;
    return d->number > 0 ? d->number : i + 1;
}

const char* launcher_model_disc_label(LauncherModel* m, int i) {
    const RecompLauncherCDisc* d = disc_entry(m, i);
    if (!d) return "";
    if (d->label && *d->label) return d->label;
    return format_label(m->disc_label_buf[i], "Disc %d", launcher_model_disc_number(m, i));
}

const char* launcher_model_disc_path(const LauncherModel* m, int i) {
    const RecompLauncherCDisc* d = disc_entry(m, i);
    if (!d) return "";
    return m->disc_user_path[i][0] ? m->disc_user_path[i] : text_or_empty(d->default_path);
}

const char* launcher_model_disc_suggested_name(const LauncherModel* m, int i) {
    const RecompLauncherCDisc* d = disc_entry(m, i);
    return d && d->default_path ? file_name_part(d->default_path) : "";
}

int launcher_model_disc_ready(const LauncherModel* m, int i) {
    return disc_entry(m, i) && opens_for_reading(launcher_model_disc_path(m, i)) ? 1 : 0;
}

int launcher_model_discs_ready_count(const LauncherModel* m) {
    int n = 0;
    for (int i = 0; i < launcher_model_disc_count(m); ++i) n += launcher_model_disc_ready(m, i);
    return n;
}

const char* launcher_model_rom_path(const LauncherModel* m) { return read(m).media_path; }

// launcher_model_set_rom empties the patched path, so a new choice falls back to the media path
// until a patch is prepared again.
const char* launcher_model_effective_rom_path(const LauncherModel* m) {
    const LauncherModel& r = read(m);
    return r.patched_rom_path[0] ? r.patched_rom_path : r.media_path;
}

int launcher_model_play_check(LauncherModel* m) {
    if (!m) return 0;
    if (!m->play_check) return 1;
    char message[kLauncherTextSize] = "";
    // A patched ROM was checked against its own digest when it was made.
    const char* rom = m->patched_rom_path[0] ? nullptr : m->media_path;
    if (m->play_check(m->play_check_user, rom, m->settings.bios_path, message, sizeof message)) return 1;
    // The message starts empty, so a host that refuses without giving a reason gets the stock
    // sentence.
    launcher_text_set(m->error_text, message[0] ? message : "The game cannot start with these files.");
    return 0;
}

// Asks for digests_configured too, because digests_matched alone is true when nothing is listed.
int launcher_model_rom_verified(const LauncherModel* m) {
    return m && m->media_chosen && digests_configured(*m) && digests_matched(*m) ? 1 : 0;
}

}  // extern "C"

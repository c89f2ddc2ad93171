// The disc set, the media path and whether the chosen ROM matched every digest the host gave.
#include <cstdio>
#include <cstring>

#include "launcher/model/model_common.h"

using namespace launcher_model_detail;

namespace {

const RecompLauncherCDisc* disc_entry(const LauncherModel* m, int i) {
    if (!m || !m->disc_list || i < 0 || i >= std::min(m->disc_count, kLauncherDiscMax)) return nullptr;
    return &m->disc_list[i];
}

const char* text_or_empty(const char* t) { return t ? t : ""; }

bool opens_for_reading(const char* path) {
    if (!path || !*path) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

extern "C" {

int launcher_model_disc_count(const LauncherModel* m) { return m ? m->disc_count : 0; }

int launcher_model_disc_selected(const LauncherModel* m) {
    if (!m || m->disc_count <= 0) return -1;
    return clamp(m->disc_selected, 0, m->disc_count - 1);
}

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
    if (!d || !d->default_path) return "";
    const char* slash = std::strrchr(d->default_path, '/');
    const char* backslash = std::strrchr(d->default_path, '\\');
    const char* cut = !slash ? backslash : !backslash ? slash : std::max(slash, backslash);
    return cut ? cut + 1 : d->default_path;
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

const char* launcher_model_effective_rom_path(const LauncherModel* m) {
    const LauncherModel& r = read(m);
    return r.patched_rom_path[0] ? r.patched_rom_path : r.media_path;
}

int launcher_model_rom_verified(const LauncherModel* m) {
    if (!m || !m->media_chosen) return 0;
    const bool crc = m->expected_crc32_set != 0;
    const bool sha1 = m->expected_sha1 && m->expected_sha1_count > 0;
    const bool sha256 = m->expected_sha256 && m->expected_sha256_count > 0;
    if (!crc && !sha1 && !sha256) return 0;
    const bool matched = (!crc || m->crc32_match) && (!sha1 || m->sha1_match) && (!sha256 || m->sha256_match);
    return matched ? 1 : 0;
}

}  // extern "C"

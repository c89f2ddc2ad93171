// The launcher's verdict on the BIOS and the user's choice of a new one: accepted at once,
// refused with the check's reason, or, for a genuine image the build still has to prepare,
// held for a confirmation (or tried at once inside the setup wizard).
#include <cstring>

#include "launcher/launcher_model_persist.h"
#include "launcher/launcher_text.h"
#include "launcher/model/model_common.h"
#include "launcher/model/model_media.h"

using namespace launcher_model_detail;

namespace {

constexpr char kOpenBios[] = "Using OpenBIOS.";
constexpr char kCheckFailed[] = "BIOS verification failed.";
constexpr char kNotFound[] = "BIOS file not found.";
constexpr char kNotUsable[] = "That file is not a usable BIOS.";
constexpr char kNotInBuild[] =
    "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS).";
// The Windows host's path buffer; a longer absolute form is not used.
constexpr size_t kFullPathSize = 260;

bool has_check(const LauncherModel* m) { return m->bios_check_media || m->bios_check; }

// The configured check on `bios_path`, the media-aware one first; false when it did not run.
bool run_check(const LauncherModel* m, const char* bios_path, RecompLauncherCBiosVerify* out) {
    *out = RecompLauncherCBiosVerify{};
    const char* media = m->media_chosen ? m->media_path : "";
    const int ran = m->bios_check_media ? m->bios_check_media(m->bios_check_user, bios_path, media, out)
                                        : m->bios_check(bios_path, out);
    out->message[sizeof out->message - 1] = '\0';
    return ran != 0;
}

void check_current(LauncherModel* m) {
    m->bios_ok = m->bios_info = m->bios_needs_prepare = m->bios_not_required = m->bios_rejected = 0;
    m->bios_message[0] = '\0';
    if (!m->bios_used) {
        m->bios_ok = 1;
        return;
    }
    const char* path = m->settings.bios_path;
    if (!has_check(m)) {
        m->bios_ok = !path[0] || opens_for_reading(path);
        launcher_text_set(m->bios_message, !path[0] ? kOpenBios : m->bios_ok ? "" : kNotFound);
        return;
    }
    RecompLauncherCBiosVerify r;
    if (!run_check(m, path, &r)) {
        launcher_text_set(m->bios_message, kCheckFailed);
        return;
    }
    m->bios_not_required = r.not_required != 0;
    m->bios_ok = r.ok || r.not_required;
    m->bios_info = r.info != 0;
    m->bios_needs_prepare = path[0] && r.needs_prepare;
    launcher_text_set(m->bios_message, r.message);
    if (!path[0] && !m->bios_message[0] && m->bios_ok && !has_text(m->bios_name)) {
        launcher_text_set(m->bios_message, kOpenBios);
    }
}

// The absolute form of `path` as the host stores it; the given text when there is none or it
// would not fit; empty for no path.
void full_path(const char* path, char (&out)[kLauncherPathSize]) {
    char full[kFullPathSize];
    const size_t n = has_text(path) ? lm_full_path(path, full, sizeof full) : 0;
    launcher_text_set(out, n > 0 && n < sizeof full ? full : path);
}

// The BIOS path becomes `path` (empty: none) with no candidate pending.
void use_bios(LauncherModel* m, const char* path) {
    launcher_text_set(m->settings.bios_path, path);
    m->bios_pending_path[0] = '\0';
    m->bios_swap_saved = 0;
    check_current(m);
    lm_persist_setup_sidecars(m);
}

// A genuine image the build has still to prepare: asked about outside the wizard, tried inside it.
void hold_for_prepare(LauncherModel* m, const char* candidate, const char* message) {
    launcher_text_set(m->bios_pending_path, candidate);
    launcher_text_set(m->bios_message, message[0] ? message : kNotInBuild);
    if (!m->setup_active) {
        m->bios_confirm_open = 1;
        return;
    }
    if (!m->bios_swap_saved) launcher_text_set(m->bios_previous_path, m->settings.bios_path);
    launcher_text_set(m->settings.bios_path, candidate);
    m->bios_swap_saved = 1;
    char kept[kLauncherTextSize];
    launcher_text_set(kept, m->bios_message);
    check_current(m);
    if (!m->bios_message[0]) launcher_text_set(m->bios_message, kept);
}

}  // namespace

extern "C" {

void launcher_model_refresh_bios_status(LauncherModel* m) {
    if (m) check_current(m);
}

void launcher_model_set_bios_path(LauncherModel* m, const char* path) {
    if (!m) return;
    char full[kLauncherPathSize];
    full_path(path, full);
    m->bios_previous_path[0] = '\0';
    use_bios(m, full);
}

void launcher_model_request_bios_path(LauncherModel* m, const char* path) {
    if (!m) return;
    char candidate[kLauncherPathSize];
    full_path(path, candidate);
    // This platform's file names differ by letter case.
    if (std::strcmp(candidate, m->settings.bios_path) == 0) return;
    if (!candidate[0] || !has_check(m)) {
        use_bios(m, candidate);
        return;
    }
    RecompLauncherCBiosVerify r;
    if (!run_check(m, candidate, &r)) {
        r = RecompLauncherCBiosVerify{};
        launcher_text_set(r.message, kCheckFailed);
        r.needs_prepare = 1;
    }
    if (r.ok && !r.needs_prepare) {
        use_bios(m, candidate);
    } else if (r.needs_prepare) {
        hold_for_prepare(m, candidate, r.message);
    } else {
        launcher_text_set(m->bios_message, r.message[0] ? r.message : kNotUsable);
        m->bios_rejected = 1;
    }
}

void launcher_model_bios_confirm_cancel(LauncherModel* m) {
    if (!m) return;
    m->bios_confirm_open = 0;
    m->bios_pending_path[0] = '\0';
    if (m->bios_confirm_from_setup) {
        m->bios_confirm_from_setup = 0;
        m->setup_active = 1;
    }
    check_current(m);
}

int launcher_model_bios_applies(const LauncherModel* m) { return m && m->bios_used && !m->bios_not_required; }

int launcher_model_open_bios_offered(const LauncherModel* m) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0 ? 1 : 0;
}

int launcher_model_bios_missing(const LauncherModel* m) { return launcher_model_bios_applies(m) && !m->bios_ok; }

int launcher_model_bios_blocks_play(const LauncherModel* m) {
    if (!m || !m->bios_used || m->job_running || !media_readable(*m) || !m->settings.bios_path[0]) return 0;
    if (m->profile && m->profile->disc_media && !disc_accepted(*m)) return 0;
    return m->bios_needs_prepare || (!has_text(m->bios_name) && !m->bios_ok);
}

void launcher_model_bios_play_prompt(LauncherModel* m) {
    if (m) m->bios_play_prompt_open = 1;
}

void launcher_model_bios_play_cancel(LauncherModel* m) {
    if (m) m->bios_play_prompt_open = 0;
}

void launcher_model_bios_play_use_openbios(LauncherModel* m) {
    if (!m) return;
    m->bios_play_prompt_open = 0;
    launcher_model_request_bios_path(m, "");
}

}  // extern "C"

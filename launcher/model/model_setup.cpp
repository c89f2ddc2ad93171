// The yes/no questions the screens ask before they enable Play, the setup wizard's Finish and
// the BIOS regeneration button, and the wizard's toolchain step.
#include "launcher/launcher_model_persist.h"
#include "launcher/launcher_text.h"
#include "launcher/model/model_common.h"
#include "launcher/model/model_media.h"

using namespace launcher_model_detail;

namespace {

constexpr char kKeepToolchain[] = "Keeping current toolchain \u2014 continue with BIOS and disc.";

bool disc_profile(const LauncherModel& m) { return m.profile && m.profile->disc_media; }

// One of the two disc callbacks is enough. The plain one runs without progress reports, so
// everything that asks whether a disc can be prepared has to accept either.
bool disc_prepare_offered(const LauncherModel& m) { return m.prepare_disc || m.prepare_disc_progress; }

// A count of 0 or 1 passes here without looking at the disc itself; the callers test the media
// path on their own. With disc_count 3, two ready discs still fail.
bool all_discs_ready(const LauncherModel* m) {
    return m->disc_count <= 1 || launcher_model_discs_ready_count(m) >= m->disc_count;
}

const char* text_or(const char* text, const char* fallback) { return has_text(text) ? text : fallback; }

// The shared conditions come first, and a profile without disc media is done once they hold. A
// disc profile must also not be refused, and with netplay enabled its identity must be
// netplay-ready, so a disc good enough for solo play can still hold the wizard back.
bool can_finish(const LauncherModel* m) {
    if (m->job_running || !m->media_chosen || !m->media_path[0]) return false;
    if (m->bios_used && !m->bios_ok) return false;
    if (!all_discs_ready(m) || (m->setup_needs_sources && !m->sources_prepared)) return false;
    if (!disc_profile(*m)) return true;
    return !disc_refused(*m) && (!m->netplay_enabled || m->disc_identity.netplay_ready);
}

bool toolchain_source_chosen(const LauncherModel* m) { return m->toolchain_auto_download || m->toolchain_zip_path[0]; }

}  // namespace

extern "C" {

int launcher_model_setup_media_confirm_only(const LauncherModel* m) {
    return m && m->setup_mode && !m->setup_needs_sources && disc_prepare_offered(*m);
}

int launcher_model_setup_needs_bios_regen(const LauncherModel* m) {
    return m && m->setup_mode && m->bios_used && m->settings.bios_path[0] && m->bios_needs_prepare;
}

int launcher_model_bios_prepare_available(const LauncherModel* m) { return m && m->setup_mode && m->bios_prepare; }

const char* launcher_model_bios_prepare_title(const LauncherModel* m) {
    return text_or(read(m).bios_prepare_title, "Prepare this BIOS");
}

const char* launcher_model_bios_prepare_note(const LauncherModel* m) {
    return text_or(read(m).bios_prepare_note,
                   "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on "
                   "this machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.");
}

const char* launcher_model_bios_prepare_button(const LauncherModel* m) {
    return text_or(read(m).bios_prepare_button, "Prepare BIOS");
}

// A null answer has two meanings: no regeneration is needed, or nothing stands in its way. Callers
// that want to start the job must therefore ask launcher_model_setup_needs_bios_regen as well, as
// launcher_model_can_start_bios_regen does.
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* m) {
    if (!launcher_model_setup_needs_bios_regen(m)) return nullptr;
    if (m->job_running) return "Wait for the current job to finish";
    // A dedicated BIOS callback works from the BIOS image alone, so the disc conditions below
    // apply only when the disc preparation has to do the work.
    if (m->bios_prepare) return nullptr;
    if (!disc_prepare_offered(*m)) return "Generate is unavailable (project/SDK not found)";
    if (!media_readable(*m) || !m->media_path[0]) return "Select a disc image first";
    if (!all_discs_ready(m)) return "Locate every disc of the set first";
    if (disc_profile(*m) && disc_refused(*m)) return "Disc image not accepted";
    return nullptr;
}

int launcher_model_can_start_bios_regen(const LauncherModel* m) {
    return launcher_model_setup_needs_bios_regen(m) && !launcher_model_setup_bios_regen_blocker(m);
}

int launcher_model_can_finish_setup(const LauncherModel* m) { return m && can_finish(m); }

// The conditions are tested again here, so a call made while a job runs or the media is missing
// changes nothing and returns 0. The sidecars are written before setup_active drops.
int launcher_model_finish_setup(LauncherModel* m) {
    if (!m || !can_finish(m)) return 0;
    lm_persist_setup_sidecars(m);
    m->setup_active = 0;
    m->job_status[0] = m->error_text[0] = '\0';
    return 1;
}

int launcher_model_can_launch(const LauncherModel* m) {
    if (!m || m->job_running || !media_readable(*m)) return 0;
    if (m->rom_patch_offered && m->settings.rom_patch_enabled && !m->settings.rom_patch_path[0]) return 0;
    // Disc profiles are judged by the disc check, everything else by its digests; the two are
    // never combined.
    if (disc_profile(*m) ? disc_refused(*m) : !digests_matched(*m)) return 0;
    return !m->bios_used || m->bios_ok;
}

// Without a toolchain step there is nothing to wait for, so even a null model answers 1.
int launcher_model_can_advance_toolchain(const LauncherModel* m) {
    if (!m || !m->toolchain_step) return 1;
    if (m->job_running) return 0;
    // A pending update makes the installed toolchain insufficient: ready but with no source chosen
    // gives 0. Choosing a download or a zip, or skipping the update, opens the way.
    if (m->toolchain_update_available && !m->toolchain_update_skipped) return toolchain_source_chosen(m);
    return m->toolchain_ready || toolchain_source_chosen(m);
}

// Skipping needs a ready toolchain to fall back on; without one the call is ignored and the step
// stays closed until a source is chosen.
void launcher_model_skip_toolchain_update(LauncherModel* m) {
    if (!m || !m->toolchain_step || !m->toolchain_ready || !m->toolchain_update_available) return;
    m->toolchain_update_skipped = 1;
    launcher_text_set(m->job_status, kKeepToolchain);
    m->setup_step = 1;
    m->error_text[0] = '\0';
}

}  // extern "C"

// The build jobs on the model's side: starting the one background job, choosing what "generate"
// means for a BIOS that must still be prepared, and taking the job's progress and result once per
// frame. The job thread touches only the job record; everything here runs on the UI thread and
// reads the record under the lock.
#include <cstring>
#include <string>

#include "launcher/launcher_model_jobs.h"
#include "launcher/launcher_model_persist.h"
#include "launcher/launcher_text.h"
#include "launcher/model/model_common.h"

using namespace launcher_model_detail;

namespace {

constexpr char kNoThread[] = "Failed to start prepare thread.";
constexpr char kSelectDisc[] = "Select a disc image before optimizing FMV.";
constexpr char kSelectDiscTiming[] = "Select a disc image before applying FMV timing.";
// Indexed by the toolchain mode: 0 from the chosen zip, 1 download, 2 download an update.
constexpr const char* kToolchainStatus[] = {"Installing toolchain from zip\u2026",
                                            "Downloading portable cmake/clang\u2026",
                                            "Downloading toolchain update\u2026"};

// What a finished build-type job (rebuild and the two movie optimisations) shows.
struct BuildKind {
    int32_t kind;
    const char* LauncherModel::*done_text;
    const char* done;
    const char* restarting;
    const char* failed;
};

constexpr BuildKind kBuildKinds[] = {
    {kPrepRebuild, &LauncherModel::build_done_text, "Build complete.", "Build complete \u2014 restarting\u2026",
     "Rebuild failed."},
    {kPrepPgo, &LauncherModel::pgo_done_text, "FMV optimize complete.", "FMV optimize complete \u2014 restarting\u2026",
     "FMV optimize failed."},
    {kPrepFmvTiming, &LauncherModel::fmv_done_text, "FMV timing applied.", "FMV timing applied \u2014 restarting\u2026",
     "FMV timing apply failed."},
};

const char* text_or(const char* text, const char* fallback) { return has_text(text) ? text : fallback; }

bool disc_prepare_offered(const LauncherModel& m) { return m.prepare_disc || m.prepare_disc_progress; }

struct JobStart {
    int32_t kind;
    const char* input;
    const char* title;
    const char* status;
    int32_t toolchain_mode;
    const char* zip;
};

// The common start: the record filled under the lock (a thread that ran before may have been
// the last to hold it), the model showing the job, then the thread.
void start_job(LauncherModel* m, const JobStart& s) {
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        g_prep_job = LauncherPrepJob{};
        g_prep_job.model = m;
        g_prep_job.kind = s.kind;
        g_prep_job.progress = -1.0f;
        g_prep_job.toolchain_mode = s.toolchain_mode;
        safe_copy(g_prep_job.input_path, sizeof g_prep_job.input_path, s.input ? s.input : "");
        safe_copy(g_prep_job.toolchain_zip_path, sizeof g_prep_job.toolchain_zip_path, s.zip ? s.zip : "");
    }
    m->job_running = 1;
    m->job_spinner = 0.0f;
    m->job_progress = -1.0f;
    m->error_text[0] = '\0';
    launcher_text_set(m->job_title, s.title);
    launcher_text_set(m->job_status, s.status);
    std::string error;
    if (prep_thread_start(&g_prep_job, &error)) return;
    m->job_running = 0;
    launcher_text_set(m->error_text, kNoThread);
    m->job_status[0] = '\0';
}

// A BIOS on trial (`bios_swap_saved`) is kept or given back for the one it replaced; the
// sidecars then remember the outcome.
void settle_bios_swap(LauncherModel* m, bool keep) {
    if (!m->bios_swap_saved) return;
    if (!keep) launcher_text_set(m->settings.bios_path, m->bios_previous_path);
    m->bios_pending_path[0] = '\0';
    m->bios_swap_saved = 0;
    if (!keep) launcher_model_refresh_bios_status(m);
    lm_persist_setup_sidecars(m);
}

// The wizard opened on its toolchain step (0) or its BIOS-and-disc step (1).
void open_wizard(LauncherModel* m, int32_t step) {
    m->setup_active = 1;
    m->setup_step = step;
}

bool wizard_wants_result(const LauncherModel& m) { return m.bios_confirm_from_setup || m.setup_needs_sources; }

// After a job: back to the wizard's BIOS-and-disc step when the wizard asked for it.
void resume_wizard(LauncherModel* m) {
    if (wizard_wants_result(*m)) open_wizard(m, 1);
    m->bios_confirm_from_setup = 0;
}

void fail_job(LauncherModel* m, const char* message, const char* fallback) {
    settle_bios_swap(m, false);
    m->job_status[0] = '\0';
    launcher_text_set(m->error_text, text_or(message, fallback));
    resume_wizard(m);
}

// A wizard with a toolchain step needs the toolchain before anything can be built: while it is
// missing, the wizard goes back to that step when it asked for the build, else a BIOS on trial is
// given back.
bool toolchain_missing(LauncherModel* m) {
    if (!m->toolchain_step) return false;
    if (m->toolchain_check && m->toolchain_check()) m->toolchain_ready = 1;
    if (m->toolchain_ready) return false;
    if (wizard_wants_result(*m)) {
        open_wizard(m, 0);
        m->bios_confirm_from_setup = 0;
    } else {
        settle_bios_swap(m, false);
    }
    return true;
}

// What "generate" means for the BIOS just accepted: prepare it, else install the toolchain first,
// else prepare the chosen disc, else back to the wizard; outside setup mode nothing is built.
void generate(LauncherModel* m) {
    if (m->job_running) return;
    if (!m->setup_mode) {
        settle_bios_swap(m, false);
        m->bios_confirm_from_setup = 0;
        return;
    }
    m->setup_active = m->bios_confirm_open = m->bios_play_prompt_open = 0;
    if (m->bios_prepare && m->settings.bios_path[0]) {
        launcher_model_begin_bios_prepare(m);
        return;
    }
    if (toolchain_missing(m)) return;
    if (m->media_chosen && m->media_path[0] && disc_prepare_offered(*m)) {
        launcher_model_start_prepare_disc(m, m->media_path);  // which persists the sidecars first
        return;
    }
    settle_bios_swap(m, false);
    open_wizard(m, 1);
    m->bios_confirm_from_setup = 0;
}

// What the poll copies out of a finished record before it lets go of the lock.
struct Finished {
    int32_t kind = 0;
    bool success = false;
    char result[kRecompLauncherJobPathSize] = {};
    char message[kRecompLauncherJobMessageSize] = {};
};

// Under the lock: the job's progress since the last poll, then its result once it is done.
// False while the job runs or when the record is not this model's.
bool take_progress_and_result(LauncherModel* m, Finished* out) {
    std::lock_guard<std::mutex> lock(g_prep_lock);
    LauncherPrepJob& job = g_prep_job;
    if (job.model != m) return false;
    if (job.progress_updated) {
        if (job.progress >= 0.0f) m->job_progress = job.progress;
        if (job.progress_text[0]) launcher_text_set(m->job_status, job.progress_text);
        job.progress_updated = 0;
    }
    if (!job.done) return false;
    out->kind = job.kind;
    out->success = job.success != 0;
    safe_copy(out->result, sizeof out->result, job.result_path);
    safe_copy(out->message, sizeof out->message, job.message);
    job.model = nullptr;
    return true;
}

void apply_toolchain(LauncherModel* m, const Finished& f) {
    m->job_title[0] = '\0';
    if (!f.success) {
        m->job_status[0] = '\0';
        launcher_text_set(m->error_text, text_or(f.message, "Toolchain install failed."));
        return;
    }
    m->toolchain_ready = 1;
    m->toolchain_update_available = m->toolchain_update_skipped = 0;
    m->setup_step = 1;
    m->error_text[0] = '\0';
    launcher_text_set(m->job_status, "Build tools ready \u2014 continue with BIOS and disc.");
}

void apply_bios(LauncherModel* m, const Finished& f) {
    m->job_title[0] = '\0';
    if (!f.success) {
        fail_job(m, f.message, "BIOS prepare failed.");
        return;
    }
    settle_bios_swap(m, true);
    launcher_model_refresh_bios_status(m);
    m->error_text[0] = '\0';
    launcher_text_set(m->job_status, text_or(m->bios_ready_text, "BIOS ready."));
    resume_wizard(m);
}

void apply_build(LauncherModel* m, const Finished& f, const BuildKind& k) {
    if (!f.success || !f.result[0]) {
        fail_job(m, f.message, k.failed);
        return;
    }
    launcher_text_set(m->prepared_path, f.result);
    settle_bios_swap(m, true);
    m->bios_confirm_from_setup = 0;
    lm_persist_setup_sidecars(m);
    m->sources_prepared = 1;
    m->error_text[0] = '\0';
    launcher_text_set(m->job_status, text_or(m->*k.done_text, k.done));
    if (!m->restart_after_build) return;
    launcher_text_set(m->job_status, k.restarting);
    m->launch_result = 3;
}

void apply_disc(LauncherModel* m, const Finished& f) {
    if (!f.success || !f.result[0]) {
        fail_job(m, f.message, "Disc prepare failed.");
        return;
    }
    launcher_model_set_rom(m, f.result);
    m->error_text[0] = '\0';
    if (m->build_after_prepare && m->rebuild) {
        launcher_model_start_rebuild(m);
        return;
    }
    settle_bios_swap(m, true);
    m->bios_confirm_from_setup = 0;
    m->sources_prepared = 1;
    launcher_text_set(m->job_status, text_or(m->disc_ready_text, "Disc ready."));
}

void apply(LauncherModel* m, const Finished& f) {
    if (f.kind == kPrepToolchain) return apply_toolchain(m, f);
    if (f.kind == kPrepBios) return apply_bios(m, f);
    for (const BuildKind& k : kBuildKinds) {
        if (k.kind == f.kind) return apply_build(m, f, k);
    }
    apply_disc(m, f);
}

// The starter of a confirmed movie optimisation.
void start_optimisation(LauncherModel* m, uint8_t LauncherModel::*confirm, const JobStart& s, const char* no_media) {
    m->*confirm = 0;
    if (!m->media_path[0]) {
        launcher_text_set(m->error_text, no_media);
        return;
    }
    start_job(m, s);
}

}  // namespace

extern "C" {

void launcher_model_start_prepare_disc(LauncherModel* m, const char* path) {
    if (!m || m->job_running || !disc_prepare_offered(*m) || !has_text(path)) return;
    char input[kLauncherPathSize];
    launcher_text_set(input, path);
    if (!m->media_path[0] || std::strcmp(m->media_path, input) != 0) launcher_model_set_rom(m, input);
    lm_persist_setup_sidecars(m);
    start_job(m, {kPrepDisc, input, "", text_or(m->prepare_status_text, "Preparing disc image\u2026"), 0, nullptr});
}

void launcher_model_start_rebuild(LauncherModel* m) {
    if (!m || m->job_running || !m->rebuild) return;
    if (!m->media_path[0]) {
        launcher_text_set(m->error_text, "Select a ROM before rebuilding.");
        return;
    }
    start_job(m, {kPrepRebuild, m->media_path, "", text_or(m->build_status_text, "Building game\u2026"), 0, nullptr});
}

void launcher_model_request_pgo_optimize(LauncherModel* m) {
    if (m && !m->job_running && m->pgo_optimize) m->pgo_confirm_open = 1;
}

void launcher_model_pgo_confirm_cancel(LauncherModel* m) {
    if (m) m->pgo_confirm_open = 0;
}

void launcher_model_pgo_confirm_accept(LauncherModel* m) {
    if (!m || m->job_running || !m->pgo_optimize) return;
    const char* status =
        text_or(m->pgo_status_text, "Optimizing FMV (instrument \u2192 train \u2192 rebuild)\u2026");
    start_optimisation(m, &LauncherModel::pgo_confirm_open,
                       {kPrepPgo, m->media_path, "Optimize FMV Playback", status, 0, nullptr}, kSelectDisc);
}

void launcher_model_request_fmv_timing_optimize(LauncherModel* m) {
    if (m && !m->job_running && m->fmv_timing_optimize) m->fmv_timing_confirm_open = 1;
}

void launcher_model_fmv_timing_confirm_cancel(LauncherModel* m) {
    if (m) m->fmv_timing_confirm_open = 0;
}

void launcher_model_fmv_timing_confirm_accept(LauncherModel* m) {
    if (!m || m->job_running || !m->fmv_timing_optimize) return;
    const char* status = text_or(m->fmv_status_text, "Regenerating sources and rebuilding\u2026");
    start_optimisation(m, &LauncherModel::fmv_timing_confirm_open,
                       {kPrepFmvTiming, m->media_path, "Apply FMV Timing Opt", status, 0, nullptr},
                       kSelectDiscTiming);
}

void launcher_model_begin_bios_prepare(LauncherModel* m) {
    if (!m || m->job_running || !m->bios_prepare || !m->settings.bios_path[0]) return;
    start_job(m, {kPrepBios, m->settings.bios_path, launcher_model_bios_prepare_title(m),
                  text_or(m->bios_prepare_status_text, "Compiling your BIOS for this build\u2026"), 0, nullptr});
}

void launcher_model_start_ensure_toolchain(LauncherModel* m) {
    if (!m || m->job_running) return;
    if (!m->toolchain_step) {
        m->toolchain_ready = 1;
        m->setup_step = 1;
        return;
    }
    const bool update = m->toolchain_update_available && !m->toolchain_update_skipped;
    if (!update && (m->toolchain_ready || (m->toolchain_check && m->toolchain_check()))) {
        m->toolchain_ready = 1;
        launcher_text_set(m->job_status, "Using existing portable toolchain.");
        m->setup_step = 1;
        m->error_text[0] = '\0';
        return;
    }
    if (!m->toolchain_install) {
        launcher_text_set(m->error_text, "Toolchain install is not available in this build.");
        return;
    }
    const int32_t mode = m->toolchain_auto_download ? (update ? 2 : 1) : 0;
    if (mode == 0 && !m->toolchain_zip_path[0]) {
        launcher_text_set(m->error_text, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
        return;
    }
    const char* title = update ? "Updating build tools\u2026" : "Installing build tools\u2026";
    start_job(m, {kPrepToolchain, "", title, kToolchainStatus[mode], mode, mode == 0 ? m->toolchain_zip_path : nullptr});
}

void launcher_model_bios_confirm_accept(LauncherModel* m) {
    if (!m || m->job_running) return;
    m->bios_confirm_open = 0;
    launcher_text_set(m->bios_previous_path, m->settings.bios_path);
    launcher_text_set(m->settings.bios_path, m->bios_pending_path);
    m->bios_swap_saved = 1;
    launcher_model_refresh_bios_status(m);
    generate(m);
}

void launcher_model_setup_start_bios_regen(LauncherModel* m) {
    if (!launcher_model_can_start_bios_regen(m)) return;
    if (m->setup_active) m->bios_confirm_from_setup = 1;
    generate(m);
}

void launcher_model_bios_play_generate(LauncherModel* m) {
    if (!m || m->job_running) return;
    m->bios_play_prompt_open = 0;
    generate(m);
}

void launcher_model_poll_prepare_disc(LauncherModel* m) {
    if (!m || !m->job_running) return;
    m->job_spinner += 0.02f;
    if (m->job_spinner > 1.0f) m->job_spinner = 0.0f;
    Finished finished;
    if (!take_progress_and_result(m, &finished)) return;
    m->job_running = 0;
    m->job_progress = -1.0f;
    apply(m, finished);
}

}  // extern "C"

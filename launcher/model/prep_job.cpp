// The one background preparation job: its record, its thread body and the progress callback the
// host's job callbacks report through. The callbacks write into the thread's own buffers, and the
// result reaches the record under the lock in one step, `done` last.
#include <cstring>
#include <system_error>
#include <thread>

#include "launcher/launcher_model_persist.h"

LauncherPrepJob g_prep_job;
std::mutex g_prep_lock;

namespace {

struct JobOutcome {
    char result_path[kRecompLauncherJobPathSize] = {};
    char message[kRecompLauncherJobMessageSize] = {};
    int success = 0;
};

// Runs the callback of the job's kind, or names the missing one in the message.
void run_callback(const LauncherPrepJob& job, const LauncherModel& m, JobOutcome* out) {
    const char* missing = nullptr;
    const int kind = job.kind >= kPrepDisc && job.kind <= kPrepBios ? job.kind : kPrepDisc;
    void* const self = const_cast<LauncherPrepJob*>(&job);
    const char* const path = job.input_path;
    auto with_progress = [&](RecompLauncherCJob cb, const char* none) {
        if (cb) {
            out->success = cb(path, out->result_path, out->message, prep_progress_cb, self) != 0;
        } else {
            missing = none;
        }
    };
    switch (kind) {
    case kPrepDisc:
        if (m.prepare_disc_progress) {
            with_progress(m.prepare_disc_progress, nullptr);
        } else if (m.prepare_disc) {
            out->success = m.prepare_disc(path, out->result_path, out->message) != 0;
        } else {
            missing = "No prepare callback.";
        }
        break;
    case kPrepRebuild: with_progress(m.rebuild, "No rebuild callback."); break;
    case kPrepPgo: with_progress(m.pgo_optimize, "No PGO optimize callback."); break;
    case kPrepFmvTiming: with_progress(m.fmv_timing_optimize, "No FMV timing optimize callback."); break;
    case kPrepToolchain:
        if (m.toolchain_install) {
            const char* zip = job.toolchain_zip_path[0] ? job.toolchain_zip_path : nullptr;
            out->success = m.toolchain_install(job.toolchain_mode, zip, out->message, prep_progress_cb, self) != 0;
        } else {
            missing = "No toolchain ensure callback.";
        }
        break;
    case kPrepBios:
        if (m.bios_prepare) {
            out->success = m.bios_prepare(path, out->message, prep_progress_cb, self) != 0;
        } else {
            missing = "No BIOS prepare callback.";
        }
        break;
    }
    if (missing) safe_copy(out->message, sizeof out->message, missing);
    if (out->success && (kind == kPrepToolchain || kind == kPrepBios)) {
        safe_copy(out->result_path, sizeof out->result_path, "ok");
    }
}

}  // namespace

bool prep_thread_start(LauncherPrepJob* job, std::string* error) {
    try {
        std::thread(prep_thread_main, job).detach();
        return true;
    } catch (const std::system_error& e) {
        if (error) *error = std::string("launcher: cannot start the preparation thread: ") + e.what();
        return false;
    }
}

extern "C" {

int prep_thread_main(LauncherPrepJob* job) {
    if (!job) return 0;
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        job->result_path[0] = '\0';
        job->message[0] = '\0';
        job->success = 0;
    }
    // The input fields and the model's callbacks are fixed while the job runs; only the starter
    // writes them, before the thread exists.
    JobOutcome outcome;
    static const LauncherModel kNoModel{};
    run_callback(*job, job->model ? *job->model : kNoModel, &outcome);
    std::lock_guard<std::mutex> lock(g_prep_lock);
    std::memcpy(job->result_path, outcome.result_path, sizeof job->result_path);
    std::memcpy(job->message, outcome.message, sizeof job->message);
    job->result_path[sizeof job->result_path - 1] = '\0';
    job->message[sizeof job->message - 1] = '\0';
    job->success = outcome.success;
    job->done = 1;
    return 0;
}

void prep_progress_cb(void* job, float fraction, const char* text) {
    auto* j = static_cast<LauncherPrepJob*>(job);
    if (!j) return;
    std::lock_guard<std::mutex> lock(g_prep_lock);
    j->progress = fraction;
    if (text && *text) safe_copy(j->progress_text, sizeof j->progress_text, text);
    j->progress_updated = 1;
}

}  // extern "C"

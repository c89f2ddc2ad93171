/*
 * Commits the mod selection for a game path and remembers what was last prepared. The launch
 * method serves Play and either calls the provider's commit on the spot or arms a job, while
 * prepare_if_changed works ahead of Play when the provider, path or state token has changed.
 * Arming only fills in the job and raises start_requested; start then creates the worker, which
 * runs the commit and sets done last. Exceptions from the stamp, the prepare step and the worker's
 * commit become error text.
 */
#include "launcher/ui/mods/mod_commit.h"

#include <cstdio>
#include <exception>

#include "launcher/launcher_model.h"
#include "launcher/launcher_text.h"

namespace kelvarune::launcher {

LauncherModPreparation* s_launch_commit = nullptr;

namespace {

constexpr const char* kGeneralError = "The mod operation failed.";
constexpr const char* kCommitRaised = "The mod operation raised an exception.";
constexpr const char* kPrepareRaised = "The mod preparation callback raised an exception.";

const char* or_general(const char* text) { return text && *text ? text : kGeneralError; }

const char* or_empty(const char* text) { return text ? text : ""; }

const char* provider_error(const RecompLauncherCModProvider* p) { return p->error ? p->error(p->user) : nullptr; }

bool background_commit(const RecompLauncherCModProvider* p) { return p->flags.mod_preparation_offered != 0; }

// Both callbacks are needed: the stamp shows whether the state changed and prepare acts on it.
bool prepares(const RecompLauncherCModProvider* p) { return p->prepare && p->preparation_stamp; }

}  // namespace

void LauncherModCommitJob::copy_error(const char* text) {
    std::snprintf(commit_error, sizeof commit_error, "%s", or_general(text));
}

void LauncherModCommitJob::run() {
    // An exception that leaves a thread's function ends the process, so everything is caught here.
    // Setting done after the handlers means the loop is released on each of these paths.
    try {
        succeeded = commit && commit(user, path.c_str()) != 0;
        if (!succeeded) copy_error(error ? error(user) : nullptr);
    } catch (const std::exception& e) {
        succeeded = false;
        copy_error(e.what());
    } catch (...) {
        succeeded = false;
        copy_error(kCommitRaised);
    }
    done.store(true, std::memory_order_release);
}

void LauncherModCommitJob::start() {
    start_requested = false;
    try {
        thread = std::thread([this] { run(); });
    } catch (const std::exception& e) {
        copy_error(e.what());
        // With no worker, nobody else would set done. The outcome stays false, as arm left it.
        done.store(true, std::memory_order_release);
    }
}

int LauncherModCommitJob::arm(const RecompLauncherCModProvider* provider, const char* rom_path) {
    try {
        // Copied first because it is the step that can throw: on failure the job's other fields,
        // apart from the error text, are untouched. The job's own copy also outlives the caller's
        // pointer.
        path = or_empty(rom_path);
    } catch (const std::exception& e) {
        copy_error(e.what());
        return kModPrepareFailed;
    }
    user = provider->user;
    commit = provider->commit;
    error = provider->error;
    commit_error[0] = '\0';
    succeeded = false;
    // Relaxed is enough because no worker exists yet, and creating the thread makes these writes
    // visible to it.
    done.store(false, std::memory_order_relaxed);
    // Set before the thread exists, so a second launch in between finds the job running and does
    // not arm it again.
    running = start_requested = true;
    return kModPrepareStarted;
}

void LauncherModPreparation::copy_prepare_error(const char* text) {
    std::snprintf(prepare_error, sizeof prepare_error, "%s", or_general(text));
}

// Provider and path are recorded even when the stamp throws. Together with the failed flag they
// stop prepare_if_changed from trying the same place again every time.
bool LauncherModPreparation::remember(const RecompLauncherCModProvider* p, const char* path) {
    provider = p;
    prepared_path = or_empty(path);
    remembered = true;
    try {
        state_token = p->preparation_stamp(p->user);
        failed = false;
        return true;
    } catch (const std::exception& e) {
        copy_prepare_error(e.what());
    } catch (...) {
        copy_prepare_error(kPrepareRaised);
    }
    state_token = nullptr;
    failed = true;
    return false;
}

// The prepare callback answers 1 when nothing more is needed, 0 when a commit must follow, and
// anything else for an error. An exception also sets failed, which blocks this provider and path
// until launch clears it or another place is prepared.
int LauncherModPreparation::request(const RecompLauncherCModProvider* p, const char* path, bool launch_after) {
    prepare_error[0] = '\0';
    int r = 0;
    try {
        r = p->prepare(p->user, path, path, launch_after ? 1 : 0);
    } catch (const std::exception& e) {
        copy_prepare_error(e.what());
        failed = true;
        return kModPrepareFailed;
    } catch (...) {
        copy_prepare_error(kPrepareRaised);
        failed = true;
        return kModPrepareFailed;
    }
    if (r == 1) return kModPrepareDone;
    if (r != 0) {
        copy_prepare_error(provider_error(p));
        return kModPrepareFailed;
    }
    launch_after_commit = launch_after;
    if (!p->commit || running) return kModPrepareFailed;
    return arm(p, path);
}

int LauncherModPreparation::launch(const RecompLauncherCModProvider* p, bool resuming, const char* path) {
    if (running) return kModPrepareStarted;
    // Play always gets a fresh attempt, even where preparing ahead has failed.
    failed = false;
    prepare_error[0] = '\0';
    if (!p || !p->commit) return kModPrepareDone;
    if (resuming || !background_commit(p)) {
        if (p->commit(p->user, or_empty(path)) != 0) return kModPrepareDone;
        copy_prepare_error(provider_error(p));
        return kModPrepareFailed;
    }
    // The token is stored before prepare runs, so a change made later shows up as a different
    // token at the next check.
    if (prepares(p)) return remember(p, path) ? request(p, path, true) : kModPrepareFailed;
    launch_after_commit = true;
    return arm(p, path);
}

int LauncherModPreparation::prepare_if_changed(const RecompLauncherCModProvider* p, bool resuming,
                                               const char* path) {
    if (running || resuming || !p || !background_commit(p) || !p->commit || !prepares(p) || !path || !*path)
        return kModPrepareNothing;
    const bool same_place = remembered && provider == p && prepared_path == path;
    if (same_place && failed) return kModPrepareNothing;
    // Saved because remember overwrites it. With the same provider and path, token A followed by A
    // means nothing to do, while A followed by B leads to a request. Only the pointers are
    // compared, not what they point to.
    const void* previous = state_token;
    if (!remember(p, path)) return kModPrepareFailed;
    if (same_place && state_token == previous) return kModPrepareNothing;
    return request(p, path, false);
}

void mod_note_error(LauncherModel* model) {
    if (!model) return;
    const RecompLauncherCModProvider* p = model->mod_provider;
    launcher_text_set(model->mods_status, or_general(p ? provider_error(p) : nullptr));
}

bool mod_commit_launch(LauncherModel* model) {
    if (!model || !model->mod_provider || !model->mod_provider->commit) return true;
    const RecompLauncherCModProvider* p = model->mod_provider;
    if (p->commit(p->user, launcher_model_effective_rom_path(model))) return true;
    mod_note_error(model);
    return false;
}

}  // namespace kelvarune::launcher

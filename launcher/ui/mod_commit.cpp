/*
 * Commits the mod selection, either at once through mod_commit_launch or on the worker thread that
 * LauncherModCommitJob::start creates, and turns a reported failure into text. The worker stores
 * its outcome before it sets done, so whoever sees done may read the outcome. The
 * prepare_if_changed here has nothing to do, whatever it is given.
 */
#include "launcher/ui/mod_commit.h"

#include <cstdio>
#include <exception>

#include "launcher/launcher_model.h"
#include "launcher/launcher_text.h"

namespace kelvarune::launcher {

LauncherModPreparation* s_launch_commit = nullptr;

namespace {

constexpr const char* kGeneralError = "The mod operation failed.";

// Null and empty texts both fall back, so a failure never shows as a blank message.
const char* or_general(const char* text) { return text && *text ? text : kGeneralError; }

}  // namespace

void LauncherModCommitJob::copy_error(const char* text) {
    std::snprintf(commit_error, sizeof commit_error, "%s", or_general(text));
}

void LauncherModCommitJob::start() {
    start_requested = false;
    try {
        thread = std::thread([this] {
            succeeded = commit && commit(user, path.c_str()) != 0;
            if (!succeeded && error) copy_error(error(user));
            done.store(true, std::memory_order_release);
        });
    } catch (const std::exception& e) {
        copy_error(e.what());
        // No worker exists on this path, so done is set here; a loop polling it would otherwise
        // wait forever.
        done.store(true, std::memory_order_release);
    }
}

int LauncherModPreparation::prepare_if_changed(const RecompLauncherCModProvider*, bool, const char*) {
    return kModPrepareNothing;
}

void mod_note_error(LauncherModel* model) {
    if (!model) return;
    const RecompLauncherCModProvider* p = model->mod_provider;
    const char* text = p && p->error ? p->error(p->user) : nullptr;
    launcher_text_set(model->mods_status, or_general(text));
}

bool mod_commit_launch(LauncherModel* model) {
    if (!model || !model->mod_provider || !model->mod_provider->commit) return true;
    const RecompLauncherCModProvider* p = model->mod_provider;
    if (p->commit(p->user, launcher_model_effective_rom_path(model))) return true;
    mod_note_error(model);
    return false;
}

}  // namespace kelvarune::launcher

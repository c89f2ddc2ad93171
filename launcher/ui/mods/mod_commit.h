#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include "mods/mod_provider.h"

struct LauncherModel;

// The mod selection's commit before the game starts: synchronously, or as one job on a worker
// thread that the screen loop starts, polls and joins. Only the done flag is shared with the
// worker while it runs.
namespace kelvarune::launcher {

inline constexpr size_t kModErrorSize = 1024;

struct LauncherModCommitJob {
    bool start_requested = false;
    bool running = false;
    std::atomic<bool> done{false};  // written last by the worker (release), read by the loop (acquire)
    bool succeeded = false;
    bool launch_after_commit = false;
    bool close_pending = false;
    char commit_error[kModErrorSize] = {};
    std::thread thread;
    void* user = nullptr;
    int (*commit)(void* user, const char* rom_path) = nullptr;
    const char* (*error)(void* user) = nullptr;
    std::string path;

    // Clears the request and starts the worker; a thread that cannot start counts as a failed commit.
    void start();
    void copy_error(const char* text);
    // Copies what the worker needs from the provider and asks the loop to start it: 2, or 3 when
    // the path cannot be copied.
    int arm(const RecompLauncherCModProvider* provider, const char* rom_path);
    // The worker's whole life: the commit, its outcome, then done.
    void run();
};

// Result codes of the preparation's operations.
enum ModPrepareResult { kModPrepareNothing = 0, kModPrepareDone = 1, kModPrepareStarted = 2, kModPrepareFailed = 3 };

// Decides whether the selection needs committing for a provider and game path, commits at once or
// arms the job, and remembers what it last prepared so that unchanged state is not prepared twice.
struct LauncherModPreparation : LauncherModCommitJob {
    const RecompLauncherCModProvider* provider = nullptr;
    std::string prepared_path;
    const void* state_token = nullptr;
    bool remembered = false;
    bool failed = false;
    char prepare_error[kModErrorSize] = {};

    void copy_prepare_error(const char* text);
    // Ahead of Play, while the user browses; only for providers that commit in the background.
    int prepare_if_changed(const RecompLauncherCModProvider* provider, bool resuming, const char* path);
    // Play's commit: synchronous when resuming or for providers without a background commit.
    int launch(const RecompLauncherCModProvider* provider, bool resuming, const char* path);
    // The provider's prepare step, then the job when it asks for a commit.
    int request(const RecompLauncherCModProvider* provider, const char* path, bool launch_after);

private:
    // Remembers the preparation; false with the failure noted when the state token throws.
    bool remember(const RecompLauncherCModProvider* provider, const char* path);
};

// The screen loop's preparation while it runs, else null.
extern LauncherModPreparation* s_launch_commit;

// The plain commit for the model's effective game path; true without a provider or commit.
bool mod_commit_launch(LauncherModel* model);
// The provider's last error (or a general text) into the model's mods status line.
void mod_note_error(LauncherModel* model);

}  // namespace kelvarune::launcher

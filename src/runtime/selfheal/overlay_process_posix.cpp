#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <thread>

#include "runtime/selfheal/overlay_platform.h"

extern char** environ;

namespace kelvarune {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(5);

std::atomic<bool> g_abandoned{false};

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 1;
}

// Waits for the child; a shutdown that gives up on the compilers kills it. The child leads a
// process group of its own, and the whole group goes: a compiler driver's linker left running
// would go on writing the output after the build was given up.
int wait_for(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return exit_code_of(status);
        if (done < 0 && errno != EINTR) return 1;
        if (g_abandoned.load()) {
            kill(-pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return kProcessStopped;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

bool redirect(posix_spawn_file_actions_t& actions, const std::string& log_path) {
    return posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                                            0644) == 0 &&
           posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0;
}

}  // namespace

int run_process(const std::vector<std::string>& argv, const std::string& log_path) {
    if (argv.empty()) return -1;
    if (g_abandoned.load()) return kProcessStopped;
    // The log exists even when the program cannot be started.
    const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log >= 0) close(log);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own also keeps a terminal's Ctrl-C, meant for the session, off the compiler.
    const bool grouped = posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
                         posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP) == 0;
    pid_t pid = 0;
    const bool started = grouped && redirect(actions, log_path) &&
                         posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started ? wait_for(pid) : -1;
}

void abandon_compilers() { g_abandoned.store(true); }

long current_process_id() { return static_cast<long>(getpid()); }

std::string exe_dir() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return {};
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace kelvarune

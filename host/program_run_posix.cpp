/*
 * Starts a child program and captures a bounded part of what it prints, and checks whether such a
 * program can be found and whether a desktop session is set. The child's output reaches the parent
 * through a pipe, which is read to its end before the exit code is collected. That order matters,
 * because a child blocked on a full pipe would never exit and the wait would hang.
 */
#include "host/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace kelvarune {
namespace {

void drain(int fd, size_t max_output, std::string* out) {
    char chunk[512];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // Bytes already in the string count towards the bound. Once room is 0 the loop still
        // reads, so that the child can finish writing.
        const size_t room = out->size() < max_output ? max_output - out->size() : 0;
        out->append(chunk, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
    }
}

int wait_exit_code(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::optional<int> run_program(const std::vector<std::string>& args, size_t max_output, std::string* out) {
    if (args.empty()) return std::nullopt;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicate on standard output does not inherit close-on-exec, so the child keeps it while
    // both original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end before draining, or read would never report the end of
    // the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    drain(fds[0], max_output, out);
    close(fds[0]);
    return wait_exit_code(pid);
}

bool program_on_path(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    for (const char* entry = path;; ++entry) {
        const char* end = std::strchr(entry, ':');
        const std::string folder(entry, end ? static_cast<size_t>(end - entry) : std::strlen(entry));
        // An empty PATH entry stands for the current directory: "/bin::/usr/bin" is tried as /bin,
        // then ".", then /usr/bin.
        const std::string file = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (access(file.c_str(), X_OK) == 0) return true;
        if (!end) return false;
        entry = end;
    }
}

bool display_present() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace kelvarune

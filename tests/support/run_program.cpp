/*
 * Spawns one program as a child process and hands back its exit code and captured output.
 * run_program prepares the environment and argument vector, redirects the standard streams to
 * files in the work directory, polls until the child ends or its time is up, then reads both files
 * back and deletes them. Because output goes through files and not pipes, a talkative child cannot
 * block on a full pipe while the parent only polls. The file names are fixed, so two calls running
 * at once need different work directories.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace kvtest {

namespace {

constexpr const char* kDroppedNames[] = {"DISPLAY", "WAYLAND_DISPLAY"};
constexpr const char* kDroppedPrefixes[] = {"KELVARUNE_", "RECOMP_"};

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Names that the call sets are dropped too, so the inherited value is gone before
// child_environment appends the new one and the child does not see the name twice.
bool dropped(const std::string& name, const ProgramCall& call) {
    for (const char* n : kDroppedNames) {
        if (name == n) return true;
    }
    for (const char* p : kDroppedPrefixes) {
        if (name.rfind(p, 0) == 0) return true;
    }
    for (const auto& [key, value] : call.env) {
        if (name == key) return true;
    }
    return false;
}

std::vector<std::string> child_environment(const ProgramCall& call) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!dropped(name_of(entry), call)) entries.push_back(entry);
    }
    for (const auto& [key, value] : call.env) entries.push_back(key + "=" + value);
    return entries;
}

// The pointers reach into the strings of `texts`, which must therefore stay alive and unchanged
// until the spawn has returned. The closing null is how posix_spawn finds the end of argv and
// envp.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void sleep_ms(long ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000};
    // An interrupted nanosleep writes the remaining time back into `ts`, so the next round sleeps
    // only the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Waits for the child, killing it once the time is up.
void wait_for(pid_t pid, const ProgramCall& call, ProgramRun& run) {
    const long limit_ms = static_cast<long>(call.timeout_seconds) * 1000;
    for (long waited = 0;; waited += 5) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // A child ended by a signal has no exit status, so exit_code keeps its initial value.
            if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
            return;
        }
        if (done < 0 && errno != EINTR) return;
        // After the kill the loop goes on until waitpid reaps the child; the flag prevents a
        // second kill.
        if (waited >= limit_ms && !run.timed_out) {
            run.timed_out = true;
            kill(pid, SIGKILL);
        }
        sleep_ms(5);
    }
}

}  // namespace

ProgramRun run_program(const ProgramCall& call) {
    ProgramRun run;
    const std::string out_path = call.work_dir + "/.stdout";
    const std::string err_path = call.work_dir + "/.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in order: the opens come before the directory change, so a relative
    // work_dir names the same output files here as in the later reads.
    posix_spawn_file_actions_addchdir_np(&actions, call.work_dir.c_str());
    std::vector<std::string> args = call.args;
    std::vector<std::string> env = child_environment(call);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, call.program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        run.err = "posix_spawn failed: " + std::to_string(rc);
        return run;
    }
    wait_for(pid, call, run);
    run.out = slurp(out_path);
    run.err = slurp(err_path);
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    return run;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // "a\n\nb\n" gives "a", "" and "b": empty lines are kept, but the final break adds none.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace kvtest

/*
 * Starts a child process, lets the caller watch and signal it while it runs, and collects its
 * result at the end. The RunningProgram constructor spawns the child with its output redirected to
 * files; out_so_far and wait_for_line reread those files, and finish waits, reads them a last time
 * and deletes them. The state they share is pid_: positive from a successful spawn until finish
 * has reaped the child, otherwise -1. run_program is the same path without the watching.
 */
#include "support/session/run_program.h"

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

bool sets(const ProgramCall& call, const std::string& name) {
    for (const auto& [key, value] : call.env) {
        if (key == name) return true;
    }
    return false;
}

// Inherited entries that the call overrides are dropped as well, so the value appended later is
// the only one of that name.
bool dropped(const std::string& name, const ProgramCall& call) {
    for (const char* n : kDroppedNames) {
        if (name == n) return true;
    }
    for (const char* p : kDroppedPrefixes) {
        if (name.rfind(p, 0) == 0) return true;
    }
    return sets(call, name);
}

constexpr char kDiagnosticsDir[] = "KELVARUNE_DIAGNOSTICS_DIR";

// A windowed run records itself; its segments go to the child's folder, not beside the program.
std::vector<std::string> child_environment(const ProgramCall& call) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!dropped(name_of(entry), call)) entries.push_back(entry);
    }
    // An inherited value never reaches this point, since its prefix is dropped above; the folder
    // comes either from the call or from this default.
    if (!sets(call, kDiagnosticsDir)) entries.push_back(std::string(kDiagnosticsDir) + "=" + call.work_dir + "/replays");
    for (const auto& [key, value] : call.env) entries.push_back(key + "=" + value);
    return entries;
}

// The result points into `texts`, so those strings must outlive the spawn and not be modified
// meanwhile. The final null marks the end of the array for posix_spawn.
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
    // `ts` receives the time left when a signal interrupts the sleep, so the loop does not start
    // over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// True once the child has exited; it stays to be waited for.
bool ended(pid_t pid) {
    // With WNOHANG a running child leaves si_pid at the zero set here. WNOWAIT keeps an ended
    // child reapable, so finish can still fetch its exit code. A failing waitid counts as ended,
    // which stops the polling.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// Waits for the child, killing it once the time is up.
void wait_for(pid_t pid, const ProgramCall& call, ProgramRun& run) {
    const long limit_ms = static_cast<long>(call.timeout_seconds) * 1000;
    for (long waited = 0;; waited += 5) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
            return;
        }
        if (done < 0 && errno != EINTR) return;
        // The kill happens once; later rounds only wait for waitpid to reap the child, so no
        // zombie is left.
        if (waited >= limit_ms && !run.timed_out) {
            run.timed_out = true;
            kill(pid, SIGKILL);
        }
        sleep_ms(5);
    }
}

}  // namespace

// A failed spawn does not throw: pid_ stays -1, started() is false and the message waits in
// spawn_error_ for finish to return it.
RunningProgram::RunningProgram(const ProgramCall& call)
    : call_(call), out_path_(call.work_dir + "/.stdout"), err_path_(call.work_dir + "/.stderr") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // This comes after the opens because actions run in order; a relative work_dir would otherwise
    // be resolved twice for the output files.
    posix_spawn_file_actions_addchdir_np(&actions, call.work_dir.c_str());
    std::vector<std::string> args = call.args;
    std::vector<std::string> env = child_environment(call);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, call.program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        spawn_error_ = "posix_spawn failed: " + std::to_string(rc);
        return;
    }
    pid_ = pid;
}

RunningProgram::~RunningProgram() {
    // The guard matters beyond a failed spawn: kill with -1 would signal every process this one
    // may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    // Reaping after the kill keeps a zombie from staying behind; the wait is retried when a signal
    // interrupts it.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string RunningProgram::out_so_far() const { return slurp(out_path_); }

std::string RunningProgram::wait_for_line(const std::string& prefix, int timeout_ms) const {
    // Each poll reads the whole file again, so a line printed before the call is found too.
    // Without a live pid_ the result is "" at once.
    for (int waited = 0; pid_ > 0 && waited < timeout_ms; waited += 5) {
        for (const std::string& line : lines_of(out_so_far())) {
            if (line.rfind(prefix, 0) == 0) return line;
        }
        if (ended(pid_)) break;
        sleep_ms(5);
    }
    return {};
}

void RunningProgram::signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
}

// The call's timeout counts from here, not from the spawn, so time spent in wait_for_line is not
// deducted.
ProgramRun RunningProgram::finish() {
    ProgramRun run;
    if (pid_ <= 0) {
        run.err = spawn_error_;
        return run;
    }
    wait_for(pid_, call_, run);
    // Once reaped, the process number may be reused; clearing it keeps the destructor and signal
    // from hitting a stranger.
    pid_ = -1;
    run.out = slurp(out_path_);
    run.err = slurp(err_path_);
    unlink(out_path_.c_str());
    unlink(err_path_.c_str());
    return run;
}

ProgramRun run_program(const ProgramCall& call) { return RunningProgram(call).finish(); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A text ending in a line break gives no extra empty line, while empty lines inside it are
    // kept.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace kvtest

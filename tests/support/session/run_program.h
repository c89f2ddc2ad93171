#pragma once
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

// One run of a program as a child process, from an argument vector (no shell). The child starts
// in `work_dir` with standard input from /dev/null; its output goes to files in `work_dir`.
struct ProgramCall {
    std::string program;            // the file to execute
    std::vector<std::string> args;  // argv, element 0 included
    std::string work_dir;
    // Added to (or replacing in) the child's environment.
    std::vector<std::pair<std::string, std::string>> env;
    int timeout_seconds = 60;
};

struct ProgramRun {
    int exit_code = -1;  // -1 when it did not exit by itself
    bool timed_out = false;
    std::string out;
    std::string err;
};

// The child inherits this process's environment without DISPLAY and WAYLAND_DISPLAY (so no dialog
// can open) and without any KELVARUNE_ or RECOMP_ switch (so the caller's shell cannot change the
// result); `env` is applied after that.
ProgramRun run_program(const ProgramCall& call);

// A child started by start_program, for tests that talk to it while it runs.
class RunningProgram {
public:
    explicit RunningProgram(const ProgramCall& call);
    ~RunningProgram();  // kills a child that is still running
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return pid_ > 0; }
    int pid() const { return pid_; }
    // What the child wrote to standard output so far.
    std::string out_so_far() const;
    // Waits until standard output holds a line starting with `prefix` and returns it ("" when
    // the child ended or the time ran out first).
    std::string wait_for_line(const std::string& prefix, int timeout_ms = 30000) const;
    void signal(int number) const;
    // Waits for the end (killing the child once the call's time is up) and collects its output.
    ProgramRun finish();

private:
    ProgramCall call_;
    int pid_ = -1;
    std::string out_path_, err_path_;
    std::string spawn_error_;
};

// The lines of a text, each without its line break.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace kvtest

#include "host/dialogs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

extern char** environ;

namespace kelvarune {
namespace {

using Args = std::vector<std::string>;

struct Filter {
    std::string label;
    std::string patterns;  // blank-separated globs
};

// A path longer than this cannot name a file here; the rest of such output is drained unread.
constexpr size_t kMaxOutput = 4096 + 2;

bool env_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool display_present() { return env_set("DISPLAY") || env_set("WAYLAND_DISPLAY"); }

// "*.*" means every file to the Windows dialog; a glob needs "*" for names without a dot.
std::string globs_of(const std::string& list) {
    std::string globs;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        const std::string one = list.substr(start, end - start);
        if (!one.empty()) globs += (globs.empty() ? "" : " ") + (one == "*.*" ? std::string("*") : one);
        start = end + 1;
    }
    return globs;
}

std::vector<Filter> parse_filter(const std::string& list) {
    std::vector<Filter> filters;
    size_t pos = 0;
    while (pos < list.size()) {
        const std::string label = list.c_str() + pos;
        if (label.empty()) break;
        pos += label.size() + 1;
        const std::string patterns = pos < list.size() ? list.c_str() + pos : "";
        if (patterns.empty()) break;
        pos += patterns.size() + 1;
        filters.push_back({label, globs_of(patterns)});
    }
    return filters;
}

void drain(int fd, std::string* out) {
    char chunk[512];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        const size_t room = out->size() < kMaxOutput ? kMaxOutput - out->size() : 0;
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

// Starts args[0] from PATH with the argument vector as it is (no shell ever parses it) and
// collects its standard output. Nothing when the program could not be started.
std::optional<int> run_program(const Args& args, std::string* out) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    drain(fds[0], out);
    close(fds[0]);
    return wait_exit_code(pid);
}

Args zenity_open(const std::vector<Filter>& filters, const char* title) {
    Args args{"zenity", "--file-selection"};
    if (title) args.push_back(std::string("--title=") + title);
    for (const Filter& f : filters) args.push_back("--file-filter=" + f.label + " | " + f.patterns);
    return args;
}

Args zenity_message(const std::string& text, const std::string& caption, MessageIcon icon) {
    return {"zenity", icon == MessageIcon::warning ? "--warning" : "--error", "--no-markup", "--title=" + caption,
            "--text=" + text};
}

Args kdialog_open(const std::vector<Filter>& filters, const char* title) {
    std::string filter;
    for (const Filter& f : filters) filter += (filter.empty() ? "" : "\n") + f.patterns + "|" + f.label;
    Args args{"kdialog"};
    if (title) args.push_back(std::string("--title=") + title);
    args.insert(args.end(), {"--getopenfilename", ".", filter});
    return args;
}

Args kdialog_message(const std::string& text, const std::string& caption, MessageIcon icon) {
    return {"kdialog", "--title=" + caption, icon == MessageIcon::warning ? "--sorry" : "--error", text};
}

struct DialogProgram {
    const char* name;
    Args (*open)(const std::vector<Filter>&, const char*);
    Args (*message)(const std::string&, const std::string&, MessageIcon);
};

// Tried in order; the first that starts answers, whatever it answers.
constexpr DialogProgram kPrograms[] = {
    {"zenity", zenity_open, zenity_message},
    {"kdialog", kdialog_open, kdialog_message},
};

// Whether `name` would be found on PATH and may be run, as posix_spawnp looks for it.
bool on_path(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    for (const char* entry = path;; ++entry) {
        const char* end = std::strchr(entry, ':');
        const std::string folder(entry, end ? static_cast<size_t>(end - entry) : std::strlen(entry));
        const std::string file = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (access(file.c_str(), X_OK) == 0) return true;
        if (!end) return false;
        entry = end;
    }
}

}  // namespace

bool file_dialog_available() {
    if (!display_present()) return false;
    for (const DialogProgram& program : kPrograms) {
        if (on_path(program.name)) return true;
    }
    return false;
}

bool open_file_dialog(const std::string& filter, const char* title, std::string* chosen) {
    if (!display_present()) return false;
    const std::vector<Filter> filters = parse_filter(filter);
    for (const DialogProgram& program : kPrograms) {
        std::string out;
        const std::optional<int> code = run_program(program.open(filters, title), &out);
        if (!code) continue;
        if (*code != 0 || out.size() >= kMaxOutput) return false;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        *chosen = out;
        return !out.empty();
    }
    return false;
}

void message_box(const std::string& text, const std::string& caption, MessageIcon icon) {
    if (display_present()) {
        for (const DialogProgram& program : kPrograms) {
            std::string out;
            if (run_program(program.message(text, caption, icon), &out)) return;
        }
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

}  // namespace kelvarune

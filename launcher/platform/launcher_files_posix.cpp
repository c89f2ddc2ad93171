/*
 * Shows file dialogs and warnings by running a desktop helper program and reading what it prints.
 * The helper is looked up afresh for each request, and its table entry supplies the functions that
 * turn a request into that program's arguments. Exit code and output are then reduced to an
 * outcome: no helper or a failed start is unavailable, and a failing exit, empty output or output
 * at the limit is cancelled.
 */
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "host/program_run.h"
#include "launcher/platform/launcher_files.h"

namespace kelvarune::launcher {
namespace {

using Args = std::vector<std::string>;

// Longer output cannot be a path here; what is past it is drained unread.
constexpr size_t kMaxOutput = 4096 + 2;

Args zenity_pick(const PickRequest& r) {
    Args args{"zenity", "--file-selection", std::string("--title=") + r.title};
    if (r.mode == PickMode::folder) args.push_back("--directory");
    if (r.mode == PickMode::save_file) args.insert(args.end(), {"--save", "--confirm-overwrite"});
    std::string globs;
    for (int i = 0; i < r.count; ++i) globs += (globs.empty() ? "" : " ") + std::string(r.patterns[i]);
    if (!globs.empty()) {
        const std::string label = r.description && *r.description ? r.description : globs;
        // zenity wants the label first: "Discs" with "*.cue" and "*.bin" gives
        // "--file-filter=Discs | *.cue *.bin". Without a description the patterns serve as the
        // label.
        args.push_back("--file-filter=" + label + " | " + globs);
    }
    return args;
}

Args kdialog_pick(const PickRequest& r) {
    std::string globs;
    for (int i = 0; i < r.count; ++i) globs += (globs.empty() ? "" : " ") + std::string(r.patterns[i]);
    // kdialog wants the reverse order, patterns and then label: "*.cue *.bin|Discs".
    if (!globs.empty() && r.description && *r.description) globs += "|" + std::string(r.description);
    const char* verb = r.mode == PickMode::folder      ? "--getexistingdirectory"
                       : r.mode == PickMode::save_file ? "--getsavefilename"
                                                       : "--getopenfilename";
    Args args{"kdialog", "--title", r.title, verb, "."};
    // The filter is positional and must follow the start directory "."; the folder dialog gets
    // none.
    if (r.mode != PickMode::folder && !globs.empty()) args.push_back(globs);
    return args;
}

Args zenity_warning(const char* title, const char* text) {
    // Markup is off so that characters such as '<' and '&' in the text appear as written.
    return {"zenity", "--warning", "--no-markup", "--ok-label=ok", std::string("--title=") + title,
            std::string("--text=") + text};
}

Args kdialog_warning(const char* title, const char* text) { return {"kdialog", "--title", title, "--sorry", text}; }

struct Picker {
    const char* program;
    Args (*pick)(const PickRequest&);
    Args (*warning)(const char* title, const char* text);
};

// The first one found on PATH serves.
constexpr Picker kPickers[] = {
    {"zenity", zenity_pick, zenity_warning},
    {"kdialog", kdialog_pick, kdialog_warning},
};

const Picker* find_picker() {
    // Without a display neither program could open a window, so an installed one does not count.
    if (!display_present()) return nullptr;
    for (const Picker& picker : kPickers) {
        if (program_on_path(picker.program)) return &picker;
    }
    return nullptr;
}

}  // namespace

bool native_picker_available() { return find_picker() != nullptr; }

PickOutcome native_pick(const PickRequest& request, std::string* chosen) {
    const Picker* picker = find_picker();
    if (!picker) return PickOutcome::unavailable;
    std::string out;
    const std::optional<int> code = run_program(picker->pick(request), kMaxOutput, &out);
    if (!code) return PickOutcome::unavailable;
    // Output that reaches the limit may have been cut, and a cut path could name another file. A
    // path of 4096 characters with its line break makes 4097 and still passes.
    if (*code != 0 || out.size() >= kMaxOutput) return PickOutcome::cancelled;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (out.empty()) return PickOutcome::cancelled;
    *chosen = out;
    return PickOutcome::chosen;
}

void native_warning(const char* title, const char* text) {
    const Picker* picker = find_picker();
    std::string out;
    // Any exit code counts as shown; only a program that could not be run leads to standard error.
    if (picker && run_program(picker->warning(title, text), kMaxOutput, &out)) return;
    std::fprintf(stderr, "[launcher] %s: %s\n", title, text);
}

}  // namespace kelvarune::launcher

/*
 * Shows native dialogs by running a desktop helper program and reading what it prints. A filter
 * list is parsed into label and glob pairs, which the helper's builder turns into an argument
 * list; run_program then starts it and collects the output. kPrograms pairs each program name with
 * its two builders, so supporting another helper means adding a row there. Nothing is started
 * without a display, and a helper that cannot be started passes the request to the next row.
 */
#include "host/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "host/program_run.h"

namespace kelvarune {
namespace {

using Args = std::vector<std::string>;

// One entry of the dialog's file type list, kept neutral because the two helpers order and
// separate its parts differently.
struct Filter {
    std::string label;
    std::string patterns;  // blank-separated globs
};

// A path longer than this cannot name a file here; the rest of such output is drained unread.
constexpr size_t kMaxOutput = 4096 + 2;

// "*.*" means every file to the Windows dialog; a glob needs "*" for names without a dot.
std::string globs_of(const std::string& list) {
    std::string globs;
    size_t start = 0;
    // An empty last part is still visited but adds nothing: "*.bin;*.zip;" becomes "*.bin *.zip".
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
        // c_str() + pos reads up to the next NUL, so each step skips the text plus its terminator.
        // "Disc\0*.iso\0\0" yields one filter with pos going 0, 5, 11, where the closing NUL reads
        // as an empty label.
        const std::string label = list.c_str() + pos;
        if (label.empty()) break;
        pos += label.size() + 1;
        const std::string patterns = pos < list.size() ? list.c_str() + pos : "";
        // A label without patterns ends the list and is dropped.
        if (patterns.empty()) break;
        pos += patterns.size() + 1;
        filters.push_back({label, globs_of(patterns)});
    }
    return filters;
}

Args zenity_open(const std::vector<Filter>& filters, const char* title) {
    Args args{"zenity", "--file-selection"};
    if (title) args.push_back(std::string("--title=") + title);
    // zenity takes one option per filter, the label first: "Disc | *.iso".
    for (const Filter& f : filters) args.push_back("--file-filter=" + f.label + " | " + f.patterns);
    return args;
}

Args zenity_message(const std::string& text, const std::string& caption, MessageIcon icon) {
    // Without --no-markup, zenity would parse the text as markup, and a '<' or '&' in it would
    // break the message.
    return {"zenity", icon == MessageIcon::warning ? "--warning" : "--error", "--no-markup", "--title=" + caption,
            "--text=" + text};
}

Args kdialog_open(const std::vector<Filter>& filters, const char* title) {
    std::string filter;
    // kdialog takes all filters in one argument, one per line with the globs first: "*.iso|Disc".
    for (const Filter& f : filters) filter += (filter.empty() ? "" : "\n") + f.patterns + "|" + f.label;
    Args args{"kdialog"};
    if (title) args.push_back(std::string("--title=") + title);
    // The "." is the start folder, which must be given because the filter is the positional
    // argument after it.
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

}  // namespace

bool file_dialog_available() {
    if (!display_present()) return false;
    for (const DialogProgram& program : kPrograms) {
        if (program_on_path(program.name)) return true;
    }
    return false;
}

bool open_file_dialog(const std::string& filter, const char* title, std::string* chosen) {
    if (!display_present()) return false;
    const std::vector<Filter> filters = parse_filter(filter);
    for (const DialogProgram& program : kPrograms) {
        std::string out;
        const std::optional<int> code = run_program(program.open(filters, title), kMaxOutput, &out);
        // No exit code means the program did not run, so the next one is tried; a cancelled dialog
        // does have a code and must not open a second dialog.
        if (!code) continue;
        // Output that fills the limit may have been cut short, so it is refused rather than
        // returned as a wrong path.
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
            // Any exit code ends the search, since closing a message box in whatever way is no
            // reason to show it again.
            if (run_program(program.message(text, caption, icon), kMaxOutput, &out)) return;
        }
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

}  // namespace kelvarune

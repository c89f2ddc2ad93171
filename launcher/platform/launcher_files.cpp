/*
 * Puts the launcher's C picker functions on top of the platform's native dialog. Each entry point
 * fills a request with a mode, a title and perhaps patterns, and hands it to one shared routine
 * that runs the dialog, checks the answer and copies the path out. The try_ functions pass on that
 * routine's three-way result, and their plain counterparts reduce it to 1 or 0. A missing native
 * picker also comes back as 0, so callers who must tell it from a cancel ask for availability
 * separately.
 */
#include "launcher/platform/launcher_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace kelvarune::launcher {
namespace {

constexpr char kRefused[] =
    "That file type is not allowed for this picker.\n"
    "Please choose a file matching the filter (for PlayStation discs, select the .cue sheet).";

// Looks for the dot only after the last slash or backslash, so a dotted folder lends nothing:
// "games.old/disc" gives "", while "games.old/disc.CUE" gives ".CUE".
const char* extension_of(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    const char* dot = std::strrchr(name, '.');
    return dot ? dot : "";
}

bool pattern_matches(const char* pattern, const char* extension) {
    if (std::strcmp(pattern, "*") == 0 || std::strcmp(pattern, "*.*") == 0) return true;
    // Skipping the star compares ".cue" with ".CUE", ignoring case. Since the extension starts at
    // the last dot, a pattern such as "*.tar.gz" matches no file.
    return pattern[0] == '*' && pattern[1] == '.' && pattern[2] != '\0' && strcasecmp(pattern + 1, extension) == 0;
}

// Guarantees a non-null title, which the dialog argument builders and the warning box rely on.
const char* or_default(const char* title, const char* fallback) { return title && *title ? title : fallback; }

// A path that does not fit is refused whole: a cut one could name some other file.
int pick(const PickRequest& request, char* buffer, size_t size, bool check_patterns) {
    if (!buffer || size == 0) return -1;
    buffer[0] = '\0';
    std::string chosen;
    // The path needs room for its terminator: 10 characters fit a buffer of 11 but not one of 10.
    if (native_pick(request, &chosen) != PickOutcome::chosen || chosen.size() >= size) return 0;
    // A dialog's filter may let the user reach other files, so the answer is tested again here.
    // The buffer is still empty at this point and stays so on refusal.
    if (check_patterns && !pick_pattern_allowed(chosen.c_str(), request.patterns, request.count)) {
        native_warning(request.title, kRefused);
        return 0;
    }
    std::snprintf(buffer, size, "%s", chosen.c_str());
    return 1;
}

PickRequest with_patterns(PickMode mode, const char* title, const char* const* patterns, int count,
                          const char* description) {
    // Brings a null list or a non-positive count to the same "no patterns" form, so code that
    // loops up to `count` never meets a null list.
    if (count <= 0 || !patterns) return {mode, title, nullptr, 0, description};
    return {mode, title, patterns, count, description};
}

}  // namespace

bool pick_pattern_allowed(const char* path, const char* const* patterns, int count) {
    if (count <= 0 || !patterns) return true;
    const char* extension = extension_of(path);
    for (int i = 0; i < count; ++i) {
        if (patterns[i] && *patterns[i] && pattern_matches(patterns[i], extension)) return true;
    }
    return false;
}

bool picker_selftest_wanted(const char* value) {
    // The comparison is exact, so "False" or "00" still asks for the test.
    return value && *value && std::strcmp(value, "0") != 0 && std::strcmp(value, "false") != 0;
}

}  // namespace kelvarune::launcher

using kelvarune::launcher::PickMode;
using kelvarune::launcher::with_patterns;

extern "C" int launcher_pick_rom(char* buffer, size_t size) {
    // Comparing with 1 folds the bad-buffer answer -1 into 0, which a caller testing for non-zero
    // would otherwise take as success.
    return kelvarune::launcher::pick({PickMode::open_file, "Select game file", nullptr, 0, nullptr}, buffer, size,
                                     false) == 1;
}

extern "C" int launcher_try_pick_folder(const char* title, char* buffer, size_t size) {
    const char* shown = kelvarune::launcher::or_default(title, "Select folder");
    return kelvarune::launcher::pick({PickMode::folder, shown, nullptr, 0, nullptr}, buffer, size, false);
}

extern "C" int launcher_pick_folder(const char* title, char* buffer, size_t size) {
    return launcher_try_pick_folder(title, buffer, size) == 1;
}

extern "C" int launcher_try_pick_file(const char* title, const char* const* patterns, int count,
                                      const char* description, char* buffer, size_t size) {
    const char* shown = kelvarune::launcher::or_default(title, "Select file");
    return kelvarune::launcher::pick(with_patterns(PickMode::open_file, shown, patterns, count, description), buffer,
                                     size, true);
}

extern "C" int launcher_pick_file(const char* title, const char* const* patterns, int count, const char* description,
                                  char* buffer, size_t size) {
    return launcher_try_pick_file(title, patterns, count, description, buffer, size) == 1;
}

extern "C" int launcher_try_pick_save_file(const char* title, const char* const* patterns, int count,
                                           const char* description, char* buffer, size_t size) {
    const char* shown = kelvarune::launcher::or_default(title, "Save file");
    // Patterns only shape the dialog here and are not checked afterwards, so a new file may be
    // saved under any extension.
    return kelvarune::launcher::pick(with_patterns(PickMode::save_file, shown, patterns, count, description), buffer,
                                     size, false);
}

extern "C" int launcher_pick_save_file(const char* title, const char* const* patterns, int count,
                                       const char* description, char* buffer, size_t size) {
    return launcher_try_pick_save_file(title, patterns, count, description, buffer, size) == 1;
}

extern "C" int launcher_native_file_picker_available(void) {
    return kelvarune::launcher::native_picker_available() ? 1 : 0;
}

extern "C" bool launcher_file_picker_selftest(void) {
    // Without the variable it returns before any dialog or output, so it can be called on an
    // ordinary start.
    if (!kelvarune::launcher::picker_selftest_wanted(std::getenv("RECOMP_UI_PICKER_SELFTEST"))) return false;
    const int available = launcher_native_file_picker_available();
    std::printf("[picker-selftest] native_available=%d\n", available);
    char path[4096];
    const int result = launcher_pick_rom(path, sizeof path);
    std::printf("[picker-selftest] result=%d path=[%s]\n", result, result ? path : "");
    std::printf("[picker-selftest] builtin_fallback=%s\n", available ? "no" : "yes");
    std::fflush(stdout);
    return true;
}

#pragma once
#include <stddef.h>

#include <string>

// The launcher's native open-file, select-folder and save-file pickers. They start a desktop
// picker found on PATH; where none is there they report "not available" and the launcher's
// built-in browser takes over. The try_ forms answer 1 chosen, 0 cancelled or refused and -1 for
// a bad buffer (null or of size 0); the others 1 or 0. The buffer is emptied first, and a path
// that does not fit it is refused.
extern "C" {

int launcher_pick_rom(char* buffer, size_t size);
int launcher_pick_folder(const char* title, char* buffer, size_t size);
int launcher_try_pick_folder(const char* title, char* buffer, size_t size);
int launcher_pick_file(const char* title, const char* const* patterns, int count, const char* description,
                       char* buffer, size_t size);
int launcher_try_pick_file(const char* title, const char* const* patterns, int count, const char* description,
                           char* buffer, size_t size);
int launcher_pick_save_file(const char* title, const char* const* patterns, int count, const char* description,
                            char* buffer, size_t size);
int launcher_try_pick_save_file(const char* title, const char* const* patterns, int count,
                                const char* description, char* buffer, size_t size);
int launcher_native_file_picker_available(void);
// Runs when RECOMP_UI_PICKER_SELFTEST asks: one "Select game file" dialog, its outcome on
// standard output; true when it ran.
bool launcher_file_picker_selftest(void);

}

namespace kelvarune::launcher {

// Whether a chosen path suits the patterns: "*" and "*.*" take anything, "*.ext" a file whose
// extension is ext in any case; other patterns never match.
bool pick_pattern_allowed(const char* path, const char* const* patterns, int count);

// RECOMP_UI_PICKER_SELFTEST's value asks for the self-test unless unset, empty, "0" or "false".
bool picker_selftest_wanted(const char* value);

enum class PickMode { open_file, folder, save_file };

struct PickRequest {
    PickMode mode;
    const char* title;
    const char* const* patterns;  // with `count` > 0
    int count;
    const char* description;
};

enum class PickOutcome { unavailable, cancelled, chosen };

// The platform's picker; `chosen` holds the path when the outcome says so.
bool native_picker_available();
PickOutcome native_pick(const PickRequest& request, std::string* chosen);
// A warning box with an "ok" button; standard error where no picker program is there.
void native_warning(const char* title, const char* text);

}  // namespace kelvarune::launcher

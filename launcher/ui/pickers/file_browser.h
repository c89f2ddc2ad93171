#pragma once
// The launcher's own file and folder browser, for desktops without a picker program or where
// one failed. One request at a time, held in `g_picker` until the user accepts or cancels.
#include <filesystem>
#include <string>
#include <vector>

#include "host/menu/launcher_theme.h"
#include "launcher/ui/pickers/pick_requests.h"

struct LauncherModel;

namespace kelvarune::launcher::ui {

struct BuiltinPickerState {
    bool open = false;
    bool embedded = false;
    bool focus_name = false;  // the name field takes keyboard focus on the next frame
    PickMode mode = PickMode::open_file;
    char title[96] = "Select file";
    char current_folder[1024] = "";
    char selection[1024] = "";  // the chosen file's full path, or the name to save as
    char message[256] = "";     // one warning line
    bool overwrite_armed = false;  // the save target exists: the next accept replaces it
    std::vector<std::string> patterns;
    std::string filter_label;
    PickDone done;
};

extern BuiltinPickerState g_picker;

// One listed entry, built afresh every frame.
struct PickerEntry {
    std::filesystem::path path;
    bool is_dir = false;
};

// Replaces any open request (its completion is dropped uncalled) and opens this one at the first
// start that exists: the request's, the model's media file, the AppImage's folder, HOME, the
// working directory.
void open_builtin_picker(const LauncherModel* model, PickRequest request);

// One frame of the browser; an accept or a cancel finishes the request, closing the current popup
// first when `in_modal`.
void draw_builtin_rom_picker_contents(LauncherModel* model, const LauncherTheme& theme, bool in_modal);

// The screen loop's modal for requests that are not embedded: opens while one is, 720 wide.
void draw_builtin_picker_modal(LauncherModel* model, const LauncherTheme& theme);

// Closes the request, then calls its completion with `path` (null for cancel); the completion
// may open a new pick.
void builtin_picker_finish(const char* path);

// Whether the file name passes the open request's patterns: letter case ignored, only a leading
// "*" is a wildcard, "", "*" and "*.*" pass anything.
bool builtin_picker_matches(const std::filesystem::path& path);

}  // namespace kelvarune::launcher::ui

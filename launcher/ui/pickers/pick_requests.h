#pragma once
// How every screen asks the user for a file, a name to save as or a folder: one request, tried
// in the desktop's own picker first and in the built-in browser when there is none or it fails.
// The answer comes only through the request's completion.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LauncherModel;

namespace kelvarune::launcher::ui {

enum class PickMode : int32_t { open_file = 0, save_as = 1, folder = 2 };

// The chosen path, valid only during the call, or null when the user cancelled.
using PickDone = std::function<void(const char* path)>;

// One value per pick, moved from its builder into ui_pick and on into the browser.
struct PickRequest {
    PickMode mode = PickMode::open_file;
    std::string title;                  // empty: the mode's default
    std::vector<std::string> patterns;  // empty: any file
    std::string filter_label;
    std::string start_path;  // where the built-in browser opens; desktop pickers ignore it
    bool embedded = false;   // drawn inside the caller's window, not in the screen loop's modal
    PickDone done;           // may be empty
};

constexpr size_t kPickBufSize = 512;
// Where a desktop picker writes its answer (so at most 511 bytes of it).
extern char g_pick_buf[kPickBufSize];
// Set by the first desktop picker call that failed; stays set for the run.
extern bool g_native_picker_failed;

// A desktop pick completes before this returns; a built-in one on a later frame.
void ui_pick(LauncherModel* model, PickRequest request);
void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns, const char* label,
                  PickDone done);
void ui_pick_folder(LauncherModel* model, const char* title, PickDone done);

// The common form of every game-media request, with no completion: the non-null patterns among
// the first `count`, and the current media file (or RECOMP_DISC_HINT's) as the start.
PickRequest rom_pick_request(const LauncherModel* model, const char* title, const char* const* patterns,
                             int32_t count, const char* label, bool embedded);
// The chosen file becomes the game media.
void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns, int32_t count,
                        const char* label, bool embedded);
// The chosen file becomes disc `slot`'s image.
void request_disc_slot_picker(LauncherModel* model, int32_t slot, const char* title, const char* const* patterns,
                              int32_t count, const char* label, bool embedded);
// The chosen file is checked and kept as the BIOS.
void request_bios_picker(LauncherModel* model, const char* title, bool embedded);
// The BIOS picker's title for the model's system.
const char* bios_picker_title(const LauncherModel* model);

}  // namespace kelvarune::launcher::ui

#pragma once
#include <stdint.h>

#include <string>

#include "launcher/platform/launcher_platform.h"

struct LauncherModel;

// The UI script driver: LNG_SCRIPT holds up to 64 ';'-separated commands that the launcher's frame
// loop runs one per frame, as synthetic SDL events the screens see like user input, plus waits,
// window sizes and PNG screenshots of the GL framebuffer. Main thread only.
extern "C" {

void launcher_debug_init(void);
bool launcher_debug_active(void);
// True when the script asked to end (its "quit", or past its last command).
bool launcher_debug_step(LauncherPlatform* platform, LauncherModel* model);
// The same before the screens, without a model: commands that need one wait for the next step.
bool launcher_debug_step_pending(LauncherPlatform* platform);
// The current framebuffer's bottom-left width x height pixels as an RGB PNG, rows top first.
bool launcher_capture_png(const char* path, int width, int height);

}

namespace kelvarune::launcher {

inline constexpr int kScriptBytes = 2048;
inline constexpr int kScriptCommands = 64;

enum class ScriptVerb { view, player, capbtn, caphk, size, click, key, text, wait, shot, quit, unknown };

struct ScriptCommand {
    ScriptVerb verb = ScriptVerb::unknown;
    bool needs_model = false;
    bool valid = true;  // false: a malformed argument; the command then does nothing
    std::string text;   // view name, key name, typed text (at most 255 characters), shot path
    int number = 0;     // view number (-1 unknown), player 0..7, capture index, frames to wait
    int x = 0;          // click position or window size
    int y = 0;
};

// Splits `script` in place at ';'; leading spaces of each piece are dropped, empty pieces and
// those past `capacity` are not kept. Returns the number of pieces.
int split_script(char* script, const char** commands, int capacity);

ScriptCommand parse_script_command(const char* command);

// GL's bottom-up RGBA rows become top-down RGB rows, in place.
void pack_capture_rows(uint8_t* pixels, int width, int height);

}  // namespace kelvarune::launcher

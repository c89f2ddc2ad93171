#pragma once
// The shader row of the display card: the GLSL presets found under assets/shaders, the test that
// maps a stored shader path back to one of them, and the row that picks, browses or clears it.
#include <string>
#include <vector>

#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

struct ShaderPresetEntry {
    std::string label;  // shown in the list
    std::string path;   // full path, '/' separators
};

// Rebuilt by every scan, sorted by label.
extern std::vector<ShaderPresetEntry> g_shader_presets;

// Rescans the preset folder; the folder is resolved on the first scan of the run.
void refresh_shader_presets();
// True when `preset_path` and `stored` (null or empty matches nothing) name the same file, with
// `stored` read as written or as a data-file name beside the program.
bool shader_path_matches(const std::string& preset_path, const char* stored);
// The label "crt/crt-royale.glslp" gets: "Crt Crt Royale".
std::string shader_preset_label(const std::string& relative_path);
// What the model stores for a chosen preset: relative to the preset folder's parent for the
// SUPER NINTENDO system, else to the working directory; the full path when no relative form exists.
std::string shader_stored_form(const LauncherModel* model, const std::string& preset_path);
// Draws nothing unless the model offers shaders.
void draw_shader_row(LauncherModel* model, const LauncherTheme& theme);

}  // namespace kelvarune::launcher

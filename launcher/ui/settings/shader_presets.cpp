/*
 * Draws the shader row and keeps the preset list behind it. Each frame that shows the row rescans
 * the preset folder into the shared g_shader_presets before the combo reads it, so files added
 * while the launcher runs appear without a restart. A pick goes through shader_stored_form to
 * become the path the model stores. shader_path_matches works the other way and asks the file
 * system whether a stored path and a preset are one file. Browse stores the picked path as it
 * comes, so the combo needs a "Custom" entry for paths that match no preset.
 */
#include "launcher/ui/settings/shader_presets.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_settings.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/pickers/folder_links.h"
#include "launcher/ui/pickers/pick_requests.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_assets.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace fs = std::filesystem;

namespace kelvarune::launcher {

// References and label pointers taken from this list last only until the next
// refresh_shader_presets, which empties it.
std::vector<ShaderPresetEntry> g_shader_presets;

namespace {

constexpr const char* kPresetFolder = "assets/shaders";
constexpr float kBrowseWidth = 78, kFolderWidth = 72, kClearWidth = 64, kButtonHeight = 30;
constexpr float kMinComboWidth = 120;

// Resolved once and kept for the run, so the scan and shader_stored_form measure relative paths
// from the same root.
const fs::path& preset_root() {
    static const fs::path root = fs::path(asset(kPresetFolder));
    return root;
}

bool is_shader_file(const fs::path& p) {
    // Only the last extension counts and its case does not: "Scanline.GLSLP" is accepted,
    // "scanline.glsl.bak" is not.
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".glsl" || ext == ".glslp";
}

// Hidden and private entries: any component starting with '.' or '_'.
bool is_hidden(const fs::path& relative) {
    // Tests folders as well as the file name, so "crt/_parts/blur.glsl" is left out because of
    // "_parts". The path must be relative to the preset root, or a dot folder above the root would
    // hide every preset.
    for (const fs::path& part : relative) {
        const std::string s = part.string();
        if (!s.empty() && (s[0] == '.' || s[0] == '_')) return true;
    }
    return false;
}

// Compares the files themselves, not the spelling, so relative and absolute paths or links to one
// file match. A path that does not exist gives an error or false, and both mean no match.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

void select_preset(LauncherModel* m, const ShaderPresetEntry& preset) {
    launcher_model_set_shader_path(m, shader_stored_form(m, preset.path).c_str());
}

// The combo's text: the first matching preset, else "Custom" for a stored path, else "None".
const char* current_label(const char* stored) {
    for (const ShaderPresetEntry& p : g_shader_presets) {
        if (shader_path_matches(p.path, stored)) return p.label.c_str();
    }
    return launcher_i18n_text(*stored ? "Custom" : "None");
}

void preset_combo(LauncherModel* m, const LauncherTheme& t) {
    const char* stored = m->settings.shader_path;
    // Room for the three buttons and the gap before each. With a gap of 8 that is 78 + 72 + 64 +
    // 24 = 238, so 500 available leaves the combo 262, while 300 would leave 62 and the minimum of
    // 120 applies.
    const float buttons = kBrowseWidth + kFolderWidth + kClearWidth + 3 * t.space_sm;
    ImGui::SetNextItemWidth(ImMax(kMinComboWidth, ImGui::GetContentRegionAvail().x - buttons));
    // current_label may return a pointer into g_shader_presets, so BeginCombo has to use it before
    // the rescan below empties the list.
    const bool open = ImGui::BeginCombo("##shader_preset", current_label(stored));
    record_last_item("##shader_preset");
    // EndCombo belongs only to a combo that opened, hence the early return. The closed combo shows
    // the full stored path as its tooltip.
    if (!open) {
        if (*stored) item_tooltip(stored);
        return;
    }
    refresh_shader_presets();
    if (ImGui::Selectable(launcher_i18n_text("None"), !*stored)) launcher_model_clear_shader_path(m);
    record_last_item("None");
    // Records whether any preset stands for the stored path; if none does, the "Custom" entry is
    // added after the loop.
    bool matched = false;
    for (size_t i = 0; i < g_shader_presets.size(); ++i) {
        const ShaderPresetEntry& p = g_shader_presets[i];
        const bool selected = shader_path_matches(p.path, stored);
        matched |= selected;
        // Two files can share a label, such as "crt-a.glsl" and "crt_a.glsl", which both read "Crt
        // A". The index keeps their ImGui IDs apart.
        ImGui::PushID(static_cast<int>(i));
        const bool chosen = ImGui::Selectable(p.label.c_str(), selected);
        ImGui::PopID();
        record_last_item(p.label.c_str());
        item_tooltip(p.path.c_str());
        // The list may be rescanned by the choice's own effects; copy before storing.
        if (chosen) {
            const ShaderPresetEntry picked = p;
            select_preset(m, picked);
            break;
        }
    }
    // Shown selected but disabled: it reports that the stored path lies outside the list and
    // cannot itself be picked.
    if (*stored && !matched) {
        ImGui::BeginDisabled();
        ImGui::Selectable(launcher_i18n_text("Custom"), true);
        ImGui::EndDisabled();
        record_last_item("Custom");
    }
    ImGui::EndCombo();
}

void open_preset_folder() {
    std::error_code ec;
    // Creates the folder on first use, and one that already exists is no error. A failure here is
    // not reported on its own; the open call below reports what it could not open.
    fs::create_directories(asset(kPresetFolder), ec);
    std::string error;
    if (!open_folder_link(asset(kPresetFolder).c_str(), &error))
        std::fprintf(stderr, "[lks] shader folder: %s\n", error.c_str());
}

}  // namespace

std::string shader_preset_label(const std::string& relative_path) {
    // Only the last extension is dropped, and generic_string gives '/' on every platform so the
    // loop needs to know one separator.
    std::string label = fs::path(relative_path).replace_extension().generic_string();
    bool word_start = true;
    for (char& c : label) {
        if (c == '-' || c == '/' || c == '_') c = ' ';
        if (c == ' ') {
            word_start = true;
        } else if (word_start) {
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values, which bytes above 127 can be. A digit also ends the word start, so
            // "ntsc/2phase-lut.glsl" becomes "Ntsc 2phase Lut".
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            word_start = false;
        }
    }
    return label;
}

void refresh_shader_presets() {
    g_shader_presets.clear();
    const fs::path& root = preset_root();
    std::error_code ec;
    // A missing or unreadable folder leaves the list empty rather than keeping the previous scan.
    if (!fs::exists(fs::status(root, ec)) || ec) return;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    // Uses the error_code form of increment so that a folder that cannot be read ends the walk
    // instead of throwing. Presets found up to then are kept and sorted.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Has its own error code: one entry whose type cannot be read is skipped and must not end
        // the walk through ec.
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec) || type_ec || !is_shader_file(it->path())) continue;
        const fs::path relative = it->path().lexically_relative(root);
        if (relative.empty() || is_hidden(relative)) continue;
        g_shader_presets.push_back({shader_preset_label(relative.generic_string()), it->path().generic_string()});
    }
    // Compares labels byte by byte, so "CRT" sorts before "Crt". Equal labels keep the order in
    // which the walk found them.
    std::stable_sort(g_shader_presets.begin(), g_shader_presets.end(),
                     [](const ShaderPresetEntry& a, const ShaderPresetEntry& b) { return a.label < b.label; });
}

bool shader_path_matches(const std::string& preset_path, const char* stored) {
    if (!stored || !*stored) return false;
    return same_file(preset_path, stored) || same_file(preset_path, asset(stored));
}

std::string shader_stored_form(const LauncherModel* m, const std::string& preset_path) {
    const bool snes = m && m->system_label && std::strcmp(m->system_label, "SUPER NINTENDO") == 0;
    std::error_code ec;
    // Only current_path can set ec; the other branch leaves it clear.
    const fs::path base = snes ? preset_root() : fs::current_path(ec);
    if (ec) return preset_path;
    const fs::path relative = fs::path(preset_path).lexically_relative(base);
    // lexically_relative is empty when the two paths have no common form, for example an absolute
    // and a relative one or two different drives.
    if (relative.empty()) return preset_path;
    // For a preset "crt/a.glsl" under the root, the first form gives "assets/shaders/crt/a.glsl".
    // The second gives the same text when the working directory is the one holding assets, and
    // otherwise a path that may climb with "..".
    return (snes ? fs::path(kPresetFolder) / relative : relative).generic_string();
}

void draw_shader_row(LauncherModel* m, const LauncherTheme& t) {
    if (!m || !m->shader_offered) return;
    row_label("Shader", t);
    refresh_shader_presets();
    preset_combo(m, t);
    ImGui::SameLine(0, t.space_sm);
    if (ui_button(launcher_i18n_text("Browse"), ImVec2(kBrowseWidth, kButtonHeight))) {
        ui::ui_pick_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)",
                         [m](const char* path) {
                             // A null path leaves the stored shader as it was.
                             if (path) launcher_model_set_shader_path(m, path);
                         });
    }
    ImGui::SameLine(0, t.space_sm);
    if (ui_button(launcher_i18n_text("Folder"), ImVec2(kFolderWidth, kButtonHeight))) open_preset_folder();
    item_tooltip("Open assets/shaders to add presets.");
    ImGui::SameLine(0, t.space_sm);
    ImGui::BeginDisabled(!*m->settings.shader_path);
    if (ui_button(launcher_i18n_text("Clear"), ImVec2(kClearWidth, kButtonHeight))) launcher_model_clear_shader_path(m);
    ImGui::EndDisabled();
}

}  // namespace kelvarune::launcher

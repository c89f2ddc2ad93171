/*
 * Lets the user choose a file, a folder or a save target in an ImGui browser in place of a desktop
 * dialog. One pick exists at a time, in g_picker: open_builtin_picker resets and fills it, the
 * draw functions read and edit it each frame, and builtin_picker_finish clears it and hands the
 * path, or null on cancel, to the stored completion. The contents appear in this code's own modal
 * or, for an embedded pick, wherever the caller draws them. The folder is listed again on every
 * frame, so changes on disk show up without a refresh.
 */
#include "launcher/ui/pickers/file_browser.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "launcher/launcher_model.h"
#include "launcher/launcher_text.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher::ui {

BuiltinPickerState g_picker;

namespace {

namespace fs = std::filesystem;

constexpr char kModalId[] = "##builtin_picker_modal";
constexpr float kModalWidth = 720;
constexpr float kFolderFieldWidth = 500;
constexpr float kListHeight = 300;
constexpr float kGap = 6;
const ImVec2 kNavButton(82, 30);
const ImVec2 kAcceptButton(180, 34);
const ImVec2 kCancelButton(110, 34);


// The error_code overload does not throw for a file system error, so an unreadable path simply
// counts as no folder. Links are followed.
bool is_dir(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Expects both texts in lower case. Only a leading star is special: "*.srm" has a tail of 4, so
// the last 4 characters of "game.srm" are compared with ".srm". A pattern without a leading star
// must equal the whole name.
bool pattern_passes(const std::string& pattern, const std::string& name) {
    if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
    if (pattern[0] != '*') return pattern == name;
    const size_t tail = pattern.size() - 1;
    return name.size() >= tail && name.compare(name.size() - tail, tail, pattern, 1, tail) == 0;
}

fs::path working_dir() {
    std::error_code ec;
    return fs::current_path(ec);
}

// The first usable place wins: the requested path, the current ROM, the AppImage's folder, HOME,
// then the working directory. The result may be a file, which open_builtin_picker splits into
// folder and selection.
fs::path first_start(const LauncherModel* model, const std::string& requested) {
    if (is_file(requested) || is_dir(requested)) return requested;
    if (model && is_file(launcher_model_rom_path(model))) return launcher_model_rom_path(model);
    if (const char* appimage = std::getenv("RECOMP_APPIMAGE_PATH")) {
        const fs::path parent = fs::path(appimage).parent_path();
        if (is_dir(parent)) return parent;
    }
    // Returned without a test, because open_builtin_picker falls back to the working directory
    // when the start is not a folder.
    if (const char* home = std::getenv("HOME")) return home;
    return working_dir();
}

void clear(char* text) { text[0] = '\0'; }

// The selection holds a full path from the former folder, or a typed name, and is dropped together
// with the message about it.
void enter_folder(const fs::path& folder) {
    launcher_text_set(g_picker.current_folder, folder.string().c_str());
    clear(g_picker.selection);
    clear(g_picker.message);
}

bool entry_is_listed(const fs::directory_entry& entry, PickerEntry* out) {
    std::error_code ec;
    // The type of the entry itself is asked for first, so only links and entries of unclear type
    // need the second lookup, which follows the link.
    fs::file_type type = entry.symlink_status(ec).type();
    if (ec || type == fs::file_type::symlink || type == fs::file_type::unknown || type == fs::file_type::none) {
        type = fs::status(entry.path(), ec).type();
        if (ec) return false;
    }
    out->path = entry.path();
    out->is_dir = type == fs::file_type::directory;
    // The patterns apply to files only. Folders are listed in every mode, or the user could not
    // walk down to a match.
    if (g_picker.mode == PickMode::folder) return out->is_dir;
    return out->is_dir || builtin_picker_matches(out->path);
}

bool entry_before(const PickerEntry& a, const PickerEntry& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    const std::string an = a.path.filename().string();
    const std::string bn = b.path.filename().string();
    const std::string al = lower(an);
    const std::string bl = lower(bn);
    // Names that differ only in case fall back to the exact text, so "A.srm" and "a.srm" keep the
    // same order on every frame's new listing.
    return al != bl ? al < bl : an < bn;
}

// The entries of `folder` as the browser lists them: links taken for what they point to
// (unreadable ones left out), folders only in folder mode, files by the patterns, folders first.
// False when the folder cannot be opened, but not for lack of permission: that lists as empty.
bool list_picker_folder(const fs::path& folder, std::vector<PickerEntry>* entries) {
    entries->clear();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return ec == std::errc::permission_denied;
    // A listing that fails part way keeps what it found.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        PickerEntry entry;
        if (entry_is_listed(*it, &entry)) entries->push_back(std::move(entry));
    }
    std::sort(entries->begin(), entries->end(), entry_before);
    return true;
}

// The path to finish with under the mode's accept rule; null after a refusal, with its message.
bool accepted_path(std::string* path) {
    if (g_picker.mode == PickMode::folder) {
        // The comma form stores the path and then returns true. The refusals further down use it
        // to set the message and return false.
        if (is_dir(g_picker.current_folder)) return *path = g_picker.current_folder, true;
        launcher_text_set(g_picker.message, "Open an existing folder first.");
        return false;
    }
    if (g_picker.mode == PickMode::open_file) {
        // The name field can be edited by hand, so existence and patterns are tested here even
        // though the list shows only matching files.
        if (is_file(g_picker.selection) && builtin_picker_matches(g_picker.selection))
            return *path = g_picker.selection, true;
        if (g_picker.filter_label.empty()) {
            launcher_text_set(g_picker.message, "Select an existing file of the right type.");
        } else {
            std::snprintf(g_picker.message, sizeof g_picker.message, "Select an existing file matching: %s",
                          g_picker.filter_label.c_str());
        }
        return false;
    }
    const fs::path name = g_picker.selection;
    // The file name part is empty for an empty field and also for a text that ends in a separator,
    // such as "saves/".
    if (name.filename().empty()) return launcher_text_set(g_picker.message, "Type a file name to save as."), false;
    // A name without a root of its own is taken in the listed folder.
    const fs::path target = fs::path(g_picker.current_folder) / name;
    // Joining with an absolute name drops the listed folder. With /a listed, "x/b.sav" needs /a/x
    // to exist and "/c/b.sav" needs /c. No folder is created here.
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(g_picker.current_folder);
    if (!is_dir(parent)) return launcher_text_set(g_picker.message, "That folder does not exist."), false;
    std::error_code ec;
    // The first press on an existing target only arms the overwrite and changes the button's
    // label. The next press gets past this test.
    if (fs::exists(target, ec) && !g_picker.overwrite_armed) {
        g_picker.overwrite_armed = true;
        launcher_text_set(g_picker.message, "That file already exists. Press Overwrite to replace it.");
        return false;
    }
    *path = target.string();
    return true;
}

// The popup closes before the completion runs, so a completion may open the next pick.
void finish_from(bool in_modal, const char* path) {
    if (in_modal) ImGui::CloseCurrentPopup();
    builtin_picker_finish(path);
}

const char* accept_label() {
    switch (g_picker.mode) {
    case PickMode::folder:
        return "Use this folder";
    case PickMode::save_as:
        return g_picker.overwrite_armed ? "Overwrite" : "Save here";
    case PickMode::open_file:
        break;
    }
    return "Use selected file";
}

void draw_heading(const LauncherTheme& theme) {
    // The title comes from the request, so it is passed as an argument and a percent sign in it is
    // printed as it is.
    ImGui::TextColored(theme_colour(theme.accent), "%s", g_picker.title);
    ImGui::TextColored(theme_colour(theme.text_dim), "Built-in browser (no desktop file-picker service required)");
    if (!g_picker.filter_label.empty())
        ImGui::TextColored(theme_colour(theme.text_dim), "Showing: %s", g_picker.filter_label.c_str());
    ImGui::Dummy(ImVec2(0, kGap));
}

void draw_folder_row() {
    ImGui::TextUnformatted(launcher_i18n_text("Folder"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kFolderFieldWidth);
    // The field edits current_folder directly, so the list below follows the typing. Enter only
    // decides which message is shown.
    if (ImGui::InputText("##builtin_picker_directory", g_picker.current_folder, sizeof g_picker.current_folder,
                         ImGuiInputTextFlags_EnterReturnsTrue)) {
        if (is_dir(g_picker.current_folder)) clear(g_picker.message);
        else launcher_text_set(g_picker.message, "That folder does not exist or cannot be opened.");
    }
    record_last_item("##builtin_picker_directory");
    if (ui_button("Up", kNavButton)) {
        // A relative folder of one part, such as "saves", has an empty parent, and the button then
        // does nothing.
        const fs::path parent = fs::path(g_picker.current_folder).parent_path();
        if (!parent.empty()) enter_folder(parent);
    }
    ImGui::SameLine();
    if (ui_button("Home", kNavButton)) {
        if (const char* home = std::getenv("HOME")) enter_folder(home);
    }
}

void draw_entries() {
    std::vector<PickerEntry> entries;
    // The listing runs every frame, so it sets its message only when there is none. Otherwise it
    // would replace a refusal the user has not read yet.
    if (!list_picker_folder(g_picker.current_folder, &entries) && !g_picker.message[0])
        launcher_text_set(g_picker.message, "Unable to open this folder.");
    ImGui::BeginChild("##builtin_picker_entries", ImVec2(0, kListHeight), true);
    for (const PickerEntry& entry : entries) {
        const std::string full = entry.path.string();
        const std::string text = (entry.is_dir ? "[Folder] " : "") + entry.path.filename().string();
        const bool selected = !entry.is_dir && full == g_picker.selection;
        // ImGui shows only the text before "##" but makes the id from the whole label, so the full
        // path keeps each entry's id its own.
        const bool clicked = ImGui::Selectable((text + "##" + full).c_str(), selected);
        record_last_item(text.c_str());
        if (!clicked) continue;
        if (entry.is_dir) {
            enter_folder(entry.path);
            break;  // the list is of the folder just left
        }
        launcher_text_set(g_picker.selection, full.c_str());
        clear(g_picker.message);
    }
    ImGui::EndChild();
}

void draw_name_row() {
    if (g_picker.mode == PickMode::folder) return;
    ImGui::TextUnformatted(g_picker.mode == PickMode::save_as ? "Save as" : "File");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    // The focus call applies to the next widget, so it has to come just before the input. Clearing
    // the flag keeps the field from taking the focus back on every frame.
    if (g_picker.focus_name) {
        ImGui::SetKeyboardFocusHere();
        g_picker.focus_name = false;
    }
    // The consent to overwrite was given for the former name, so an edit of the field withdraws
    // it.
    if (ImGui::InputText("##builtin_picker_selected", g_picker.selection, sizeof g_picker.selection))
        g_picker.overwrite_armed = false;
    record_last_item("##builtin_picker_selected");
}

}  // namespace

void open_builtin_picker(const LauncherModel* model, PickRequest request) {
    // Starting from a fresh state keeps the selection, message and armed overwrite of an earlier
    // pick out of this one.
    g_picker = BuiltinPickerState{};
    g_picker.open = true;
    g_picker.mode = request.mode;
    g_picker.embedded = request.embedded;
    g_picker.patterns = std::move(request.patterns);
    g_picker.filter_label = std::move(request.filter_label);
    g_picker.done = std::move(request.done);
    const char* fallback = request.mode == PickMode::folder    ? "Select folder"
                           : request.mode == PickMode::save_as ? "Save file"
                                                               : "Select file";
    launcher_text_set(g_picker.title, request.title.empty() ? fallback : request.title.c_str());
    fs::path start = first_start(model, request.start_path);
    if (is_file(start)) {
        std::error_code ec;
        // Made absolute so that a bare file name also has a parent. With /home/x as working
        // directory, "saves/a.srm" opens /home/x/saves with the file selected, while folder mode
        // keeps only the folder.
        const fs::path full = fs::absolute(start, ec);
        if (request.mode != PickMode::folder) launcher_text_set(g_picker.selection, full.string().c_str());
        start = full.parent_path();
    }
    if (!is_dir(start)) start = working_dir();
    launcher_text_set(g_picker.current_folder, start.string().c_str());
    g_picker.focus_name = true;
}

void draw_builtin_rom_picker_contents(LauncherModel* /*model*/, const LauncherTheme& theme, bool in_modal) {
    if (!g_picker.open) return;
    draw_heading(theme);
    draw_folder_row();
    draw_entries();
    draw_name_row();
    if (g_picker.message[0]) ImGui::TextColored(theme_colour(theme.warn), "%s", g_picker.message);
    ImGui::Dummy(ImVec2(0, kGap));
    std::string chosen;
    // accepted_path sets messages and arms the overwrite, so it must stay behind the button test
    // and run only on a press. Finishing resets g_picker, so nothing more is drawn from it in this
    // frame.
    if (ui_button(accept_label(), kAcceptButton) && accepted_path(&chosen)) return finish_from(in_modal, chosen.c_str());
    ImGui::SameLine();
    if (ui_button(launcher_i18n_text("Cancel"), kCancelButton)) finish_from(in_modal, nullptr);
}

void draw_builtin_picker_modal(LauncherModel* model, const LauncherTheme& theme) {
    // An embedded pick is drawn by its own caller, and opening the modal as well would show it
    // twice.
    if (!g_picker.open || g_picker.embedded) return;
    // The popup is opened from the state, so open_builtin_picker needs no ImGui call of its own
    // and the modal appears on the next draw.
    if (!ImGui::IsPopupOpen(kModalId)) ImGui::OpenPopup(kModalId);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(kModalWidth, 0));
    if (!ImGui::BeginPopupModal(kModalId, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove))
        return;
    draw_builtin_rom_picker_contents(model, theme, true);
    ImGui::EndPopup();
}

void builtin_picker_finish(const char* path) {
    // The completion is taken out and the state reset before it is called. A completion that opens
    // another pick would otherwise have its new state wiped on return.
    PickDone done = std::move(g_picker.done);
    const bool chosen = path != nullptr;
    const std::string kept = chosen ? path : "";  // `path` may point into the state reset below
    g_picker = BuiltinPickerState{};
    if (done) done(chosen ? kept.c_str() : nullptr);
}

// Compares the last part of the path only, with name and patterns both in lower case, so "*.SRM"
// accepts "game.srm". Without patterns every file passes.
bool builtin_picker_matches(const fs::path& path) {
    if (g_picker.patterns.empty()) return true;
    const std::string name = lower(path.filename().string());
    return std::any_of(g_picker.patterns.begin(), g_picker.patterns.end(),
                       [&](const std::string& p) { return pattern_passes(lower(p), name); });
}

}  // namespace kelvarune::launcher::ui

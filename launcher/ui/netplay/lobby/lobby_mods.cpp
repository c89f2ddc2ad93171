/*
 * Draws the lobby's two mod dialogs: the mod list, and the prompt for files that enabled mods need
 * from the player. In the mod list the host switches features through the mod provider, while a
 * guest reads the host's plan from the service and downloads what is missing. Both dialogs step
 * aside while the file picker is open and come back after it, so their open flags must outlive the
 * hidden frames. Messages from downloads go through m->mods_status, which the mod list shows under
 * either view.
 */
#include "launcher/ui/netplay/lobby/lobby_mods.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_text.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/platform/launcher_mod_visibility.h"
#include "launcher/ui/mods/mod_commit.h"
#include "launcher/ui/mods/mod_options.h"
#include "launcher/ui/mods/mod_resources.h"
#include "launcher/ui/netplay/lobby/lobby_snapshot.h"
#include "launcher/ui/netplay/netplay_common.h"
#include "launcher/ui/pickers/file_browser.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

using Service = RecompLauncherCNetplayCallbacks;
using Provider = RecompLauncherCModProvider;

// The key of the missing files seen by the last files_dialog pass, and whether its dialog is
// wanted. They persist between frames so that the prompt opens for a newly missing file and not
// again after "Later".
std::string s_lobby_files_seen;
uint8_t s_lobby_files_open = 0;

constexpr float kWrap = 520;
const ImVec2 kHostList(520, 300), kPlanList(520, 260);
const ImVec2 kButton(120, 0), kDownloadAll(200, 0), kCancel(100, 0), kProgress(320, 0);
constexpr float kOptionIndent = 24, kHostRunsWrap = 460;
constexpr float kDimmedArrow = 0.45f;

bool is_host(const Service* s) { return s->is_host && s->is_host(s->user); }

// Patterns with a single %s may leave out `b`, as printf ignores surplus arguments. The result is
// cut at 511 bytes.
std::string format(const char* pattern, const char* a, const char* b = "") {
    char out[512];
    std::snprintf(out, sizeof out, pattern, a, b);
    return out;
}

// --- Host view ---

void toggle_feature(LauncherModel* m, const Service* s, const RecompLauncherCModFeature& f, bool on) {
    const Provider* p = m->mod_provider;
    if (!p->feature_enable) return;
    // When the provider refuses, the lobby is not told. The tick is drawn from the provider's own
    // state again on the next frame, so it does not keep the rejected choice.
    if (!p->feature_enable(p->user, f.package_id, f.id, on)) return mod_note_error(m);
    if (s->mods_changed) s->mods_changed(s->user);
    // Files are asked for after the change has been announced, and only when switching on.
    if (on) prompt_missing_mod_resources(m, f.package_id, f.id, 0);
}

void feature_options(LauncherModel* m, const RecompLauncherCModFeature& f) {
    const Provider* p = m->mod_provider;
    // `f` was read before the checkbox was handled, so the options of a feature just switched on
    // appear on the next frame.
    if (!f.enabled || f.option_count <= 0 || !p->feature_option_get) return;
    ImGui::Indent(kOptionIndent);
    for (int i = 0; i < f.option_count; ++i) {
        RecompLauncherCModOption option{};
        if (p->feature_option_get(p->user, f.package_id, f.id, i, &option)) draw_mod_feature_option(m, f, option);
    }
    ImGui::Unindent(kOptionIndent);
}

void feature_row(LauncherModel* m, const LauncherTheme& t, const Service* s, const RecompLauncherCModFeature& f) {
    // Both ids are pushed because two packages may use the same feature id, and the "##en"
    // checkboxes would then clash.
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    bool on = f.enabled != 0;
    const bool toggled = ImGui::Checkbox("##en", &on);
    record_last_item((std::string("enable ") + f.id).c_str());
    if (toggled) toggle_feature(m, s, f, on);
    if (f.needs_attention) {
        ImGui::SameLine();
        coloured_text("!", t.warn);
        item_tooltip(f.status, true);
    }
    ImGui::SameLine();
    coloured_text(f.name, t.text);
    // A version alone is enough to show the brackets, with the package id standing in for an empty
    // name: "(some_id 1.2)".
    if (f.package_name[0] || f.package_version[0]) {
        ImGui::SameLine();
        const std::string package =
            format("(%s %s)", f.package_name[0] ? f.package_name : f.package_id, f.package_version);
        coloured_text(package.c_str(), t.text_dim);
    }
    feature_options(m, f);
    ImGui::Separator();
    ImGui::PopID();
    ImGui::PopID();
}

void host_view(LauncherModel* m, const LauncherTheme& t, const Service* s) {
    const Provider* p = m->mod_provider;
    np_label(t.text_dim, "Everyone in this lobby runs the mods you pick here.");
    ImGui::Spacing();
    ImGui::BeginChild("##lobby_mod_list", kHostList, true);
    int shown = 0;
    // Both callbacks are needed; without either the loop does not run and the empty-list text is
    // shown.
    const int n = p->feature_count && p->feature_get ? p->feature_count(p->user) : 0;
    for (int i = 0; i < n; ++i) {
        RecompLauncherCModFeature f{};
        // `shown` counts rows drawn, not features found, so a list whose features are all hidden
        // still gets its explanation.
        if (!p->feature_get(p->user, i, &f) || !launcher_mod_feature_listed(p, &f)) continue;
        feature_row(m, t, s, f);
        ++shown;
    }
    if (shown == 0) {
        np_label(t.text_dim, launcher_mod_listed_feature_count(p) ? "No mods enabled \xE2\x80\x94 vanilla match."
                                                                    : "No mod features installed.");
    }
    ImGui::EndChild();
}

// --- Guest view ---

struct Plan {
    // Entries in the host's plan, including installed ones that the list leaves out.
    int count;
    // Packages this player lacks; above 0 it brings up the warning and the download controls.
    int missing;
    // Percentage of the running download, 0 to 99; other values mean there is nothing to show, and
    // -1 stands in when the service cannot tell.
    int progress;
    // Whether this build can fetch mods from the host.
    bool downloadable;
};

// Reads the plan once per frame, so the list and the notes below it agree. A service without
// mod_download_supported counts as able to download; if it has no download callback either,
// pressing the button gives an error message.
Plan plan_facts(const Service* s) {
    Plan plan{};
    plan.count = s->mod_plan_count ? s->mod_plan_count(s->user) : 0;
    plan.missing = s->mod_plan_missing ? s->mod_plan_missing(s->user) : 0;
    plan.progress = s->mod_download_progress ? s->mod_download_progress(s->user) : -1;
    plan.downloadable = !s->mod_download_supported || s->mod_download_supported(s->user);
    return plan;
}

// One note at most follows the version: a failed download hides the reason, and a reason hides
// "not installed". A package at "1.2" that is missing without a reason reads as the version, a
// dash and "not installed". The built-in mark is added in any case.
std::string entry_state(const ModPlanEntry& e, int state) {
    std::string text = e.version;
    if (state == -2)
        text += "  \xE2\x80\x94 download failed";
    else if (e.reason[0])
        text += std::string("  \xE2\x80\x94 ") + e.reason;
    else if (!e.installed)
        text += "  \xE2\x80\x94 not installed";
    if (e.builtin) text += "  [built-in]";
    return text;
}

// A download icon made of a shaft, a head and a tray, all sized from u, a sixth of the box's
// width. In a box of 18, u is 3: the head starts at the centre and its tip is 4.2 lower, while the
// tray runs 3 above the bottom edge with sides 3 high.
void draw_arrow(const ImRect& box, ImU32 colour) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 c = box.GetCenter();
    const float u = box.GetWidth() / 6;
    draw->AddLine(ImVec2(c.x, box.Min.y + u), ImVec2(c.x, c.y + u), colour, 1.5f);
    draw->AddTriangleFilled(ImVec2(c.x - u, c.y), ImVec2(c.x + u, c.y), ImVec2(c.x, c.y + u * 1.4f), colour);
    const float tray = box.Max.y - u;
    draw->AddLine(ImVec2(box.Min.x + u, tray - u), ImVec2(box.Min.x + u, tray), colour, 1.5f);
    draw->AddLine(ImVec2(box.Min.x + u, tray), ImVec2(box.Max.x - u, tray), colour, 1.5f);
    draw->AddLine(ImVec2(box.Max.x - u, tray), ImVec2(box.Max.x - u, tray - u), colour, 1.5f);
}

void start_download(LauncherModel* m, const Service* s, const ModPlanEntry& e, int j) {
    // A service without download_mod yields 1, which ends in the general failure text; -2 means
    // another download is still running, and 0 clears any old message.
    const int r = s->download_mod ? s->download_mod(s->user, j) : 1;
    if (r == 0)
        m->mods_status[0] = '\0';
    else if (r == -2)
        launcher_text_set(m->mods_status,
                          format("Already downloading \xE2\x80\x94 let it finish, then get %s.", e.name).c_str());
    else
        launcher_text_set(m->mods_status, format("Could not start the download for %s.", e.name).c_str());
}

void download_control(LauncherModel* m, const LauncherTheme& t, const Service* s, const Plan& plan,
                      const ModPlanEntry& e, int j, int state) {
    // A square as tall as a text line plus 4, placed at the right edge so the arrows form a
    // column.
    const float side = ImGui::GetTextLineHeight() + 4;
    const float right = ImGui::GetWindowContentRegionMax().x - side;
    ImGui::SameLine(ImGui::GetCursorPosX() < right ? right : 0);
    // A running download replaces the button with a small bar of the same size, so it cannot be
    // started twice from here. The empty overlay text keeps ImGui from printing its own percentage
    // in the tiny square.
    if (state >= 0 && state <= 99) {
        ImGui::ProgressBar(state / 100.0f, ImVec2(side, side), "");
        char tip[48];
        std::snprintf(tip, sizeof tip, "Downloading\xE2\x80\xA6 %d%%", state);
        return item_tooltip(tip, true);
    }
    const bool pressed = ImGui::InvisibleButton("##get", ImVec2(side, side));
    record_last_item(format("get %s", e.package_id).c_str());
    const ImRect box(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // The invisible button was still created above so that the tooltip has an item to attach to; a
    // press on it is dropped by this return.
    if (!plan.downloadable) {
        draw_arrow(box, theme_u32(t.text_dim, kDimmedArrow));
        return item_tooltip(
            format("%s %s cannot be downloaded from the host in this build", e.name, e.version).c_str(), true);
    }
    if (ImGui::IsItemHovered()) {
        ImGui::GetWindowDrawList()->AddRectFilled(box.Min, box.Max, theme_u32(t.control_hover), t.radius_sm);
    }
    draw_arrow(box, theme_u32(t.text));
    item_tooltip(
        format(e.installed ? "Get %s %s from the host again (replaces your copy \xE2\x80\x94 use this if the "
                             "mod is not working)"
                           : "Download %s %s from the host",
               e.name, e.version)
            .c_str(),
        true);
    // An installed package can be fetched again too, which the tooltip offers as a way to mend a
    // broken copy.
    if (pressed) start_download(m, s, e, j);
}

// Splits the text at newlines and draws one indented, wrapped line for each part. An empty text
// draws nothing, and a newline at the very end adds no blank line: "a\nb\n" gives two lines.
void host_runs_lines(const LauncherTheme& t, const ModPlanEntry& e) {
    const char* line = e.host_runs;
    while (*line) {
        const char* end = std::strchr(line, '\n');
        const int n = static_cast<int>(end ? end - line : std::strlen(line));
        ImGui::Indent(kOptionIndent);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kHostRunsWrap);
        // The part is not terminated at its end, so its length n is passed to %.*s.
        ImGui::TextColored(theme_colour(t.text_dim), "host runs: %.*s", n, line);
        ImGui::PopTextWrapPos();
        ImGui::Unindent(kOptionIndent);
        if (!end) break;
        line = end + 1;
    }
}

void plan_row(LauncherModel* m, const LauncherTheme& t, const Service* s, const Plan& plan, const ModPlanEntry& e,
              int j) {
    // j is the entry's index in the plan. It keeps the "##get" buttons apart and is also what
    // download_mod receives, so it must not become the row's position in the filtered list.
    ImGui::PushID(j);
    // Without the callback the state is -1, which matches neither the percentage range nor the
    // failure value, so the row shows its plain arrow.
    const int state = s->mod_download_state ? s->mod_download_state(s->user, j) : -1;
    coloured_text(e.installed ? "OK" : "--", e.installed ? t.good : t.warn);
    ImGui::SameLine();
    char name[64];
    np_untrusted_text(e.name, name, sizeof name);
    coloured_text(name, t.text);
    ImGui::SameLine();
    coloured_text(entry_state(e, state).c_str(), t.text_dim);
    download_control(m, t, s, plan, e, j, state);
    host_runs_lines(t, e);
    ImGui::Separator();
    ImGui::PopID();
}

// Whether a missing package targets another dump of the game, which no download mends.
bool wrong_dump(const ModPlanEntry& e) { return !e.installed && std::strstr(e.reason, "image"); }

bool plan_list(LauncherModel* m, const LauncherTheme& t, const Service* s, const Plan& plan) {
    bool other_dump = false;
    ImGui::BeginChild("##lobby_plan_list", kPlanList, true);
    if (plan.count == 0) np_label(t.text_dim, "The host has not enabled any mods \xE2\x80\x94 vanilla match.");
    for (int j = 0; j < plan.count && s->get_mod_plan_entry; ++j) {
        ModPlanEntry e{};
        if (!s->get_mod_plan_entry(s->user, j, &e)) continue;
        // An installed package that the launcher does not list is left out, but a missing one is
        // always shown because it holds up the match.
        if (e.installed && !launcher_mod_package_listed(m->mod_provider, e.package_id)) continue;
        // Collected across all rows for the note under the list. The test looks for the word
        // "image" in the reason, so rewording that reason text would lose the note.
        other_dump |= wrong_dump(e);
        plan_row(m, t, s, plan, e, j);
    }
    ImGui::EndChild();
    return other_dump;
}

void download_all(LauncherModel* m, const LauncherTheme& t, const Service* s, const Plan& plan) {
    char text[320];
    std::snprintf(
        text, sizeof text,
        "Download All fetches the %d missing mod(s) one after another; the arrow beside a row fetches just "
        "that one. Downloading runs the host's code on your machine \xE2\x80\x94 only accept mods from a host "
        "you trust.",
        plan.missing);
    np_label(t.text_dim, text);
    // While a download runs, the bar and Cancel take the place of the start button.
    if (plan.progress >= 0 && plan.progress <= 99) {
        ImGui::ProgressBar(plan.progress / 100.0f, kProgress);
        ImGui::SameLine();
        if (ui_button("Cancel", kCancel) && s->cancel_mod_downloads) s->cancel_mod_downloads(s->user);
        return;
    }
    if (!ui_button(plan.missing == 1 ? "Download" : "Download All", kDownloadAll)) return;
    // Only 0 counts as started; an absent callback is reported like a refusal. A successful start
    // clears the message of an earlier failure.
    if (!s->download_all_mods || s->download_all_mods(s->user) != 0) {
        launcher_text_set(m->mods_status,
                          "The download did not start. Leave and re-join to be offered these mods, "
                          "or install them yourself.");
    } else {
        m->mods_status[0] = '\0';
    }
}

// The note about a different dump comes before the download controls, since fetching will not
// solve that case. The controls still follow, as other missing mods may be ordinary ones.
void missing_notes(LauncherModel* m, const LauncherTheme& t, const Service* s, const Plan& plan, bool other_dump) {
    char text[96];
    std::snprintf(text, sizeof text, "%d mod(s) unavailable. The match cannot start until they are.", plan.missing);
    np_label(t.warn, text);
    if (other_dump) {
        np_label(t.warn,
                   "One or more mods target a different dump of this game than yours. Downloading will not "
                   "help \xE2\x80\x94 the host and you need the same disc image.");
    }
    if (plan.downloadable)
        download_all(m, t, s, plan);
    else {
        np_label(t.text_dim,
                   "This build cannot download mods from the host yet. Install them yourself to play. "
                   "You can stay in the lobby \xE2\x80\x94 the match simply will not start until every "
                   "player has them.");
    }
}

void guest_view(LauncherModel* m, const LauncherTheme& t, const Service* s) {
    np_label(t.text_dim, "The host picks this lobby's mods. You will run this set when the match starts.");
    ImGui::Spacing();
    const Plan plan = plan_facts(s);
    const bool other_dump = plan_list(m, t, s, plan);
    // An empty plan gets no praise here, because the list already says that the match is vanilla.
    if (plan.missing <= 0 && plan.count > 0) np_label(t.good, "You have every mod this lobby needs.");
    if (plan.missing > 0) missing_notes(m, t, s, plan, other_dump);
    char error[256] = "";
    // The text is shown only if the service reports an error and has also filled the buffer.
    if (s->mod_transfer_error && s->mod_transfer_error(s->user, error, sizeof error) && error[0]) {
        np_label(t.warn, format("Transfer failed: %s", error).c_str());
    }
}

void lobby_mods_dialog(LauncherModel* m, const LauncherTheme& t, const Service* s) {
    // The picker lowers `raised` without touching lobby_mods_open, so the dialog returns when the
    // picker closes.
    uint8_t raised = m->lobby_mods_open && !ui::g_picker.open;
    const bool shown = np_begin_modal("Lobby Mods", raised, 0, &raised);
    // np_begin_modal may clear `raised` when the user closes the dialog. With the picker open
    // `raised` is 0 for another reason, so that case must not clear the request.
    if (!raised && !ui::g_picker.open) m->lobby_mods_open = 0;  // the title bar's close button
    if (!shown) return;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWrap);
    if (is_host(s))
        host_view(m, t, s);
    else
        guest_view(m, t, s);
    if (m->mods_status[0]) np_label(t.warn, m->mods_status);
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    if (ui_button("Close", kButton)) m->lobby_mods_open = 0;
    np_end_modal();
}

// --- Mod files needed ---

std::string missing_key(const std::vector<LobbyMissingFile>& files) {
    std::string key;
    // Joins the ids of the missing files into one string. The key grows when a file joins the list
    // and shrinks when one leaves it, which files_dialog relies on.
    for (const LobbyMissingFile& f : files) key += f.package_id + "/" + f.feature_id + "/" + f.resource.id + ";";
    return key;
}

void missing_file_row(LauncherModel* m, const LauncherTheme& t, const LobbyMissingFile& f) {
    // Package, feature and resource together form the id, so equal resource ids in different mods
    // keep separate buttons.
    const std::string id = f.package_id + "/" + f.feature_id + "/" + f.resource.id;
    ImGui::PushID(id.c_str());
    ImGui::Separator();
    coloured_text(f.resource.name, t.text);
    ImGui::SameLine();
    coloured_text(format("(%s)", f.package_name.c_str()).c_str(), t.text_dim);
    if (f.resource.description[0]) np_label(t.text_dim, f.resource.description);
    coloured_text(f.resource.display[0] ? f.resource.display : "Not selected", t.warn);
    // A row can already have a path and still be listed as missing, in which case the button
    // offers to change it.
    const char* label = f.resource.path[0] ? "Change file" : "Select file";
    const bool pressed = ImGui::Button(label);
    record_last_item((std::string(label) + " " + id).c_str());
    if (pressed) pick_mod_feature_resource(m, f.package_id.c_str(), f.feature_id.c_str(), f.resource);
    ImGui::PopID();
}

void files_dialog(LauncherModel* m, const LauncherTheme& t, const Service* s) {
    if (!launcher_model_can_launch(m)) return;
    const std::vector<LobbyMissingFile> files = lobby_local_missing_files(m, s);
    const std::string key = missing_key(files);
    // Opens when the key grows: going from one missing file to two raises the prompt, while
    // picking one of two shortens the key and does not. The comparison has to come before the key
    // is stored below.
    if (key.size() > s_lobby_files_seen.size()) s_lobby_files_open = 1;
    // Stored even while the dialog is closed, so after "Later" the same list does not raise it
    // again on the next frame.
    s_lobby_files_seen = key;
    // Closes the prompt by itself once the last file has been selected.
    if (files.empty()) s_lobby_files_open = 0;
    uint8_t raised = s_lobby_files_open && !ui::g_picker.open;
    const bool shown = np_begin_modal("Mod files needed", raised, 0, &raised);
    // As in the mod list, a lowered flag counts as the user's close only when the picker is not
    // the cause.
    if (!raised && !ui::g_picker.open) s_lobby_files_open = 0;
    if (!shown) return;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWrap);
    np_label(t.text, is_host(s)
                           ? "Mods enabled for this lobby use files from your own copy of other games. Select "
                             "them before you start the match."
                           : "The host enabled mods that use files from your own copy of other games. Select "
                             "them so the match can start.");
    ImGui::Spacing();
    // Draws from the copy taken this frame, so a file just picked leaves the list on a later frame
    // and not in the middle of this loop.
    for (const LobbyMissingFile& f : files) missing_file_row(m, t, f);
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    ImGui::Spacing();
    if (ui_button("Later", kButton)) s_lobby_files_open = 0;
    np_end_modal();
}

}  // namespace

void draw_lobby_mod_dialogs(LauncherModel* m, const LauncherTheme& t, const Service* s) {
    if (!m || !s) return;
    // At most one of the two dialogs runs in a frame, and the mod list goes first. files_dialog is
    // not called meanwhile, so its stored key stands still, and files that became missing through
    // a choice in the mod list raise the prompt after it closes.
    if (m->lobby_mods_open) {
        if (m->mod_provider) lobby_mods_dialog(m, t, s);
        return;
    }
    files_dialog(m, t, s);
}

}  // namespace kelvarune::launcher

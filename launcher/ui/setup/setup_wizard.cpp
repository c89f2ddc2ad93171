/*
 * Runs the first-run setup as a modal popup redrawn from the launcher model each frame.
 * draw_setup_wizard_modal is the entry: while a job runs it shows the progress modal, otherwise it
 * opens the wizard's window and fills it with the embedded file browser, the toolchain page or the
 * media page. A page gets its facts in a Page and writes the user's choices straight back to the
 * model, where later frames find them. The drawing helpers work on ImGui's last item and its style
 * and popup stacks, so the order of their calls matters.
 */
#include "launcher/ui/setup/setup_wizard.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/text_parse.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_jobs.h"
#include "launcher/launcher_text.h"
#include "launcher/ui/pickers/file_browser.h"
#include "launcher/ui/pickers/folder_links.h"
#include "launcher/ui/pickers/pick_requests.h"
#include "launcher/ui/setup/job_modals.h"
#include "launcher/ui/setup/setup_pages.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace setup {
namespace {

constexpr char kTitle[] = "First-run setup";
constexpr float kWidth = 640;
constexpr float kBrowserWidth = 720;
constexpr float kMinWidth = 520;
constexpr float kMaxHeightShare = 0.92f;
constexpr float kButtonHeight = 34;
constexpr char kDash[] = "\xE2\x80\x94";

constexpr char kRepoName[] = "thornvale-recomp/toolchains";
constexpr char kRepoUrl[] = "https://github.com/thornvale-recomp/toolchains";
constexpr char kReleasesUrl[] = "https://github.com/thornvale-recomp/toolchains/releases";

// An update that was skipped, or a toolchain that is not ready, gives the plain install wording
// instead.
bool update_mode(const LauncherModel& m) {
    return m.toolchain_ready && m.toolchain_update_available && !m.toolchain_update_skipped;
}

void intro(const Page& p, bool update) {
    heading(update ? "Toolchain update" : "Build tools", p);
    char text[384];
    // Both formats take exactly one %s, the game title; a change to one must keep its arguments in
    // step with the other. Text beyond 383 bytes is cut off.
    std::snprintf(text, sizeof text,
                  update ? "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current "
                           "install for this session, or install from an offline zip."
                         : "%s builds game sources on your machine. Install the portable cmake/clang pack "
                           "(cmake-clang-v1), or provide a matching zip for offline setup.",
                  p.game);
    note(text, p);
    gap(12);
    coloured_text("1. Portable toolchain", p.t.text);
    note("Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across titles (no "
         "per-game version pin). Uncheck to browse a local zip instead (for offline machines, grab a release asset "
         "from the repo below).",
         p);
}

// Outside update mode the line appears only once at least one version is known. With nothing
// installed and 1.2 as the latest, the installed side shows the dash and the other side 1.2.
void versions(const Page& p, bool update) {
    const LauncherModel& m = *p.m;
    if (!update && !m.toolchain_installed_version[0] && !m.toolchain_latest_version[0]) return;
    gap(4);
    char line[160];
    std::snprintf(line, sizeof line, "Installed: %s   Latest: %s",
                  m.toolchain_installed_version[0] ? m.toolchain_installed_version : kDash,
                  m.toolchain_latest_version[0] ? m.toolchain_latest_version : kDash);
    coloured_text(line, update ? p.t.warn : p.t.good);
}

// A null path means nothing was picked, so the earlier zip and any error stay as they were. A real
// choice clears the error, which may have been about the previous zip.
void zip_chosen(LauncherModel* m, const char* path) {
    if (!path) return;
    launcher_text_set(m->toolchain_zip_path, path);
    m->error_text[0] = '\0';
}

void zip_step(const Page& p) {
    LauncherModel* m = p.m;
    gap(8);
    coloured_text("Toolchain zip", p.t.text);
    note("Select a cmake-clang-v1-*.zip from the toolchain repository's releases.", p);
    web_link("Toolchain releases", kReleasesUrl, p);
    gap(4);
    const bool chosen = m->toolchain_zip_path[0] != '\0';
    if (!file_row({chosen, m->toolchain_zip_path, "(none selected)", 320, false, "Browse zip\xE2\x80\xA6##tc",
                   ImVec2(128, 32)},
                  p))
        return;
    ui::PickRequest request;
    request.title = "Select cmake-clang-v1 toolchain zip";
    request.patterns = {"*.zip"};
    request.filter_label = "Toolchain zip archives";
    if (chosen) request.start_path = m->toolchain_zip_path;
    // Captures the model pointer and not `p`: the Page is a local of draw_window_body and may be
    // gone when the picker answers in a later frame. The model must outlive the request.
    request.done = [m](const char* path) { zip_chosen(m, path); };
    ui::ui_pick(m, std::move(request));
}

void toolchain_buttons(const Page& p, bool update) {
    LauncherModel* m = p.m;
    const bool can = launcher_model_can_advance_toolchain(m) != 0;
    // Only the first button is greyed out; Skip and Quit come after EndDisabled and stay usable.
    ImGui::BeginDisabled(!can);
    if (ui_button(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140, kButtonHeight))) {
        launcher_model_start_ensure_toolchain(m);
    }
    ImGui::EndDisabled();
    if (!can) item_tooltip("Enable automatic download or select a toolchain zip", false, true);
    if (update) {
        ImGui::SameLine();
        if (ui_button("Skip for now##tc_skip", ImVec2(140, kButtonHeight))) launcher_model_skip_toolchain_update(m);
        item_tooltip("Keep the installed toolchain for this session.");
    }
    ImGui::SameLine();
    quit_button(p);
}

const char* media_word(const LauncherModel& m) { return has_text(m.media_noun) ? m.media_noun : "ROM"; }

bool browser_embedded() { return ui::g_picker.open && ui::g_picker.embedded; }

void draw_window_body(LauncherModel* m, const LauncherTheme& t) {
    if (browser_embedded()) {
        // The wizard's own requests are answered inside it, in place of its pages.
        ui::draw_builtin_rom_picker_contents(m, t, false);
        return;
    }
    // Page borrows the theme and the model's texts, so it is built anew for each drawing and must
    // not be kept.
    const Page page{m, t, setup_system_kind(m->system_label), has_text(m->title) ? m->title : "this game",
                    media_word(*m)};
    // Zero wraps text at the window's right edge; the push needs its pop after either page.
    ImGui::PushTextWrapPos(0);
    if (m->toolchain_step && m->setup_step == 0) draw_toolchain_page(page);
    else draw_media_page(page);
    ImGui::PopTextWrapPos();
}

// Opened only while no other dialog is: a picker the wizard asked for takes the wizard's place
// until it closes, and two popups opening in turn would trade places every frame.
void open_window() {
    // The check also finds the wizard's own popup, so OpenPopup is not repeated while it is
    // showing.
    if (!ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) ImGui::OpenPopup(kTitle);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // These settings apply to the next window begun, so nothing may begin one between here and
    // BeginPopupModal. Height 0 fits the content, up to the limit below: a work area 1000 pixels
    // high allows 920.
    ImGui::SetNextWindowSize(ImVec2(browser_embedded() ? kBrowserWidth : kWidth, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSizeConstraints(ImVec2(kMinWidth, 0), ImVec2(FLT_MAX, kMaxHeightShare * viewport->WorkSize.y));
}

}  // namespace

// ImGui adds its item spacing around the dummy, so the visible distance is larger than `height`.
void gap(float height) { ImGui::Dummy(ImVec2(0, height)); }

void heading(const char* text, const Page& p) { coloured_text(text, p.t.accent); }

void note(const char* text, const Page& p) { coloured_text(text, p.t.text_dim, true); }

// `ok` picks only the status word, while the path alone decides the text beside it, so a path that
// is set can still read "Needed".
bool file_row(const FileRow& row, const Page& p) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    // Lowers the status text to line up with the taller, padded button on the same row.
    ImGui::AlignTextToFramePadding();
    coloured_text(row.ok ? "OK" : "Needed", row.ok ? p.t.good : p.t.warn);
    ImGui::SameLine();
    const bool set = has_text(row.path);
    char shown[512];
    elide_left(set ? row.path : row.empty, row.path_width, shown, sizeof shown);
    coloured_text(shown, set || row.plain_empty ? p.t.text : p.t.text_dim);
    // Gives the full path that the shortened text may hide. It has to come before the button,
    // while the text is still the last item.
    if (set) item_tooltip(row.path);
    ImGui::SameLine();
    const bool pressed = ui_button(row.button, row.button_size);
    ImGui::PopStyleVar();
    return pressed;
}

// The hover, rectangle and click queries all refer to the label just drawn, so no other item may
// be added between them.
void web_link(const char* label, const char* url, const Page& p) {
    coloured_text(label, p.t.highlight);
    if (ImGui::IsItemHovered()) {
        const ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::GetWindowDrawList()->AddLine(ImVec2(r.Min.x, r.Max.y), r.Max, theme_u32(p.t.highlight));
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    item_tooltip(url);
    if (!ImGui::IsItemClicked()) return;
    std::string error;
    if (!open_url(url, &error)) {
        // The failure goes to the model's error text, which messages() draws. `sizeof` gives the
        // buffer size only while error_text is an array.
        std::snprintf(p.m->error_text, sizeof p.m->error_text, "Could not open %s: %s", url, error.c_str());
    }
}

void messages(const Page& p) {
    const LauncherModel& m = *p.m;
    if (m.job_status[0]) {
        gap(8);
        coloured_text(m.job_status, p.t.good, true);
    }
    if (m.error_text[0]) {
        gap(6);
        coloured_text(m.error_text, p.t.warn, true);
    }
    gap(14);
}

void quit_button(const Page& p) {
    // Only records the result, so the rest of the frame still runs and ImGui's begin and end calls
    // stay paired.
    if (ui_button("Quit", ImVec2(100, kButtonHeight))) p.m->launch_result = 2;
}

void draw_toolchain_page(const Page& p) {
    LauncherModel* m = p.m;
    // Worked out once so that the intro, version line, checkbox and buttons agree within a frame.
    const bool update = update_mode(*m);
    intro(p, update);
    versions(p, update);
    gap(4);
    coloured_text("Source / manual download:", p.t.text_dim);
    ImGui::SameLine();
    web_link(kRepoName, kRepoUrl, p);
    gap(6);
    // ImGui edits a bool, so the model's flag is copied here and written back only on a change.
    // Ticking the box also clears an old error; unticking leaves it.
    bool download = m->toolchain_auto_download != 0;
    if (ImGui::Checkbox(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc",
                        &download)) {
        m->toolchain_auto_download = download ? 1 : 0;
        if (download) m->error_text[0] = '\0';
    }
    record_last_item("##tc");
    // Reads the flag after the checkbox has stored it, so the zip step appears in the same frame
    // as the untick.
    if (!m->toolchain_auto_download) zip_step(p);
    messages(p);
    toolchain_buttons(p, update);
}

}  // namespace setup

// Tries the needle at each position of the label, ignoring ASCII case: "PLAYSTATION" is found in
// "Sony PlayStation" at offset 5. A null or empty needle matches nothing, which setup_system_kind
// relies on for its unused slots.
bool setup_plat_contains_ci(const char* label, const char* needle) {
    if (!label || !needle || !*needle) return false;
    const size_t n = std::strlen(needle);
    // Folds A to Z only and does not depend on the locale; other bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const char* at = label; *at; ++at) {
        size_t i = 0;
        while (i < n && at[i] && lower(at[i]) == lower(needle[i])) ++i;
        if (i == n) return true;
    }
    return false;
}

// The first row with a match wins, so a label naming both GBA and SNES gives gba. A null label or
// one without a match gives other.
SetupKind setup_system_kind(const char* label) {
    struct Row {
        SetupKind kind;
        const char* needles[3];
    };
    static constexpr Row kRows[] = {
        {SetupKind::playstation, {"PLAYSTATION", "PSX", "PS1"}},
        {SetupKind::gba, {"GAME BOY ADVANCE", "GBA", nullptr}},
        {SetupKind::snes, {"SUPER NINTENDO", "SNES", nullptr}},
    };
    for (const Row& row : kRows) {
        for (const char* needle : row.needles) {
            if (setup_plat_contains_ci(label, needle)) return row.kind;
        }
    }
    return SetupKind::other;
}

void draw_setup_wizard_modal(LauncherModel* model, const LauncherTheme& theme) {
    if (!model || !model->setup_mode || (!model->setup_active && !model->job_running)) return;
    // Polled before job_running is read, so that a change made by the poll counts in this frame.
    launcher_model_poll_prepare_disc(model);
    if (model->job_running) {
        draw_setup_progress_modal(model, theme);
        return;
    }
    close_setup_progress_modal();  // the job that just ended
    // The first check also lets a running job through with setup inactive; once that job is over
    // there is no wizard to draw.
    if (!model->setup_active) return;
    setup::open_window();
    // When this returns false, EndPopup must not be called.
    if (!ImGui::BeginPopupModal(setup::kTitle, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize))
        return;
    setup::draw_window_body(model, theme);
    // A job started from a page, finishing setup and Quit end the wizard's window.
    const bool done = model->job_running || !model->setup_active;
    // Closes the popup being drawn, so it has to run before EndPopup.
    if (done) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    // A job started by a button just now gets its progress modal in the same frame, drawn after
    // EndPopup so that it is not nested in the wizard's popup.
    if (model->job_running) draw_setup_progress_modal(model, theme);
}

}  // namespace kelvarune::launcher

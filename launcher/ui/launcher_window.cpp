/*
 * Draws one frame of the launcher as a single window over the main viewport: the header, a body
 * child, the footer and then the dialogs. The body chooses a netplay page or the lobby room by the
 * model's view number, and draws neither while netplay is disabled.
 */
#include "launcher/ui/launcher_window.h"

#include "launcher/launcher_model.h"
#include "launcher/ui/file_browser.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_footer.h"
#include "launcher/ui/mod_commit.h"
#include "launcher/ui/netplay_screens.h"
#include "launcher/ui/setup_wizard.h"

namespace kelvarune::launcher {
namespace {

// NoBringToFrontOnFocus keeps this window, which covers the whole viewport, from rising over other
// windows when it is clicked.
constexpr ImGuiWindowFlags kWindowFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoBringToFrontOnFocus;
constexpr float kTitleScale = 1.55f;
constexpr float kFooterHeight = 92;
constexpr float kBodyMinHeight = 80;
const ImVec4 kClear(0, 0, 0, 0);

void draw_header(const LauncherModel& m, const LauncherTheme& theme) {
    ImGui::SetWindowFontScale(kTitleScale);
    const char* title = m.title ? m.title : "(null)";
    ImGui::TextUnformatted(title);
    record_last_item(title);
    ImGui::SetWindowFontScale(1.0f);
    // The subtitle goes through "%s" so that percent signs in it are shown as they are.
    if (m.subtitle && *m.subtitle)
        ImGui::TextColored(ImVec4(theme.text_dim.r, theme.text_dim.g, theme.text_dim.b, theme.text_dim.a), "%s",
                           m.subtitle);
    ImGui::Dummy(ImVec2(0, 8));
}

bool netplay_view(int view) { return view == 3 || view == 8 || view == 9; }

void draw_body(LauncherModel* m, const LauncherTheme& theme) {
    if (!m->netplay_enabled) return;
    if (netplay_view(m->view)) draw_netplay_page(m, theme);
    else if (m->view == 7) draw_lobby_room(m, theme);
}

}  // namespace

void draw_launcher_window(LauncherModel* model, const LauncherTheme& theme) {
    if (!model) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kClear);
    ImGui::Begin("##launcher", nullptr, kWindowFlags);
    // Begin has already used the colour, so popping it here keeps the clear background from
    // reaching windows opened later.
    ImGui::PopStyleColor();
    draw_header(*model, theme);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kClear);
    // With 720 left the body gets 720 - 92 = 628; with 150 left it would get 58, so the minimum of
    // 80 applies.
    ImGui::BeginChild("body", ImVec2(0, ImMax(kBodyMinHeight, ImGui::GetContentRegionAvail().y - kFooterHeight)));
    draw_body(model, theme);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    draw_footer(model, theme);
    // While a commit job runs no dialog is drawn, so nothing can be changed through one.
    if (!s_launch_commit || !s_launch_commit->running) {
        draw_setup_wizard_modal(model, theme);
        ui::draw_builtin_picker_modal(model, theme);
        if (model->netplay_enabled) draw_netplay_modals(model, theme);
    }
    ImGui::End();
}

}  // namespace kelvarune::launcher

// The toast: a small top-centred ImGui window that shows while the menu is closed too, and never
// takes the mouse or the keyboard.
#include <imgui_internal.h>

#include "host/menu/runtime_ui_imgui_draw.h"

namespace kelvarune::menu {

namespace {

constexpr ImGuiWindowFlags kToastFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoFocusOnAppearing |
    ImGuiWindowFlags_NoNav;

void draw_toast_text(const RecompRuntimeUi* ui, const LauncherTheme& t) {
    const bool title = ui->toast_title[0] != '\0';
    const bool body = ui->toast_body[0] != '\0';
    if (title) ImGui::TextColored(to_imgui(t.highlight), "%s", ui->toast_title);
    if (title && body) ImGui::Separator();
    if (body) ImGui::TextUnformatted(ui->toast_body);
}

}  // namespace

void draw_toast(const RecompRuntimeUi* ui, const LauncherTheme& t) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    if (display.x <= 0.0f || display.y <= 0.0f) return;
    ImGui::SetNextWindowPos(ImVec2(0.5f * display.x, t.space_lg), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.92f * ui->backdrop_opacity);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, t.radius_lg);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(t.space_md, t.space_lg));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(t.panel));
    ImGui::PushStyleColor(ImGuiCol_Border, to_imgui(t.highlight, 0.85f));
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(t.text));
    if (ImGui::Begin("##recomp-runtime-ui-toast", nullptr, kToastFlags)) {
        // A click on the menu raises the menu; the toast still belongs above it.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        draw_toast_text(ui, t);
    }
    ImGui::End();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(3);
}

}  // namespace kelvarune::menu

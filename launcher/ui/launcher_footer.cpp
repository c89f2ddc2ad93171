/*
 * Draws the Quit and PLAY buttons and records the player's choice in the model's launch_result, 1
 * for PLAY and 2 for Quit. Enter and Escape give the same two results, but are read only after the
 * buttons and only while no result is set.
 */
#include "launcher/ui/launcher_footer.h"

#include "launcher/launcher_model.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr float kRowTop = 1.5f + 22.25f;  // below the footer's rule
const ImVec2 kPlaySize(210, 46);
const ImVec2 kQuitSize(170, 46);
constexpr float kQuitGap = 12;


bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

// Without this test, an Enter meant for a text field, an active widget or an open popup would also
// start the game.
bool keys_free() {
    return !ImGui::GetIO().WantTextInput && !ImGui::IsAnyItemActive() &&
           !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

}  // namespace

void draw_footer(LauncherModel* model, const LauncherTheme& theme) {
    if (!model) return;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // Placed from the right edge: with 1000 available, PLAY starts at 790 and Quit at 790 - 12 -
    // 170 = 608.
    const float x_play = p.x + ImGui::GetContentRegionAvail().x - kPlaySize.x;
    ImGui::SetCursorScreenPos(ImVec2(x_play - kQuitGap - kQuitSize.x, p.y + kRowTop));
    if (ui_button(launcher_i18n_text("Quit"), kQuitSize)) model->launch_result = 2;
    ImGui::SetCursorScreenPos(ImVec2(x_play, p.y + kRowTop));
    ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(theme.accent_dim));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme_colour(theme.accent));
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(theme.on_accent));
    if (ui_button(launcher_i18n_text("PLAY"), kPlaySize)) model->launch_result = 1;
    ImGui::PopStyleColor(3);
    ImGui::SetItemDefaultFocus();
    // A result that is already set, by a click in this frame for instance, wins over the keys.
    if (model->launch_result != 0 || !keys_free()) return;
    if (key_pressed(ImGuiKey_Enter)) model->launch_result = 1;
    else if (key_pressed(ImGuiKey_Escape)) model->launch_result = 2;
}

}  // namespace kelvarune::launcher

/*
 * Wraps ImGui calls for the lobby: text is translated and coloured before it is drawn, and a popup
 * is opened or closed to follow a flag its caller owns.
 */
#include "launcher/ui/netplay/lobby_widgets.h"

#include <imgui.h>

#include <cfloat>

#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_widgets.h"

namespace kelvarune::launcher {

void lobby_text(const LauncherColor& colour, const char* text, float wrap) {
    const char* shown = launcher_i18n_text(text);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(colour));
    // ImGui wants a window position here, not a width: with the cursor at 20 and wrap 300, lines
    // break at 320.
    if (wrap > 0) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
    ImGui::TextUnformatted(shown);
    if (wrap > 0) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    record_last_item(text);
}

bool lobby_begin_modal(const char* title, uint8_t* flag, bool closable, float width) {
    if (*flag && !ImGui::IsPopupOpen(title) && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) {
        ImGui::OpenPopup(title);
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (width > 0) ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, FLT_MAX));
    bool open = true;
    const bool shown = ImGui::BeginPopupModal(title, closable ? &open : nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    if (!open) *flag = 0;
    if (!shown) return false;
    // The popup has begun but its flag is down, so it is ended here; the caller gets false and
    // must not call lobby_end_modal.
    if (!*flag) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

void lobby_end_modal() { ImGui::EndPopup(); }

}  // namespace kelvarune::launcher

/*
 * Ties an ImGui popup to a flag the caller owns: each frame the begin call opens, shows or closes
 * the popup to match that flag.
 */
#include "launcher/ui/netplay/lobby_modal.h"

#include <imgui.h>

#include <cfloat>

namespace kelvarune::launcher {

bool lobby_begin_modal(const char* title, uint8_t* flag, bool closable, float width) {
    if (*flag && !ImGui::IsPopupOpen(title) && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) {
        ImGui::OpenPopup(title);
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (width > 0) ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, FLT_MAX));
    bool open = true;
    const bool shown = ImGui::BeginPopupModal(title, closable ? &open : nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    // Done before the return below, because ImGui reports the popup as not shown in the frame its
    // close button is clicked.
    if (!open) *flag = 0;
    if (!shown) return false;
    if (!*flag) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

void lobby_end_modal() { ImGui::EndPopup(); }

}  // namespace kelvarune::launcher

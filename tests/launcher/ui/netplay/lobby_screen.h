#pragma once
// A lobby screen in the headless harness: the netplay screen fixture with the user in a room,
// frames that advance ImGui's clock by a chosen step, and which modal the last frame left open.
#include <imgui_internal.h>

#include <cstring>

#include "netplay_screen.h"

namespace netplay_test {

class LobbyScreen : public NetplayScreen {
protected:
    LobbyScreen() {
        fake.room = 1;
        fake.seat_count = 2;
        m->view = 7;
    }
    // `n` frames, each `seconds` long on ImGui's clock.
    void tick(int n, float seconds) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = seconds;
        frames(n);
        io.DeltaTime = 1.0f / 60;
    }
    bool shown_now(const std::string& label) const { return h.item(label) != nullptr; }
    static bool popup(const char* name) {
        for (const ImGuiPopupData& p : GImGui->OpenPopupStack) {
            if (p.Window && std::strcmp(p.Window->Name, name) == 0) return true;
        }
        return false;
    }
};

}  // namespace netplay_test

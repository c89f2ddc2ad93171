/*
 * Tests give `draw` a screen, set up the model and the fake service, then run frames and look up
 * what was drawn by label. The model points at `table`, which is built from `fake`, so a change to
 * either one reaches the screen on its next call. The input helpers write straight into ImGui's IO
 * and run a frame after each change, because ImGui sees input only at a frame's start. `item`,
 * `shown` and `enabled` draw a frame of their own first, while `h.item` reads the last frame as it
 * stands.
 */
#pragma once
// A netplay screen in the headless harness: a model with the scriptable service attached, one
// window the test's drawing goes into, and the clicks, right-clicks and typing a user does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "fake_netplay.h"
#include "launcher/launcher_model.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/ui_harness.h"

namespace netplay_test {

class NetplayScreen : public testing::Test {
protected:
    NetplayScreen() {
        m->netplay_enabled = 1;
        m->netplay = &table;
        m->netplay_mode = 2;
        m->selected_lobby = -1;
        std::snprintf(m->preferred_port, sizeof m->preferred_port, "7777");
        std::snprintf(m->host_ip, sizeof m->host_ip, "Detecting...");
    }

    // One frame of `draw` inside a full-display window.
    void frame() {
        h.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("netplay", nullptr, ImGuiWindowFlags_NoDecoration);
            draw();
            ImGui::End();
        });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Hover, press and release over the item recorded as `label` in the last frame.
    bool click(const std::string& label) {
        frames(2);
        return h.click(label, [&] { frame(); });
    }
    bool double_click(const std::string& label) {
        frames(2);
        const auto* it = h.item(label);
        if (!it) return false;
        ImGuiIO& io = ImGui::GetIO();
        // The centre is taken before the next frame is drawn, since that frame records its items
        // anew.
        io.MousePos = it->rect.GetCenter();
        for (int i = 0; i < 2; ++i) {
            io.MouseDown[0] = true;
            frame();
            io.MouseDown[0] = false;
            frame();
        }
        return true;
    }
    bool right_click(const std::string& label) {
        frames(1);
        const auto* it = h.item(label);
        if (!it) return false;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = it->rect.GetCenter();
        // This frame has the pointer over the item before the button goes down, so the press lands
        // on a hovered item.
        frame();
        io.MouseDown[1] = true;
        frame();
        io.MouseDown[1] = false;
        // ImGui's context popups open on release, so the frames after it leave the menu's items on
        // record for the next lookup.
        frames(2);
        return true;
    }
    void press(SDL_Scancode key) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[key] = true;
        frame();
        io.KeysDown[key] = false;
        frame();
    }
    void type(const char* text) {
        // The text goes to whichever input is active, so a test has to focus one first.
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame();
    }
    const kelvarune::launcher::RecordedItem* item(const std::string& label) {
        frame();
        return h.item(label);
    }
    bool shown(const std::string& label) { return item(label) != nullptr; }
    bool enabled(const std::string& label) {
        const auto* it = item(label);
        return it && it->enabled;
    }

    ui_test::Harness h;
    FakeNetplay fake;
    // Built from `fake`, so it must stay declared after it, and before `m`, which holds its
    // address and is destroyed first.
    RecompLauncherCNetplayCallbacks table = fake.table();
    std::unique_ptr<LauncherModel> m = model_test::playable_gba_model();
    std::function<void()> draw = [] {};
};

}  // namespace netplay_test

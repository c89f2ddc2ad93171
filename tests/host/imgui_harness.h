#pragma once
// A Dear ImGui context without a window: a display size, the built-in font built in memory, and
// frames driven by hand with mouse, key and text events, for the menu's ImGui renderer.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "host/menu/runtime_ui_imgui.h"

namespace kvtest {

class ImGuiHarness {
public:
    static constexpr int kEnter = 1;
    static constexpr int kEscape = 2;

    ImGuiHarness(float width, float height) : context_(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_Enter] = kEnter;
        io.KeyMap[ImGuiKey_Escape] = kEscape;
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
        io.MousePos = ImVec2(-1.0f, -1.0f);  // outside until a test moves it
    }
    ~ImGuiHarness() { ImGui::DestroyContext(context_); }
    ImGuiHarness(const ImGuiHarness&) = delete;
    ImGuiHarness& operator=(const ImGuiHarness&) = delete;

    ImGuiIO& io() { return ImGui::GetIO(); }

    void frame(RecompRuntimeUi* ui, int count = 1) {
        for (int i = 0; i < count; ++i) {
            ImGui::SetCurrentContext(context_);
            ImGui::NewFrame();
            recomp_runtime_ui_render_imgui(ui);
            ImGui::Render();
        }
    }

    void move(RecompRuntimeUi* ui, ImVec2 at) {
        io().MousePos = at;
        frame(ui);
    }

    void click(RecompRuntimeUi* ui, ImVec2 at) {
        move(ui, at);
        io().MouseDown[0] = true;
        frame(ui);
        io().MouseDown[0] = false;
        frame(ui);
    }

    void key(RecompRuntimeUi* ui, int index) {
        io().KeysDown[index] = true;
        frame(ui);
        io().KeysDown[index] = false;
        frame(ui);
    }

    void type(RecompRuntimeUi* ui, const char* text) {
        io().AddInputCharactersUTF8(text);
        frame(ui);
    }

    // A window by the end of its name: children are named "parent/child_ID".
    static ImGuiWindow* window(const char* name) {
        for (ImGuiWindow* w : GImGui->Windows) {
            const char* found = std::strstr(w->Name, name);
            if (found && (found[std::strlen(name)] == '\0' || found[std::strlen(name)] == '_') && w->Active)
                return w;
        }
        return nullptr;
    }

private:
    ImGuiContext* context_;
};

}  // namespace kvtest

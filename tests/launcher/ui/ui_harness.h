#pragma once
// A headless Dear ImGui for the launcher's screens: a real context and font atlas, frames driven
// by hand, no GL and no window; with `sdl`, the SDL2 back end runs on a window of SDL's dummy
// video driver so that events take the real path into ImGui.
#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "host/menu/launcher_theme.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_fonts.h"

namespace ui_test {

// The launcher's fonts as the build links them beside the test executables.
inline std::string font_path(const char* name) {
    return std::string(KV_BINARY_DIR) + "/tests/launcher/ui/assets/fonts/" + name;
}

inline LauncherTheme gba_theme() {
    LauncherTheme theme{};
    launcher_theme_by_name(&theme, "GBA");
    return theme;
}

// The keys as ImGui's SDL back end maps them, for frames without it.
constexpr std::pair<ImGuiKey, SDL_Scancode> kKeys[] = {
    {ImGuiKey_Tab, SDL_SCANCODE_TAB},           {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
    {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT},  {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
    {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},    {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
    {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
    {ImGuiKey_End, SDL_SCANCODE_END},           {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
    {ImGuiKey_Delete, SDL_SCANCODE_DELETE},     {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
    {ImGuiKey_Space, SDL_SCANCODE_SPACE},       {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
    {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},     {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
    {ImGuiKey_A, SDL_SCANCODE_A},               {ImGuiKey_C, SDL_SCANCODE_C},
    {ImGuiKey_V, SDL_SCANCODE_V},               {ImGuiKey_X, SDL_SCANCODE_X},
    {ImGuiKey_Y, SDL_SCANCODE_Y},               {ImGuiKey_Z, SDL_SCANCODE_Z},
};

class Harness {
public:
    explicit Harness(bool sdl = false, ImVec2 display = ImVec2(1100, 700)) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60.0f;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        for (const auto& [key, code] : kKeys) io.KeyMap[key] = code;
        if (sdl) start_sdl(display);
        kelvarune::launcher::apply_scale(theme, 1.0f, {"", "", ""});
        kelvarune::launcher::record_items(&items);
    }
    ~Harness() {
        kelvarune::launcher::record_items(nullptr);
        if (window_) {
            ImGui_ImplSDL2_Shutdown();
            SDL_DestroyWindow(window_);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        ImGui::DestroyContext();
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // One frame around `draw`; the recorder holds that frame's items afterwards.
    template <class Draw> void frame(Draw draw) {
        items.clear();
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }

    const kelvarune::launcher::RecordedItem* item(const std::string& label) const {
        for (const auto& it : items) {
            if (it.label == label) return &it;
        }
        return nullptr;
    }

    // A left click on the item `label` drawn by the last frame: the pointer moves onto it, the
    // button goes down and up, with a round of `frames` after each step. False without the item.
    template <class Frames> bool click(const std::string& label, Frames frames) {
        const auto* it = item(label);
        if (!it) return false;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = it->rect.GetCenter();
        frames();
        io.MouseDown[0] = true;
        frames();
        io.MouseDown[0] = false;
        frames();
        return true;
    }

    SDL_Window* window() const { return window_; }

    LauncherTheme theme = gba_theme();
    std::vector<kelvarune::launcher::RecordedItem> items;

private:
    void start_sdl(ImVec2 display) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window_ = SDL_CreateWindow("ui test", 0, 0, static_cast<int>(display.x), static_cast<int>(display.y), 0);
        if (window_) ImGui_ImplSDL2_InitForOpenGL(window_, nullptr);
    }
    SDL_Window* window_ = nullptr;
};

}  // namespace ui_test

/*
 * Draws what lies on top of the game picture, through Dear ImGui when its context is up and
 * through plain SDL otherwise. Both routes share one pass that shows either the overlays or the
 * menu. The pass runs with the renderer's own scaling switched off, so that coordinates are
 * drawable pixels, and puts that scaling back afterwards.
 */
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <cstdio>

#include "host/host_clock.h"
#include "host/menu/runtime_ui.h"
#include "host/menu/runtime_ui_imgui.h"
#include "host/window/imgui_overlay.h"
#include "host/window/sdl_overlay.h"
#include "host/window/window_backend.h"

namespace kelvarune {

namespace {

bool fail(HostWindow::Backend& b, const char* line) {
    std::fputs(line, stderr);
    std::fflush(stderr);
    // Runs before imgui_up is set, when stop_imgui would return early, so the context has to be
    // destroyed here.
    ImGui::DestroyContext(b.imgui);
    b.imgui = nullptr;
    return false;
}

OverlayGeometry geometry(const HostWindow::Backend& b) {
    OverlayGeometry g;
    g.drawable_w = b.drawable_w;
    g.drawable_h = b.drawable_h;
    g.rect = {b.rect.x, b.rect.y, b.rect.w, b.rect.h, b.rect.integer_factor};
    g.view_w = b.view_w;
    g.view_h = b.view_h;
    g.px_per_mm = b.px_per_mm;
    g.insets = {b.insets[0], b.insets[1], b.insets[2], b.insets[3]};
    return g;
}

// The overlay works in drawable pixels, so ImGui's display is the drawable itself.
void begin_imgui_frame(const HostWindow::Backend& b) {
    ImGui::SetCurrentContext(b.imgui);
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The SDL2 platform half has just written the window's size here, so the override must stand
    // between that call and ImGui::NewFrame. A window of 400 units with an 800 pixel drawable
    // would otherwise be laid out as 400 wide.
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(b.drawable_w), static_cast<float>(b.drawable_h));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    ImGui::NewFrame();
}

bool menu_open(const HostWindow::Backend& b) { return b.input.menu && recomp_runtime_ui_is_open(b.input.menu); }

// The game's overlay, then the on-screen pad; while the menu is open neither is drawn.
void draw_pass(HostWindow::Backend& b, HostOverlay& overlay) {
    if (menu_open(b)) return;
    if (b.overlay) b.overlay(&overlay);
    draw_touch_overlays(b, overlay);
}

void draw_with_imgui(HostWindow::Backend& b, uint32_t now) {
    begin_imgui_frame(b);
    ImGuiOverlay overlay(geometry(b), now, ImGui::GetBackgroundDrawList());
    draw_pass(b, overlay);
    if (menu_open(b)) recomp_runtime_ui_render_imgui(b.input.menu);
    // Needed with the menu closed too, because this turns the shapes in the background list into
    // draw data.
    ImGui::Render();
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace

bool start_imgui(HostWindow::Backend& b) {
    if (!IMGUI_CHECKVERSION()) return false;
    b.imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(b.imgui);
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep ImGui from using its settings and log files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    if (!ImGui_ImplSDL2_InitForSDLRenderer(b.window)) {
        return fail(b, "host_window: ImGui SDL2 platform initialization failed\n");
    }
    if (!ImGui_ImplSDLRenderer_Init(b.renderer)) {
        // The platform half is already up and needs the context for its shutdown, so it goes
        // first.
        ImGui_ImplSDL2_Shutdown();
        return fail(b, "host_window: ImGui SDL_Renderer2 initialization failed\n");
    }
    b.imgui_up = true;
    return true;
}

void stop_imgui(HostWindow::Backend& b) {
    if (!b.imgui_up) return;
    ImGui::SetCurrentContext(b.imgui);
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(b.imgui);
    b.imgui = nullptr;
    b.imgui_up = false;
}

void run_overlay_pass(HostWindow::Backend& b) {
    if (!b.overlay && !menu_open(b) && !input::touch_modes_on(b.input.touch)) return;
    int logical_w = 0;
    int logical_h = 0;
    SDL_Rect viewport;
    SDL_RenderGetLogicalSize(b.renderer, &logical_w, &logical_h);
    SDL_RenderGetViewport(b.renderer, &viewport);
    SDL_RenderSetLogicalSize(b.renderer, 0, 0);
    SDL_RenderSetViewport(b.renderer, nullptr);
    const uint32_t now = host_clock().ticks_ms();
    if (b.imgui_up) {
        draw_with_imgui(b, now);
    } else {
        SdlOverlay overlay(geometry(b), now, b.renderer);
        draw_pass(b, overlay);
    }
    // The logical size goes back before the viewport, because SDL works out a new viewport when it
    // is set and would overwrite the saved one. A saved size of 0x0 means none was in force.
    if (logical_w > 0 && logical_h > 0) SDL_RenderSetLogicalSize(b.renderer, logical_w, logical_h);
    SDL_RenderSetViewport(b.renderer, &viewport);
    SDL_SetRenderDrawBlendMode(b.renderer, SDL_BLENDMODE_NONE);
}

}  // namespace kelvarune

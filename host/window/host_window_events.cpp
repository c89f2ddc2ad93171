#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include "host/window/window_backend.h"

namespace kelvarune {

namespace {

bool ends_session(const SDL_Event& e, uint32_t window_id) {
    if (e.type == SDL_QUIT) return true;
    return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE && e.window.windowID == window_id;
}

}  // namespace

HostInput HostWindow::pump() {
    HostInput input;
    Backend* b = backend();
    if (!b) return input;
    const uint32_t id = SDL_GetWindowID(b->window);
    if (b->imgui_up) ImGui::SetCurrentContext(b->imgui);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (b->imgui_up) ImGui_ImplSDL2_ProcessEvent(&e);
        if (ends_session(e, id)) input.quit = true;
    }
    return input;
}

void HostWindow::service_events() {
    if (backend()) SDL_PumpEvents();
}

}  // namespace kelvarune

// The launcher's least screen, until the full interface replaces it: the game's title with Play
// and Quit; Return plays, Escape quits.
#include <GL/gl.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include "launcher/boot/launcher_services.h"
#include "launcher/platform/launcher_debug.h"

namespace {

ImVec4 color(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Scripted clicks arrive as events while the window may lack focus, which the backend's own
// polling of the mouse ignores; the position comes from the events instead.
struct PointerState {
    // A negative x means no mouse event has arrived yet; until one does, the position the backend
    // found stays in use.
    float x = -1.0f;
    float y = -1.0f;
};

// The backend sees each event first, then the launcher's own keys and pointer. The queue is
// emptied before the loop looks at launch_result, so the last key wins: Return followed by Escape
// in one poll leaves 2.
void handle_event(const SDL_Event& e, PointerState* pointer, LauncherModel* model, LauncherPlatform* platform) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    if (e.type == SDL_MOUSEMOTION) *pointer = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
    if (e.type == SDL_MOUSEBUTTONDOWN) *pointer = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_RETURN) model->launch_result = 1;
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) model->launch_result = 2;
    const bool closed = e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
    if (closed) platform->close_requested = true;
}

void draw(LauncherModel* model, const LauncherTheme& theme) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    // Size and position are set again each frame, so the one ImGui window keeps filling the
    // display after a resize.
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, color(theme.bg));
    ImGui::PushStyleColor(ImGuiCol_Text, color(theme.text));
    ImGui::PushStyleColor(ImGuiCol_Button, color(theme.accent));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, color(theme.highlight));
    ImGui::Begin("launcher", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    ImGui::SetWindowFontScale(2.0f);
    ImGui::TextUnformatted(model->title);
    ImGui::Spacing();
    if (ImGui::Button("PLAY", ImVec2(240, 64))) model->launch_result = 1;
    ImGui::SameLine();
    if (ImGui::Button("Quit", ImVec2(160, 64))) model->launch_result = 2;
    ImGui::End();
    // The count must match the four PushStyleColor calls above, or the style stack is left
    // unbalanced for the next frame.
    ImGui::PopStyleColor(4);
}

void render(LauncherPlatform* platform, const LauncherTheme& theme) {
    ImGui::Render();
    // The viewport is in drawable pixels, while the layout uses DisplaySize; the two can differ on
    // a high-density display.
    glViewport(0, 0, platform->drawable_w, platform->drawable_h);
    glClearColor(theme.bg.r, theme.bg.g, theme.bg.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace

// Returns 2, quit, when there is nothing to run on. A launch_result already set on entry skips the
// loop and is returned as it is.
int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme& theme) {
    if (!platform || !platform->window || !model) return 2;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Without a file name ImGui neither reads nor writes its own layout file.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(platform->window, platform->gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");
    launcher_debug_init();
    PointerState pointer;
    while (model->launch_result == 0 && !platform->close_requested) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle_event(e, &pointer, model, platform);
        launcher_platform_refresh_metrics(platform);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        // This has to sit between the backend's NewFrame, which may write MousePos itself, and
        // ImGui::NewFrame, which takes the position in for the frame's hit tests.
        if (pointer.x >= 0) ImGui::GetIO().MousePos = ImVec2(pointer.x, pointer.y);
        ImGui::NewFrame();
        draw(model, theme);
        render(platform, theme);
        launcher_debug_step(platform, model);
        launcher_platform_present(platform);
    }
    // Both backends live inside the ImGui context, so they shut down before it is destroyed.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    // A choice made in the same pass as a close wins: with close_requested set, launch_result 1
    // still returns 1, and 0 becomes 2.
    return platform->close_requested && model->launch_result == 0 ? 2 : model->launch_result;
}

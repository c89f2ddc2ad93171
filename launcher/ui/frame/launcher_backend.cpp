/*
 * Runs the launcher window from ImGui setup to teardown and returns the model's launch result.
 * Loop's start, run and finish must be called in that order; run repeats turn, which takes input,
 * builds and renders one frame, starts due background work and presents. While the commit job
 * runs, a modal replaces the launcher's screens, and a request to close is noted on the job
 * instead of ending the loop. The pad list, the theme pointer and the job pointer are globals, and
 * finish clears the two pointers before the objects behind them can go.
 */
#include "launcher/ui/frame/launcher_backend.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <cstdio>
#include <string>

#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_text.h"
#include "launcher/netplay/moderation.h"
#include "launcher/platform/launcher_boot_timing.h"
#include "launcher/platform/launcher_debug.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/frame/launcher_footer.h"
#include "launcher/ui/frame/launcher_loop.h"
#include "launcher/ui/frame/launcher_window.h"
#include "launcher/ui/input/binding_capture.h"
#include "launcher/ui/mods/mod_commit.h"
#include "launcher/ui/widgets/emoji_text.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_assets.h"
#include "launcher/ui/widgets/launcher_fonts.h"
#include "launcher/ui/widgets/launcher_pictures.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {

LauncherPadState g_pads[kLauncherPads];
int g_pad_count = 0;
// Points to the caller's theme from Loop::start to the end of Loop::finish and is null otherwise.
const LauncherTheme* g_th = nullptr;

namespace {

// The longest wait for input, so an idle window still turns about 60 times a second.
constexpr Uint32 kEventWaitMs = 16;
constexpr int kModsView = 4;

// The views during which prepare_due holds back the background preparation.
bool netplay_view(int view) { return view == 3 || view == 7 || view == 8 || view == 9; }

// Replaces the texture on the GPU with one made from the current font atlas. It needs the OpenGL
// backend, so start installs it after the backend's init and finish removes it before the
// shutdown.
void recreate_font_texture() {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
}


struct Loop {
    Loop(LauncherPlatform& platform, LauncherModel& model, const LauncherTheme& t) : p(platform), m(model), theme(t) {}

    LauncherPlatform& p;
    LauncherModel& m;
    const LauncherTheme& theme;
    LauncherModPreparation job;
    EventFeed feed;
    // The font paths are members because fonts() passes their character pointers again at each
    // rebuild.
    std::string latin = asset("assets/fonts/LatoLatin-Regular.ttf");
    std::string japanese = asset("assets/fonts/NotoSansJP-Subset.ttf");
    std::string symbols = asset("assets/fonts/NotoSansSymbols2-Regular.ttf");
    // Starting at 0 makes the first call of fonts() see a changed scale and build the fonts.
    float font_scale = 0.0f;
    bool pad_nav_armed = false;
    bool nav_always = false;
    bool global_mouse = false;
    int smoke_limit = 0;
    int frames = 0;
    bool first_frame = true;

    void start();
    void run();
    void finish();

    bool turn();
    void events();
    void offer(SDL_Event& e);
    void fonts();
    void pads();
    void new_frame();
    void draw();
    bool prepare_due() const;
    void after_render();
    void present();
    void commit_modal();
};

void Loop::start() {
    launcher_boot_timing_mark("lks:backend_run:begin");
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // A null name stops ImGui from reading or writing its layout file.
    io.IniFilename = nullptr;
    const char* nav = SDL_getenv("LNG_NAV_ALWAYS");
    nav_always = nav && nav[0] == '1';
    g_th = &theme;
    ImGui_ImplSDL2_InitForOpenGL(p.window, p.gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");
    global_mouse = sdl_has_global_mouse(SDL_GetCurrentVideoDriver());
    set_font_texture_hook(recreate_font_texture);
    launcher_boot_timing_mark("lks:imgui_gl_ready");
    load_pictures(&m);
    launcher_boot_timing_mark("lks:textures_loaded");
    launcher_debug_init();
    recomp_moderation_load(asset("").c_str());
    smoke_limit = smoke_frame_limit(SDL_getenv("LNG_SMOKE_FRAMES"));
    // Publishes this loop's job; finish resets the pointer because the job ends with the loop.
    s_launch_commit = &job;
}

void Loop::run() {
    while (turn()) {
    }
}

// One frame; false once the loop is to end.
bool Loop::turn() {
    if (collect_commit_job(job, m, p)) return false;
    // The count rises before the test, so a limit of 3 lets three frames through and stops on the
    // fourth turn. A running job is not cut off: the close is left pending and the loop goes on
    // turning.
    if (smoke_limit > 0 && ++frames > smoke_limit) {
        if (!job.running) {
            p.close_requested = true;
            return false;
        }
        job.close_pending = true;
    }
    events();
    fonts();
    if (!job.running) pads();
    new_frame();
    draw();
    ImGui::Render();
    after_render();
    present();
    return true;
}

void Loop::events() {
    feed.begin_frame();
    SDL_Event e;
    // Waits for the first event, then drains the queue without waiting. On a timeout the frame
    // goes on with an empty feed.
    if (!SDL_WaitEventTimeout(&e, kEventWaitMs)) return;
    do {
        offer(e);
    } while (SDL_PollEvent(&e));
}

void Loop::offer(SDL_Event& e) {
    // Converted first, so that the capture and the feed see the same logical units.
    to_logical_units(e, p.window_per_logical);
    if (e.type == SDL_QUIT) {
        if (job.running) {
            job.close_pending = true;
        } else {
            p.close_requested = true;
        }
    }
    // While the job runs, events still reach the feed but can neither bind a control nor arm pad
    // navigation.
    if (job.running) {
        feed.pass(e);
        return;
    }
    // An event taken for a binding stops here, so the button being bound does not also operate the
    // interface.
    if (try_capture(&m, e)) return;
    if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONDOWN) pad_nav_armed = true;
    if (e.type == SDL_CONTROLLERBUTTONDOWN) footer_note_pad_button(e.cbutton.button);
    feed.pass(e);
}

void Loop::fonts() {
    // Runs every frame, even when the fonts stay, because the steps after it use the platform's
    // sizes and scale.
    launcher_platform_refresh_metrics(&p);
    if (p.ui_scale == font_scale && !g_emoji_atlas_dirty) return;
    apply_scale(theme, p.ui_scale, {latin.c_str(), japanese.c_str(), symbols.c_str()});
    font_scale = p.ui_scale;
    if (first_frame) launcher_boot_timing_mark("lks:fonts_built");
}

void Loop::pads() {
    // The poll comes first, as the steps below work on the pad states and count it fills in.
    g_pad_count = launcher_input_poll(g_pads, kLauncherPads, m.gyro_offered);
    launcher_binds_sync_psx_pad_sources(&m, g_pads, g_pad_count);
    launcher_binds_hydrate_snes_pad_names(&m, g_pads, g_pad_count);
    capture_held_dpad(&m);
}

void Loop::new_frame() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // The flag is set or cleared on every frame, before ImGui::NewFrame reads it.
    if (gamepad_nav_wanted(m, job.running, pad_nav_armed))
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    else
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplSDL2_NewFrame();
    feed.feed_mouse(io);
    WindowView view;
    view.has_window = p.window != nullptr;
    if (p.window) {
        const Uint32 flags = SDL_GetWindowFlags(p.window);
        view.minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
        // The global position counts only when the video driver supports it and the window has the
        // input focus.
        view.global_mouse = global_mouse && (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(p.window, &wx, &wy);
        // Desktop position minus window position: 500 with the window at 120 gives 380.
        view.mouse_in_window = ImVec2(static_cast<float>(gx - wx), static_cast<float>(gy - wy));
    }
    // Comes after the SDL backend's new frame, which writes the display size into io, and before
    // ImGui::NewFrame uses it.
    apply_logical_units(io, p, view);
}

void Loop::draw() {
    ImGui::NewFrame();
    if (nav_always) keep_nav_cursor_visible();
    if (job.running)
        commit_modal();
    else
        draw_launcher_window(&m, theme);
}

void Loop::commit_modal() { draw_preparing_modal(theme, job.close_pending); }

// The background preparation runs only while the launcher idles on a screen of its own.
bool Loop::prepare_due() const {
    return !job.running && m.launch_result == 0 && !p.close_requested && m.media_chosen && !m.job_running &&
           !netplay_view(m.view) && !ImGui::IsAnyItemActive() &&
           !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

void Loop::after_render() {
    if (prepare_due()) {
        const int result = job.prepare_if_changed(m.mod_provider, m.resume_mode, launcher_model_effective_rom_path(&m));
        // A failure shows its message on the mods view, using the commit error if the preparation
        // left none. A finished preparation clears the old message; other results leave it alone.
        if (result == kModPrepareFailed) {
            launcher_text_set(m.mods_status, job.prepare_error[0] ? job.prepare_error : job.commit_error);
            launcher_model_set_view(&m, kModsView);
        } else if (result == kModPrepareDone) {
            m.mods_status[0] = '\0';
        }
    }
    // A start requested while the launcher is closing still starts the job, but with the close
    // already pending.
    if (job.start_requested) {
        if (p.close_requested) job.close_pending = true;
        job.start();
    }
}

void Loop::present() {
    glViewport(0, 0, p.drawable_w, p.drawable_h);
    glClearColor(theme.bg.r, theme.bg.g, theme.bg.b, theme.bg.a);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Debug steps wait while the job runs; one that is due then asks for the close instead.
    if (!job.running)
        launcher_debug_step(&p, &m);
    else if (launcher_debug_step_pending(&p))
        job.close_pending = true;
    launcher_platform_present(&p);
    if (first_frame) launcher_boot_timing_mark("lks:first_swap");
    first_frame = false;
}

void Loop::finish() {
    launcher_boot_timing_mark("lks:action_requested");
    launcher_input_shutdown();
    launcher_boot_timing_mark("lks:input_closed");
    // Pictures and the font hook go while the OpenGL backend still exists, and the ImGui context
    // goes last, after both backends.
    free_pictures();
    set_font_texture_hook(nullptr);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    launcher_boot_timing_mark("lks:backend_closed");
    decide_launch_result(m, p.close_requested);
    s_launch_commit = nullptr;
    // The thread has to be joined before the loop object is destroyed, since destroying a joinable
    // std::thread ends the program.
    if (job.thread.joinable()) job.thread.join();
    g_th = nullptr;
}

}  // namespace
}  // namespace kelvarune::launcher

int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme& theme) {
    // Returns 2 when there is nothing to run in, before any setup and without touching the model.
    if (!platform || !model || !platform->window) {
        std::fprintf(stderr, "[lks] no launcher window to run in\n");
        return 2;
    }
    kelvarune::launcher::Loop loop(*platform, *model, theme);
    loop.start();
    loop.run();
    loop.finish();
    return model->launch_result;
}

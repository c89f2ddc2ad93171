/*
 * Opens and closes the window and everything that hangs on it. Opening builds a backend in a local
 * pointer, in order of need: window, renderer, game texture, ImGui, then input, audio and colour
 * table. The HostWindow receives it only at the end, so an earlier failure simply lets the
 * backend's destructor release what exists so far. Environment variables can override vsync,
 * density, insets, touch controls and the screen kind.
 */
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/host_clock.h"
#include "base/env_switch.h"
#include "host/window/window_backend.h"
#include "host/window/window_env.h"

namespace kelvarune {

namespace {

constexpr float kMmPerInch = 25.4f;
constexpr float kMinDpi = 40.0f;

// The format must hold exactly one %s, which receives SDL's last error. It returns false so that a
// caller can log and fail in one statement.
bool fail(const char* format) {
    std::fprintf(stderr, format, SDL_GetError());
    std::fflush(stderr);
    return false;
}

// A failure here is logged but does not stop open, so the window comes up without sound or
// controllers.
void init_subsystems() {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        fail("host_window: SDL_InitSubSystem(AUDIO) failed: %s\n");
    }
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_WasInit(SDL_INIT_SENSOR)) return;
    // Both hints have to be set before the controller subsystem starts, since the joystick drivers
    // consult them then.
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
        fail("host_window: SDL controller/sensor init failed: %s\n");
    }
}

void read_safe_insets(HostWindow::Backend& b) {
    const char* text = std::getenv("KELVARUNE_SAFE_INSETS");
    int v[4];
    // It takes all four numbers or none, in the order left, top, right, bottom. "0,48,0" matches
    // only three and changes nothing, while "-5,48,0,20" is stored as 0,48,0,20.
    if (!text || std::sscanf(text, "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) != 4) return;
    for (int i = 0; i < 4; ++i) b.insets[i] = v[i] < 0 ? 0 : v[i];
    b.insets_from_env = true;
}

// Keeps two densities: display_px_per_mm follows the display, and px_per_mm may be forced through
// the environment. A failed query or a reading under 40 dpi leaves 96, which is about 3.78 pixels
// per mm. Forcing 254 makes px_per_mm 10 and leaves the display value alone.
void read_density(HostWindow::Backend& b) {
    float dpi = 96.0f;
    const int display = SDL_GetWindowDisplayIndex(b.window);
    float diagonal = 0.0f;
    if (display >= 0 && SDL_GetDisplayDPI(display, &diagonal, nullptr, nullptr) == 0 && diagonal >= kMinDpi) {
        dpi = diagonal;
    }
    b.display_px_per_mm = dpi / kMmPerInch;
    if (const char* text = std::getenv("KELVARUNE_TOUCH_DPI")) {
        const double forced = std::strtod(text, nullptr);
        if (forced >= kMinDpi) {
            dpi = static_cast<float>(forced);
            b.density_from_env = true;
        }
    }
    b.px_per_mm = dpi / kMmPerInch;
}

const char* scaler_name(const HostWindow::Backend& b) { return b.sharp ? "sharp" : b.linear ? "linear" : "nearest"; }

// A synchronised renderer when asked for, else an accelerated one, else the software one.
bool create_renderer(HostWindow::Backend& b) {
    // KELVARUNE_NO_VSYNC wins when both switches are on.
    if (env_switch_on("KELVARUNE_VSYNC") && !env_switch_on("KELVARUNE_NO_VSYNC")) {
        b.renderer = SDL_CreateRenderer(b.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!b.renderer) {
            fail("host_window: synchronized renderer unavailable; falling back to unsynchronized presentation: %s\n");
        }
    }
    if (!b.renderer) b.renderer = SDL_CreateRenderer(b.window, -1, SDL_RENDERER_ACCELERATED);
    if (!b.renderer) {
        fail("host_window: accelerated renderer failed: %s\n");
        b.renderer = SDL_CreateRenderer(b.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!b.renderer) return fail("host_window: SDL_CreateRenderer failed: %s\n");
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(b.renderer, &info) == 0) {
        std::fprintf(stderr, "host_window: renderer=%s flags=0x%08x vsync=%s%s scaler=%s\n",
                     info.name ? info.name : "unknown", info.flags,
                     (info.flags & SDL_RENDERER_PRESENTVSYNC) ? "yes" : "no", b.resize_driven ? " (adaptive)" : "",
                     scaler_name(b));
        std::fflush(stderr);
    }
    return true;
}

bool create_window(HostWindow::Backend& b) {
    // SDL reads this hint when a texture is created, so it is set before there are any.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, b.linear ? "linear" : "nearest");
    uint32_t flags = SDL_WINDOW_SHOWN;
    if (b.extended || b.resize_driven || b.resizable) flags |= SDL_WINDOW_RESIZABLE;
    b.window = SDL_CreateWindow(b.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, b.scale * b.view_w,
                                b.scale * b.view_h, flags);
    if (!b.window) return fail("host_window: SDL_CreateWindow failed: %s\n");
    // Has to follow window creation, because the density is that of the display the window landed
    // on.
    read_density(b);
    return true;
}

bool create_game_texture(HostWindow::Backend& b) {
    // Only a plain 240x160 view that is not resize driven gets SDL's logical size, which scales
    // drawing coordinates to the output. The other views draw in output pixels.
    if (b.extended || b.resize_driven) {
        SDL_SetRenderDrawColor(b.renderer, 0, 0, 0, 255);
    } else {
        SDL_RenderSetLogicalSize(b.renderer, b.view_w, b.view_h);
    }
    b.game_texture =
        SDL_CreateTexture(b.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, b.view_w, b.view_h);
    if (!b.game_texture) return fail("host_window: SDL_CreateTexture failed: %s\n");
    SDL_SetTextureScaleMode(b.game_texture, texture_scale_mode(b));
    return true;
}

void build_color_table(HostWindow::Backend& b, const char* screen) {
    runtime::ScreenKind kind = runtime::ScreenKind::kRaw;
    if (screen) runtime::screen_kind_from_name(screen, kind);
    // Applied after the caller's choice, so the environment has the last word.
    if (const char* forced = std::getenv("KELVARUNE_SCREEN")) runtime::screen_kind_from_name(forced, kind);
    runtime::ColorSettings settings;
    settings.screen_kind = static_cast<int32_t>(kind);
    b.lut.emplace(settings);
    // An identity table needs no buffer. Otherwise it holds three bytes per pixel, 115200 for
    // 240x160, and upload checks for exactly that size.
    if (!b.lut->identity()) b.converted.assign(static_cast<size_t>(b.view_w) * b.view_h * 3, 0);
}

std::unique_ptr<HostWindow::Backend> make_backend(int scale, int width, int height, const char* title,
                                                  bool linear_filter, bool sharp_filter, bool resize_driven_view,
                                                  bool resizable) {
    auto b = std::make_unique<HostWindow::Backend>();
    // Each side falls back separately: width 0 with height 200 gives 240x200, which then counts as
    // extended.
    b->view_w = width <= 0 ? 240 : width;
    b->view_h = height <= 0 ? 160 : height;
    b->scale = scale < 1 ? 1 : scale;
    b->extended = b->view_w != 240 || b->view_h != 160;
    b->resize_driven = resize_driven_view;
    b->resizable = resizable;
    b->sharp = sharp_filter;
    // Sharp wins when both filters are asked for, so at most one of the two flags is set.
    b->linear = linear_filter && !sharp_filter;
    b->title = title ? title : "kelvarune";
    // The variable's presence decides whether the defaults are replaced. Present but switched off,
    // it turns both flags off.
    if (std::getenv("KELVARUNE_TOUCH_CONTROLS")) {
        b->input.touch.touch_controls = b->input.touch.pad_visible = env_switch_on("KELVARUNE_TOUCH_CONTROLS");
    }
    read_safe_insets(*b);
    return b;
}

}  // namespace

// Releases in reverse order of creation: ImGui's renderer half and the textures depend on the
// renderer, and the renderer on the window. The pointers are tested because a failed open can
// leave some of them null.
HostWindow::Backend::~Backend() {
    stop_imgui(*this);
    if (sharp_target) SDL_DestroyTexture(sharp_target);
    if (game_texture) SDL_DestroyTexture(game_texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
}

SDL_ScaleMode texture_scale_mode(const HostWindow::Backend& b) {
    return b.linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
}

void log_display_mode(SDL_Window* window, const char* label) {
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return;
    std::fprintf(stderr, "host_window: %s display=%d mode=%dx%d@%dHz\n", label, display, mode.w, mode.h,
                 mode.refresh_rate);
    std::fflush(stderr);
}

HostWindow::HostWindow() = default;

HostWindow::~HostWindow() { close(); }

// Here a window needs a display to go to: an X or Wayland display, or a video driver chosen
// through SDL's own variable (the dummy and offscreen drivers need no display).
bool HostWindow::is_available() {
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        // A variable set to an empty string counts as unset.
        if (v && *v) return true;
    }
    return false;
}

bool HostWindow::open(int scale, int width, int height, const char* title, const char* screen, bool linear_filter,
                      bool sharp_filter, bool resize_driven_view, bool resizable) {
    // The arguments are ignored when a window is already open; close it first to apply new ones.
    if (is_open()) return true;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return fail("host_window: SDL_InitSubSystem(VIDEO) failed: %s\n");
    }
    init_subsystems();
    std::unique_ptr<Backend> b =
        make_backend(scale, width, height, title, linear_filter, sharp_filter, resize_driven_view, resizable);
    if (!create_window(*b) || !create_renderer(*b)) return false;
    log_display_mode(b->window, "open");
    b->cadence.set_up_from_environment(host_clock().frequency());
    if (!create_game_texture(*b) || !start_imgui(*b)) return false;
    // From here on no step makes open return false.
    input::open_first_controller(b->input);
    input::open_device_gyro(b->input);
    audio_open(b->audio);
    build_color_table(*b, screen);
    backend_ = std::move(b);
    open_ = true;
    // Comes last, so haptic pulses cannot reach a half-built window.
    set_haptic_window(this);
    return true;
}

void HostWindow::close() {
    // The destructor calls this again after an explicit close, so a missing backend is normal.
    // Cadence and audio are finished here because the destructor of Backend does not call either
    // function.
    if (backend_) {
        backend_->cadence.write_file();
        audio_close(backend_->audio);
    }
    // Cleared before the backend is freed, so the global pointer does not outlast what it leads
    // to.
    clear_haptic_window(this);
    backend_.reset();
    open_ = false;
}

}  // namespace kelvarune

/*
 * Brings up SDL, one window and its OpenGL context, and tears them down again. Opening goes
 * through hints and SDL start, a first size guess, window and context creation, a metrics refresh,
 * and then a second fit that knows the real scale and borders. A step that fails undoes the
 * earlier ones, with SDL itself shut down only if s_quit_sdl says so. Environment variables can
 * replace the measured scale and usable screen area, and they feed both size passes.
 */
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "host/program_run.h"
#include "launcher/platform/launcher_boot_timing.h"
#include "launcher/platform/launcher_gl.h"
#include "launcher/platform/launcher_platform.h"

namespace {

using kelvarune::launcher::forced_bounds;
using kelvarune::launcher::forced_scale;
using kelvarune::launcher::WindowSize;

// Read by failed opens as well as by close, so a caller that wants SDL kept alive must clear it
// before opening.
bool s_quit_sdl = true;

struct Hint {
    const char* name;
    const char* value;
    SDL_HintPriority priority;
};

// DEFAULT entries give way to a value already set at a higher priority. With DPI scaling off,
// Windows window coordinates are plain pixels, which is why the scale there has to come from the
// display's DPI.
constexpr Hint kHints[] = {
    {"SDL_WINDOWS_DPI_AWARENESS", "permonitorv2", SDL_HINT_NORMAL},
    {"SDL_WINDOWS_DPI_SCALING", "0", SDL_HINT_NORMAL},
    {"SDL_JOYSTICK_HIDAPI_PS5", "1", SDL_HINT_DEFAULT},
    {"SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1", SDL_HINT_DEFAULT},
    {"SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0", SDL_HINT_DEFAULT},
};

float env_forced_scale() { return forced_scale(SDL_getenv("LNG_FORCE_SCALE")); }

bool env_forced_bounds(SDL_Rect* bounds) {
    int w = 0;
    int h = 0;
    // The rectangle is written only on success, so the caller can go on to ask SDL for the real
    // bounds.
    if (!forced_bounds(SDL_getenv("LNG_FORCE_USABLE_BOUNDS"), &w, &h)) return false;
    *bounds = {0, 0, w, h};
    return true;
}

// Hidden only for a scripted test run: both variables present, whatever they hold.
bool test_hidden() { return SDL_getenv("LNG_TEST_HIDDEN") && SDL_getenv("LNG_SCRIPT"); }

void quit_sdl_if_asked() {
    if (s_quit_sdl) SDL_Quit();
}

// Drivers whose windows nobody sees: a launcher there would wait for a click that never comes.
constexpr const char* kUnseenDrivers[] = {"offscreen", "dummy"};

bool driver_unseen(const char* driver) {
    for (const char* unseen : kUnseenDrivers) {
        if (driver && SDL_strcasecmp(driver, unseen) == 0) return true;
    }
    return false;
}

bool start_sdl() {
    // Hints go in before SDL_Init, because the video driver reads the DPI ones while it starts.
    for (const Hint& hint : kHints) SDL_SetHintWithPriority(hint.name, hint.value, hint.priority);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
        std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver_unseen(driver)) {
        std::fprintf(stderr, "[launcher] no display: the %s video driver shows no window\n", driver);
        quit_sdl_if_asked();
        return false;
    }
    SDL_version linked{};
    SDL_GetVersion(&linked);
    std::fprintf(stderr, "[launcher] SDL runtime %u.%u.%u (%s)\n", linked.major, linked.minor, linked.patch,
                 SDL_GetRevision());
    // Context attributes must be set before the window is created, since the window's pixel format
    // is chosen from them. No depth buffer is requested.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    return true;
}

WindowSize first_size(int w, int h) {
    WindowSize size{w, h};
    SDL_Rect usable{};
    if (w > 0 && h > 0 && (env_forced_bounds(&usable) || SDL_GetDisplayUsableBounds(0, &usable) == 0))
        size = kelvarune::launcher::first_window_size(w, h, usable.w, usable.h);
    // The forced scale multiplies the already shrunk size, so 1280 x 720 at 2 becomes 2560 x 1440
    // even on a smaller screen; fit_to_screen limits it later.
    if (const float v = env_forced_scale(); v > 0.0f) size = {static_cast<int>(w * v), static_cast<int>(h * v)};
    return size;
}

// Sets the window's size and centres it inside `bounds` past its borders.
void place(SDL_Window* window, const SDL_Rect& bounds, int top, int left, int bottom, int right, int w, int h) {
    SDL_SetWindowSize(window, w, h);
    // SDL positions the client area, so the borders are added to the origin. With bounds 1920 x
    // 1040 at 0,0, a top border of 30, the others 8 and a 1280 x 720 window, x is 8 + 624 / 2 =
    // 320 and y is 30 + 282 / 2 = 171. The maximum keeps the title bar on screen when the window
    // is larger than the bounds.
    const int x = SDL_max(bounds.x + left, bounds.x + left + (bounds.w - w - left - right) / 2);
    const int y = SDL_max(bounds.y + top, bounds.y + top + (bounds.h - h - top - bottom) / 2);
    SDL_SetWindowPosition(window, x, y);
}

// The requested size in pixels, kept inside the screen; a window that cannot fit is maximised.
void fit_to_screen(LauncherPlatform* p, int w, int h) {
    const float u = p->ui_scale > 0.0f ? p->ui_scale : 1.0f;
    // Works from the size first requested, not the window's current one, so a forced scale is not
    // applied twice. ui_scale must already have been refreshed.
    const int scaled_w = static_cast<int>(w * u);
    const int scaled_h = static_cast<int>(h * u);
    SDL_Rect bounds{};
    const bool have_bounds =
        env_forced_bounds(&bounds) || SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(p->window), &bounds) == 0;
    if (!have_bounds) {
        // At scale 1 the window already has its size and SDL centred it on creation.
        if (u == 1.0f) return;
        SDL_SetWindowSize(p->window, scaled_w, scaled_h);
        SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    } else {
        int top = 0;
        int left = 0;
        int bottom = 0;
        int right = 0;
        SDL_GetWindowBordersSize(p->window, &top, &left, &bottom, &right);
        // 16 logical units on each side: at scale 1.5 that is 2 * 24 = 48 pixels per dimension.
        const int margin = 2 * static_cast<int>(16 * u);
        const int room_w = bounds.w - left - right - margin;
        const int room_h = bounds.h - top - bottom - margin;
        // When borders and margin leave no room at all, the scaled size is applied unclamped and
        // the window is not maximised.
        if (room_w <= 0 || room_h <= 0 || (scaled_w <= room_w && scaled_h <= room_h)) {
            place(p->window, bounds, top, left, bottom, right, scaled_w, scaled_h);
        } else {
            // The clamped size is set before maximising so that restoring the window brings back
            // one that fits.
            place(p->window, bounds, top, left, bottom, right, SDL_min(room_w, scaled_w), SDL_min(room_h, scaled_h));
            SDL_MaximizeWindow(p->window);
        }
    }
    launcher_platform_refresh_metrics(p);
}

// Gives the pixels per logical unit. A drawable wider than the window is itself the scale: 2880
// over 1440 gives 2. When the two match, the horizontal DPI decides, with 96 as scale 1, so 144
// DPI gives 1.5. An empty window or drawable skips the division and uses the DPI alone, never
// below 1.
float base_scale(SDL_Window* window, int ww, int dw) {
    float dpi = 0.0f;
    const bool have_dpi = SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window), nullptr, &dpi, nullptr) == 0 && dpi > 0.0f;
    if (ww <= 0 || dw <= 0) return have_dpi ? SDL_max(dpi / 96.0f, 1.0f) : 1.0f;
    const float r = static_cast<float>(dw) / ww;
    if (r > 1.001f || !have_dpi) return r;
    return SDL_max(dpi / 96.0f, r);
}

}  // namespace

extern "C" bool launcher_platform_open(LauncherPlatform* p, const char* title, int width, int height) {
    if (!p) return false;
    *p = LauncherPlatform{};
    launcher_boot_timing_mark("lks:platform_open:begin");
    // Without a display the game starts as it would without a launcher; nothing to report.
    if (!kelvarune::display_present()) return false;
    // SDL requires this before SDL_Init in a program that does not enter through SDL's own main.
    SDL_SetMainReady();
    if (!start_sdl()) return false;
    const WindowSize size = first_size(width, height);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    const bool hidden = test_hidden();
    if (hidden) flags |= SDL_WINDOW_HIDDEN;
    p->window = SDL_CreateWindow(title ? title : "Launcher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                                 size.h, flags);
    if (!p->window) {
        std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
        quit_sdl_if_asked();
        return false;
    }
    p->gl_context = SDL_GL_CreateContext(p->window);
    if (!p->gl_context) {
        std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        SDL_DestroyWindow(p->window);
        p->window = nullptr;
        quit_sdl_if_asked();
        return false;
    }
    SDL_GL_MakeCurrent(p->window, p->gl_context);
    SDL_GL_SetSwapInterval(1);
    if (!hidden) SDL_RaiseWindow(p->window);
    // fit_to_screen multiplies by ui_scale, so the metrics have to exist first; it refreshes them
    // again after resizing.
    launcher_platform_refresh_metrics(p);
    if (width > 0 && height > 0) fit_to_screen(p, width, height);
    launcher_boot_timing_mark("lks:platform_open:window+gl_ready");
    return true;
}

extern "C" void launcher_platform_refresh_metrics(LauncherPlatform* p) {
    if (!p || !p->window) return;
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(p->window, &ww, &wh);
    SDL_GL_GetDrawableSize(p->window, &p->drawable_w, &p->drawable_h);
    const float forced = env_forced_scale();
    p->ui_scale = forced > 0.0f ? forced : base_scale(p->window, ww, p->drawable_w);
    p->window_per_logical = 1.0f;
    p->logical_w = ww;
    p->logical_h = wh;
    // Where window coordinates are pixels, or the scale is forced, the logical size is the
    // drawable divided by the scale: 1920 pixels at 1.5 give 1280 units and 1.5 window coordinates
    // per unit. Otherwise, as with a 1440 window over 2880 pixels, window coordinates already are
    // logical units and the ratio stays 1.
    if (p->ui_scale > 1.0f && ww > 0 && (ww == p->drawable_w || forced > 0.0f)) {
        p->logical_w = static_cast<int32_t>(p->drawable_w / p->ui_scale);
        p->logical_h = static_cast<int32_t>(p->drawable_h / p->ui_scale);
        // Dividing by the truncated logical width makes the window's right edge map exactly onto
        // the logical one.
        if (p->logical_w > 0) p->window_per_logical = static_cast<float>(ww) / p->logical_w;
    }
}

extern "C" void launcher_platform_set_icon(LauncherPlatform* p, const char* image_path) {
    if (!p || !p->window || !image_path || !*image_path) return;
    int w = 0;
    int h = 0;
    unsigned char* pixels = launcher_image_load_rgba(image_path, &w, &h);
    if (!pixels) return;
    // The masks read bytes in R, G, B, A order on a little-endian machine. The surface borrows the
    // pixels instead of copying them, so they are freed only after it.
    SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(pixels, w, h, 32, w * 4, 0x000000FF, 0x0000FF00, 0x00FF0000,
                                                    0xFF000000);
    if (surface) {
        SDL_SetWindowIcon(p->window, surface);
        SDL_FreeSurface(surface);
    }
    launcher_image_free(pixels);
}

extern "C" void launcher_platform_present(LauncherPlatform* p) {
    if (p && p->window) SDL_GL_SwapWindow(p->window);
}

extern "C" void launcher_platform_close(LauncherPlatform* p) {
    if (!p) return;
    // The context goes before the window it was made for. Nulling both pointers lets a second
    // close skip them, though it still resets the attributes and may quit SDL.
    if (p->gl_context) SDL_GL_DeleteContext(p->gl_context);
    if (p->window) SDL_DestroyWindow(p->window);
    p->gl_context = nullptr;
    p->window = nullptr;
    // If SDL stays up, windows created later start from its default attributes rather than this
    // 3.3 core setup.
    SDL_GL_ResetAttributes();
    quit_sdl_if_asked();
}

extern "C" void launcher_platform_set_quit_sdl(bool quit) { s_quit_sdl = quit; }

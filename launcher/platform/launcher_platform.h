#pragma once
#include <stdint.h>

struct SDL_Window;

// The launcher's one SDL2 window with its OpenGL 3.3 core context, and the metrics that turn
// window pixels into the launcher's logical units. Main thread only.
extern "C" {

typedef struct LauncherPlatform {
    SDL_Window* window;  // null when closed
    void* gl_context;    // SDL_GLContext; null when closed
    int32_t logical_w;
    int32_t logical_h;
    int32_t drawable_w;
    int32_t drawable_h;
    float ui_scale;            // pixels per logical unit
    float window_per_logical;  // window coordinates per logical unit, for the mouse
    bool close_requested;      // screen state: the screen loop sets it when the window is to close
} LauncherPlatform;

bool launcher_platform_open(LauncherPlatform* platform, const char* title, int width, int height);
void launcher_platform_refresh_metrics(LauncherPlatform* platform);
void launcher_platform_set_icon(LauncherPlatform* platform, const char* image_path);
void launcher_platform_present(LauncherPlatform* platform);
// Tolerates a half-open record; shuts SDL down unless told to keep it for the game.
void launcher_platform_close(LauncherPlatform* platform);
void launcher_platform_set_quit_sdl(bool quit);

}

namespace kelvarune::launcher {

struct WindowSize {
    int w;
    int h;
};

// The first window size for a requested w x h on a usable area: shrunk to fit 64 pixels inside
// it, but kept at 820 x 600 or more where the area allows.
WindowSize first_window_size(int w, int h, int usable_w, int usable_h);

// LNG_FORCE_SCALE's value when it is a number v with 1 < v <= 4; 0 otherwise.
float forced_scale(const char* value);

// LNG_FORCE_USABLE_BOUNDS's "%dx%d" with both values positive.
bool forced_bounds(const char* value, int* w, int* h);

}  // namespace kelvarune::launcher

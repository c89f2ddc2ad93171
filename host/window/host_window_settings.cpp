/*
 * Changes and reports the settings of an open window. Some setters call SDL at once, while the
 * anchor, margins and overlay callback are only stored and take effect when a later present reads
 * them. Without a backend setters do nothing and getters give fixed answers, so a value set before
 * opening is lost.
 */
#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "host/window/window_backend.h"

namespace kelvarune {

namespace {

constexpr int kMaxScale = 8;
// This table and the next are indexed by the same mode, 0 to 2, so their entries must stay in step
// with each other and with the clamp in set_fullscreen.
constexpr const char* kModeLabels[] = {"windowed", "fullscreen-borderless", "fullscreen-exclusive"};
constexpr uint32_t kModeFlags[] = {0, SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN};

}  // namespace

void HostWindow::set_title(const char* title) {
    Backend* b = backend();
    if (!b || !title) return;
    // Kept because the fps readout builds its title from this one and puts it back when turned
    // off.
    b->title = title;
    SDL_SetWindowTitle(b->window, title);
}

bool HostWindow::drawable_size(int* width, int* height) {
    if (!width || !height) return false;
    // Read once for the whole process: a fixed answer stays fixed across windows and resizes.
    static const std::pair<int, int> forced = [] {
        const char* text = std::getenv("KELVARUNE_FORCE_DRAWABLE");
        int w = 0;
        int h = 0;
        // Both sides must be positive: "1280x720" is used, while "1280" or "0x720" yields 0,0,
        // which means no override.
        if (!text || std::sscanf(text, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return std::pair<int, int>{0, 0};
        return std::pair<int, int>{w, h};
    }();
    Backend* b = backend();
    if (!b) return false;
    if (forced.first > 0) {
        *width = forced.first;
        *height = forced.second;
        return true;
    }
    // The renderer's output size is asked for only when the window reports a side of zero or less.
    SDL_GetWindowSize(b->window, width, height);
    if (*width > 0 && *height > 0) return true;
    return SDL_GetRendererOutputSize(b->renderer, width, height) == 0 && *width > 0 && *height > 0;
}

bool HostWindow::set_surface_size(int width, int height) {
    Backend* b = backend();
    if (!b || width <= 0 || height <= 0) return false;
    if (width == b->view_w && height == b->view_h) return true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, b->linear ? "linear" : "nearest");
    // The new texture is made before the old one is destroyed, so a failure leaves the current
    // view intact.
    SDL_Texture* texture =
        SDL_CreateTexture(b->renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture) {
        std::fprintf(stderr, "host_window: dynamic SDL_CreateTexture failed: %s\n", SDL_GetError());
        std::fflush(stderr);
        return false;
    }
    SDL_SetTextureScaleMode(texture, texture_scale_mode(*b));
    SDL_DestroyTexture(b->game_texture);
    drop_sharp_target(*b);
    b->game_texture = texture;
    b->view_w = width;
    b->view_h = height;
    b->extended = width != 240 || height != 160;
    // Follows the view size so that upload's size check still passes: 480x160 needs 230400 bytes.
    if (b->lut && !b->lut->identity()) b->converted.assign(static_cast<size_t>(width) * height * 3, 0);
    return true;
}

void HostWindow::set_fullscreen(int mode) {
    Backend* b = backend();
    if (!b) return;
    mode = std::clamp(mode, 0, 2);
    if (mode == b->fullscreen) return;
    // The mode is stored only once SDL has accepted it, so a refused change leaves fullscreen()
    // reporting the old one.
    if (SDL_SetWindowFullscreen(b->window, kModeFlags[mode]) != 0) return;
    b->fullscreen = mode;
    log_display_mode(b->window, kModeLabels[mode]);
}

int HostWindow::fullscreen() const { return backend() ? backend()->fullscreen : 0; }

void HostWindow::adjust_scale(int delta) {
    Backend* b = backend();
    if (!b || b->fullscreen != 0) return;
    // Added in 64 bits so that a huge delta cannot overflow before the clamp. From scale 3, a
    // delta of 10 gives 8 and a delta of -5 gives 1.
    const int scale = static_cast<int>(std::clamp<int64_t>(int64_t{b->scale} + delta, 1, kMaxScale));
    if (scale == b->scale) return;
    b->scale = scale;
    SDL_SetWindowSize(b->window, scale * b->view_w, scale * b->view_h);
    // Recentres on the display the window is on; a failed lookup is negative and becomes display
    // 0.
    const int display = std::max(SDL_GetWindowDisplayIndex(b->window), 0);
    SDL_SetWindowPosition(b->window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

int HostWindow::window_scale() const { return backend() ? backend()->scale : 1; }

void HostWindow::set_volume(int percent) {
    if (Backend* b = backend()) b->volume = std::clamp(percent, 0, 100);
}

int HostWindow::volume() const { return backend() ? backend()->volume : 100; }

void HostWindow::push_audio_samples(const int16_t* samples, size_t count) {
    // The volume is passed with each push, so a change applies to samples pushed after it.
    if (Backend* b = backend()) audio_push(b->audio, samples, count, b->volume);
}

void HostWindow::set_audio_enabled(bool on) {
    if (Backend* b = backend()) audio_set_enabled(b->audio, on);
}

// The qualified name is required, because inside the class the member of the same name hides the
// free function.
bool HostWindow::audio_enabled() const { return backend() && kelvarune::audio_enabled(backend()->audio); }

void HostWindow::set_linear_filter(bool on) {
    Backend* b = backend();
    if (!b) return;
    // Turning linear on drops sharp, so the two are not on together; turning it off leaves sharp
    // as it was.
    if (on) {
        b->sharp = false;
        drop_sharp_target(*b);
    }
    b->linear = on;
    SDL_SetTextureScaleMode(b->game_texture, texture_scale_mode(*b));
}

bool HostWindow::linear_filter() const { return backend() && backend()->linear; }

void HostWindow::set_resize_driven_view(bool on) {
    Backend* b = backend();
    if (!b) return;
    b->resize_driven = on;
    // Any one of the three reasons keeps the window resizable, the same rule as at creation.
    SDL_SetWindowResizable(b->window, on || b->extended || b->resizable ? SDL_TRUE : SDL_FALSE);
}

void HostWindow::set_view_margins(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom) {
    if (Backend* b = backend()) b->margins = {left, right, top, bottom};
}

void HostWindow::set_host_overlay(OverlayCallback callback) {
    if (Backend* b = backend()) b->overlay = callback;
}

float HostWindow::px_per_mm() const { return backend() ? backend()->px_per_mm : kDefaultPxPerMm; }

void HostWindow::set_presentation_anchor_top(bool on) {
    if (Backend* b = backend()) b->anchor_top = on;
}

void HostWindow::set_fps_readout(bool on) {
    Backend* b = backend();
    if (!b || b->fps_on == on) return;
    b->fps_on = on;
    // Restarted on a real change only, since a repeated value has already returned above.
    b->fps.restart();
    if (!on) SDL_SetWindowTitle(b->window, b->title.c_str());
}

bool HostWindow::fps_readout() const { return backend() && backend()->fps_on; }

bool HostWindow::assist_tools_enabled() const { return backend() ? backend()->assist_tools : true; }

int HostWindow::fast_forward_multiplier() const { return backend() ? backend()->fast_forward_multiplier : 4; }

}  // namespace kelvarune

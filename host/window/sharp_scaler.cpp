/*
 * Copies the game picture to the window, in two stages when the sharp scaler applies. The picture
 * is first enlarged by a whole factor into a cached render target, which is then stretched
 * linearly to the final rectangle. If any sharp step fails, copy_picture falls back to a direct
 * copy.
 */
#include <SDL.h>

#include <cstdio>

#include "host/window/window_backend.h"

namespace kelvarune {

namespace {

// A message is not repeated until a target has been made again.
void report_once(HostWindow::Backend& b, const char* line) {
    if (b.sharp_fallback_reported) return;
    std::fputs(line, stderr);
    std::fflush(stderr);
    b.sharp_fallback_reported = true;
}

// A failed query counts as no limit, and so does a limit of zero or less; creating the texture
// then decides.
bool exceeds_limit(HostWindow::Backend& b, int32_t w, int32_t h) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(b.renderer, &info) != 0) return false;
    const int max_w = info.max_texture_width;
    const int max_h = info.max_texture_height;
    if ((max_w <= 0 || w <= max_w) && (max_h <= 0 || h <= max_h)) return false;
    char line[160];
    std::snprintf(line, sizeof line,
                  "host_window: sharp scaler target %dx%d exceeds renderer limit %dx%d; using nearest fallback\n", w,
                  h, max_w, max_h);
    report_once(b, line);
    return true;
}

// The render target of a whole-number prescale, reused while its size holds.
SDL_Texture* sharp_target(HostWindow::Backend& b, int32_t k) {
    const int32_t w = b.view_w * k;
    const int32_t h = b.view_h * k;
    if (b.sharp_target && b.sharp_w == w && b.sharp_h == h) return b.sharp_target;
    if (exceeds_limit(b, w, h)) {
        drop_sharp_target(b);
        return nullptr;
    }
    // The old target has the wrong size here, so it is freed before its replacement is created.
    drop_sharp_target(b);
    b.sharp_target = SDL_CreateTexture(b.renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!b.sharp_target) {
        char line[192];
        std::snprintf(line, sizeof line, "host_window: sharp scaler target creation failed: %s; using nearest fallback\n",
                      SDL_GetError());
        report_once(b, line);
        return nullptr;
    }
    // Without blending, the stretched copy replaces the destination pixels whatever their alpha.
    SDL_SetTextureBlendMode(b.sharp_target, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(b.sharp_target, SDL_ScaleModeLinear);
    // The size is stored only on success, so a failed creation is tried again at the next copy.
    b.sharp_w = w;
    b.sharp_h = h;
    b.sharp_fallback_reported = false;
    return b.sharp_target;
}

bool copy_sharp(HostWindow::Backend& b, const SDL_Rect& dst) {
    // For a 240x160 view shown at 750x500, k is 3: the target is 720x480 and only the last small
    // stretch is filtered.
    const int32_t k = sharp_prescale(b.rect, b.view_w, b.view_h);
    if (!b.sharp || k == 0 || !b.renderer) return false;
    SDL_Texture* target = sharp_target(b, k);
    if (!target) return false;
    const bool ok = SDL_SetRenderTarget(b.renderer, target) == 0 &&
                    SDL_RenderCopy(b.renderer, b.game_texture, nullptr, nullptr) == 0;
    // Runs on failure too; otherwise later drawing would land in the texture.
    SDL_SetRenderTarget(b.renderer, nullptr);
    return ok && SDL_RenderCopy(b.renderer, target, nullptr, &dst) == 0;
}

}  // namespace

// Clearing pointer and size makes repeated calls harmless and forces the next lookup to create a
// target.
void drop_sharp_target(HostWindow::Backend& b) {
    if (b.sharp_target) SDL_DestroyTexture(b.sharp_target);
    b.sharp_target = nullptr;
    b.sharp_w = 0;
    b.sharp_h = 0;
}

void copy_picture(HostWindow::Backend& b) {
    if (!b.extended && !b.resize_driven) {
        // No destination is given: the standard view leaves placement to the renderer.
        SDL_RenderCopy(b.renderer, b.game_texture, nullptr, nullptr);
        return;
    }
    // The extended layout yields an empty rectangle when the drawable is too small.
    if (b.rect.w <= 0 || b.rect.h <= 0) return;
    const SDL_Rect dst{b.rect.x, b.rect.y, b.rect.w, b.rect.h};
    if (copy_sharp(b, dst)) return;
    SDL_SetRenderTarget(b.renderer, nullptr);
    SDL_RenderCopy(b.renderer, b.game_texture, nullptr, &dst);
}

}  // namespace kelvarune

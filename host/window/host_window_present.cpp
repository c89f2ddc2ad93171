/*
 * Puts one RGB frame on the screen: the pixels are colour mapped and uploaded, the picture is
 * placed and copied, overlays go on top, and the result is shown. The placement is stored in the
 * backend, where the overlay pass and the touch code pick it up, so it has to be worked out before
 * them.
 */
#include <SDL.h>

#include <cstdio>

#include "host/host_clock.h"
#include "host/window/window_backend.h"

namespace kelvarune {

namespace {

void upload(HostWindow::Backend& b, const uint8_t* rgb) {
    // The caller's frame must hold this many bytes, in rows without padding: 720 bytes each at a
    // width of 240.
    const size_t bytes = static_cast<size_t>(b.view_w) * b.view_h * 3;
    const uint8_t* pixels = rgb;
    // The size test keeps the mapping from writing past a buffer of another view size; on a
    // mismatch the frame is shown unmapped.
    if (b.lut && !b.lut->identity() && b.converted.size() == bytes) {
        b.lut->map_rgb888(rgb, b.converted.data(), b.view_w, b.view_h);
        pixels = b.converted.data();
    }
    SDL_UpdateTexture(b.game_texture, nullptr, pixels, b.view_w * 3);
}

void layout_drawable(const HostWindow::Backend& b, int* w, int* h) {
    // A resize-driven view is laid out in window units. Other views use output pixels, and window
    // units only if that query fails.
    if (!b.resize_driven && SDL_GetRendererOutputSize(b.renderer, w, h) == 0) return;
    SDL_GetWindowSize(b.window, w, h);
}

void log_presentation(const HostWindow::Backend& b, int dw, int dh, const PresentRect& r) {
    int out_w = 0;
    int out_h = 0;
    int win_w = 0;
    int win_h = 0;
    SDL_Rect vp{};
    SDL_GetRendererOutputSize(b.renderer, &out_w, &out_h);
    SDL_GetWindowSize(b.window, &win_w, &win_h);
    SDL_RenderGetViewport(b.renderer, &vp);
    std::fprintf(stderr,
                 "host_window: presentation drawable=%dx%d output=%dx%d window=%dx%d viewport=%d,%d %dx%d "
                 "logical=%dx%d layout=%d,%d %dx%d\n",
                 dw, dh, out_w, out_h, win_w, win_h, vp.x, vp.y, vp.w, vp.h, b.view_w, b.view_h, r.x, r.y, r.w, r.h);
    std::fflush(stderr);
}

void lay_out(HostWindow::Backend& b) {
    LayoutRequest q;
    layout_drawable(b, &q.drawable_w, &q.drawable_h);
    q.view_w = b.view_w;
    q.view_h = b.view_h;
    q.extended = b.extended;
    q.resize_driven = b.resize_driven;
    q.anchor_top = b.anchor_top;
    q.inset_top = b.insets[1];
    const PresentRect r = compute_present_layout(q);
    // Compared before the new values are stored, while the pad layout is logged after, since it is
    // computed from the stored ones.
    const bool changed = q.drawable_w != b.drawable_w || q.drawable_h != b.drawable_h || r != b.rect;
    if (changed) log_presentation(b, q.drawable_w, q.drawable_h, r);
    b.drawable_w = q.drawable_w;
    b.drawable_h = q.drawable_h;
    b.rect = r;
    if (changed) log_pad_layout(b);
    // Runs on each frame, as margins or density can differ while the rectangle stays the same.
    publish_touch_presentation(b);
}

void present_timed(HostWindow::Backend& b) {
    if (!b.cadence.on()) {
        SDL_RenderPresent(b.renderer);
        return;
    }
    const HostClock& clock = host_clock();
    // Read right before presenting, so the record covers the whole call, including a wait for
    // vsync.
    const uint64_t t0 = clock.counter();
    SDL_RenderPresent(b.renderer);
    b.cadence.record(t0, clock.counter(), b.fullscreen != 0);
}

void update_fps_title(HostWindow::Backend& b) {
    if (!b.fps_on) return;
    std::string title;
    if (b.fps.on_present(host_clock().ticks_ms(), b.title, &title)) SDL_SetWindowTitle(b.window, title.c_str());
}

}  // namespace

void HostWindow::present(const uint8_t* rgb) {
    Backend* b = backend();
    if (!b || !rgb) return;
    upload(*b, rgb);
    SDL_SetRenderDrawColor(b->renderer, 7, 11, 20, 255);
    SDL_RenderClear(b->renderer);
    lay_out(*b);
    copy_picture(*b);
    run_overlay_pass(*b);
    present_timed(*b);
    update_fps_title(*b);
}

}  // namespace kelvarune

/*
 * Opens the host window from the run's arguments and the PPU's view size, then shows each new PPU
 * frame in it. The present hook and a direct call both go through one frame step, so they share
 * the counter shown last and the quit flag.
 */
#include "runtime/session/session_window.h"

#include "runtime/core/runtime_yield.h"

namespace kelvarune {

bool SessionWindow::open() {
    const Args& a = m_.args;
    const char* screen = a.screen.empty() ? nullptr : a.screen.c_str();
    if (!window_.open(a.scale, static_cast<int>(m_.ppu.frame_width()), static_cast<int>(m_.ppu.frame_height()),
                      m_.options.title, screen, a.linear_filter, a.sharp_filter, false, false)) {
        return false;
    }
    window_.set_host_overlay(m_.options.host_overlay);
    window_.set_view_margins(m_.ppu.margin_left(), m_.ppu.margin_right(), m_.ppu.margin_top(),
                             m_.ppu.margin_bottom());
    window_.set_fullscreen(a.fullscreen);
    window_.set_volume(a.volume);
    window_.set_fps_readout(m_.options.fps_readout_default != 0);
    if (!a.uncapped) pacer_.emplace(kGbaFrameRate);
    return true;
}

void SessionWindow::install_hooks() {
    runtime_set_frame_present_hook([this] { return frame(); });
    runtime_set_host_service_hook([this] { window_.service_events(); });
}

bool SessionWindow::frame() {
    const uint64_t counter = m_.ppu.frame_counter();
    // Meeting the same frame again neither presents nor paces it. The first call gets through
    // because the remembered counter starts at UINT64_MAX, and quit_ stays true once set.
    if (counter == shown_frame_) return quit_;
    shown_frame_ = counter;
    window_.present(m_.ppu.latched_frame());
    if (window_.pump().quit) quit_ = true;
    if (pacer_) pacer_->wait_for_next_frame();
    return quit_;
}

}  // namespace kelvarune

/*
 * Carries a change of view size through everything that depends on it. update first takes up a
 * waiting menu request, which can switch between a set size and one that follows the window, and
 * then, in the following mode, derives a geometry from the drawable. Both routes end in apply,
 * which returns early when the size is the same. Its order matters: the window has to accept the
 * size before the PPU changes, and the later steps read the PPU's new values.
 */
#include "runtime/session/input/session_view_step.h"

#include <algorithm>
#include <cstdio>

#include "gba/ppu/extended_view.h"
#include "host/window/host_window.h"
#include "host/touch/touch_hub.h"
#include "runtime/config/session_view.h"
#include "runtime/session/input/session_frame_start.h"

namespace kelvarune {

namespace {

// The value of RuntimeUiContext::view_mode that turns the resize-driven view on.
constexpr int32_t kAdaptiveMode = 2;
constexpr int32_t kDefaultTouchFactor = 4;
constexpr float kDefaultTouchPxPerMm = 16.0f;

bool any_margin(const gba::GbaPpu& ppu) {
    return (ppu.margin_left() | ppu.margin_right() | ppu.margin_top() | ppu.margin_bottom()) != 0;
}

}  // namespace

ViewStep::ViewStep(SessionMachine& m, HostWindow& window, std::vector<uint8_t>& frame)
    : m_(m),
      window_(window),
      frame_(frame),
      resize_driven_(resolve_resize_driven_view(m.options, m.args)),
      // The start-up view step has already handed the game its first margins.
      installer_called_(any_margin(m.ppu) && m.options.install_extended_view) {}

// Describes a picture for the touch layer when no window is open. Drawable and picture rectangle
// are equal and start at zero, so a 240x160 frame counts as a 960x640 surface with no border.
void ViewStep::publish_default_touch() const {
    const gba::GbaPpu& ppu = m_.ppu;
    TouchPresentation p{};
    p.drawable_w = p.rect_w = static_cast<int32_t>(ppu.frame_width()) * kDefaultTouchFactor;
    p.drawable_h = p.rect_h = static_cast<int32_t>(ppu.frame_height()) * kDefaultTouchFactor;
    p.integer_factor = kDefaultTouchFactor;
    p.view_w = ppu.frame_width();
    p.view_h = ppu.frame_height();
    p.margin_left = ppu.margin_left();
    p.margin_right = ppu.margin_right();
    p.margin_top = ppu.margin_top();
    p.margin_bottom = ppu.margin_bottom();
    p.px_per_mm = kDefaultTouchPxPerMm;
    TouchHub::instance().set_presentation(p);
}

bool ViewStep::apply(const ViewGeometry& g) {
    gba::GbaPpu& ppu = m_.ppu;
    // Only totals are compared: margins of 20 and 20 against 0 and 40 both make 280 wide and count
    // as unchanged.
    if (g.width == ppu.frame_width() && g.height == ppu.frame_height()) return false;
    const bool windowed = window_.is_open();
    // A refusal here leaves the PPU, the touch layer and the frame buffer at the old size, so they
    // still match.
    if (windowed && !window_.set_surface_size(static_cast<int>(g.width), static_cast<int>(g.height))) return false;
    ppu.set_view_margins(g.left, g.right, g.top, g.bottom);
    if (windowed) window_.set_view_margins(ppu.margin_left(), ppu.margin_right(), ppu.margin_top(), ppu.margin_bottom());
    if (m_.options.touch_provider && !windowed) publish_default_touch();
    m_.args.view_width = static_cast<int32_t>(ppu.frame_width());
    gba::publish_extended_view_geometry(ppu.margin_left(), ppu.margin_right(), any_margin(ppu));
    // The flag keeps the game's installer to one call, made at the first geometry with a margin.
    if (any_margin(ppu) && m_.options.install_extended_view && !installer_called_) {
        m_.options.install_extended_view(ppu.margin_left(), ppu.margin_right());
        installer_called_ = true;
    }
    // Called after the margins are set and published, so the game is shown the new view.
    call_frame_callback(m_);
    // Three bytes per pixel, cleared: 240x160 takes 115200 bytes. The old picture is gone, hence
    // the caller's full redraw.
    frame_.assign(size_t{ppu.frame_width()} * ppu.frame_height() * 3, 0);
    return true;
}

bool ViewStep::follow_window() {
    ViewRequest request{};
    if (m_.options.view_request) m_.options.view_request(&request, nullptr);
    // Set before the resize check, because the anchor applies to a fixed view as well.
    window_.set_presentation_anchor_top(request.anchor_top != 0);
    if (!resize_driven_) return false;
    int w = 0;
    int h = 0;
    if (!window_.drawable_size(&w, &h)) return false;
    ViewGeometry g;
    // With keep_native the geometry stays at its default values and the drawable's size has no
    // say.
    if (!request.keep_native) {
        ResizeViewInputs in;
        in.drawable_w = w;
        in.drawable_h = h;
        in.density = m_.args.view_density || m_.options.view_density_default == 1;
        in.max_width = m_.options.resize_max_width;
        in.max_height = m_.options.resize_max_height;
        in.pixel_size_mm = m_.options.pixel_size_mm;
        in.px_per_mm = window_.px_per_mm();
        in.view_zoom = m_.args.view_zoom;
        g = resize_view_geometry(in);
    }
    if (!apply(g)) return false;
    if (!m_.args.quiet) {
        const gba::GbaPpu& ppu = m_.ppu;
        std::fprintf(stderr, "[kelvarune:runtime] resize-driven view: drawable=%dx%d logical=%ux%u margins=%u/%u\n", w,
                     h, ppu.frame_width(), ppu.frame_height(), ppu.margin_left(), ppu.margin_right());
    }
    return true;
}

bool ViewStep::update() {
    if (menu_ && menu_->view_mode_pending) {
        // A request made while the window is closed waits for it.
        if (!window_.is_open()) return false;
        // Cleared before the size is applied, so a fixed size the window refuses is not tried
        // again on the next frame.
        menu_->view_mode_pending = false;
        resize_driven_ = menu_->view_mode == kAdaptiveMode;
        window_.set_resize_driven_view(resize_driven_);
        // A fixed or native choice ends here; an adaptive one goes on to measure the window in the
        // same call.
        if (!resize_driven_) return apply(fixed_view_geometry(menu_->view_mode, m_.options.max_view_width));
    }
    if (!window_.is_open()) return false;
    return follow_window();
}

}  // namespace kelvarune

/*
 * Connects the window's backend to the input code: it hands over geometry and ImGui hooks for each
 * pump, draws the touch controls, tells the touch hub where the picture lies and passes settings
 * on. Sizes, insets and density are copied from the backend at each call, so they match the latest
 * layout. Haptic pulses can also come in through one process-wide window pointer, which opening
 * and closing a window maintain.
 */
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <cfloat>
#include <cstdio>

#include "host/input/pad_draw.h"
#include "host/touch/touch_hub.h"
#include "host/window/window_backend.h"

namespace kelvarune {

namespace {

// Not owned. It is null until a window has opened, and with two windows open the later one
// receives the pulses.
HostWindow* g_haptic_window = nullptr;

void to_imgui(void* host, const SDL_Event& e) {
    // The cast holds only for the Backend that pump_frame stored in the frame's host field.
    auto* b = static_cast<HostWindow::Backend*>(host);
    ImGui::SetCurrentContext(b->imgui);
    ImGui_ImplSDL2_ProcessEvent(&e);
}

// The touch that opened the menu must not also press one of its items.
void clear_imgui_mouse(void* host) {
    auto* b = static_cast<HostWindow::Backend*>(host);
    ImGui::SetCurrentContext(b->imgui);
    ImGuiIO& io = ImGui::GetIO();
    for (bool& down : io.MouseDown) down = false;
    // ImGui reads this position as no mouse at all, so no item is hovered either.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

}  // namespace

input::PadGeometry pad_geometry(const HostWindow::Backend& b) {
    input::PadGeometry g;
    g.px_per_mm = b.px_per_mm;
    g.insets = b.insets;
    g.drawable_w = b.drawable_w;
    g.drawable_h = b.drawable_h;
    g.rect_x = b.rect.x;
    g.rect_y = b.rect.y;
    g.rect_w = b.rect.w;
    g.rect_h = b.rect.h;
    return g;
}

input::PumpFrame pump_frame(HostWindow::Backend& b) {
    input::PumpFrame f;
    f.window_id = SDL_GetWindowID(b.window);
    // This size is in window units while the geometry is in drawable pixels; the two differ on a
    // high density display, so both are passed.
    SDL_GetWindowSize(b.window, &f.window_w, &f.window_h);
    f.geometry = pad_geometry(b);
    f.view_w = b.view_w;
    f.view_h = b.view_h;
    f.host = &b;
    // The hooks need a live context, so without ImGui the frame keeps its default values for them.
    if (b.imgui_up) {
        f.to_imgui = to_imgui;
        f.clear_imgui_mouse = clear_imgui_mouse;
    }
    return f;
}

void draw_touch_overlays(HostWindow::Backend& b, HostOverlay& overlay) {
    const input::InputState& s = b.input;
    // Uses the same geometry helper as pump_frame, so the pad is drawn from the values that the
    // input code is given.
    const input::PadLayout layout = input::compute_pad_layout(s.touch, pad_geometry(b));
    input::draw_touch_pad(s.touch, layout, s.fingers, b.px_per_mm, overlay);
    input::draw_pad_toggle(s.touch, layout, s.fingers, overlay);
    input::draw_engine_long_press(s.touch, s.menu != nullptr, TouchHub::instance(), b.px_per_mm, overlay);
}

void publish_touch_presentation(const HostWindow::Backend& b) {
    if (!input::touch_modes_on(b.input.touch)) return;
    TouchPresentation p{};
    p.drawable_w = b.drawable_w;
    p.drawable_h = b.drawable_h;
    p.rect_x = b.rect.x;
    p.rect_y = b.rect.y;
    p.rect_w = b.rect.w;
    p.rect_h = b.rect.h;
    p.integer_factor = b.rect.integer_factor;
    p.view_w = static_cast<uint32_t>(b.view_w);
    p.view_h = static_cast<uint32_t>(b.view_h);
    // The two arrays differ in order: margins run left, right, top, bottom, but insets run left,
    // top, right, bottom. Index 1 is therefore the right margin but the top inset.
    p.margin_left = b.margins[0];
    p.margin_right = b.margins[1];
    p.margin_top = b.margins[2];
    p.margin_bottom = b.margins[3];
    p.px_per_mm = b.px_per_mm;
    p.inset_left = b.insets[0];
    p.inset_top = b.insets[1];
    p.inset_right = b.insets[2];
    p.inset_bottom = b.insets[3];
    TouchHub::instance().set_presentation(p);
}

void log_pad_layout(const HostWindow::Backend& b) {
    if (!b.input.touch.touch_controls) return;
    const input::PadLayout o = input::compute_pad_layout(b.input.touch, pad_geometry(b));
    std::fprintf(stderr,
                 "host_window: touch pad layout dpad=%.1f,%.1f reach=%.1f a=%.1f,%.1f b=%.1f,%.1f radius=%.1f "
                 "toggle=%.1f,%.1f %.1fx%.1f\n",
                 o.dpad_x, o.dpad_y, o.dpad_reach, o.a_x, o.a_y, o.b_x, o.b_y, o.a_radius, o.toggle_rect_x,
                 o.toggle_rect_y, o.toggle_rect_w, o.toggle_rect_h);
    std::fflush(stderr);
}

void HostWindow::load_input_config(const char* directory, bool assist_tools_default, int fast_forward_default) {
    Backend* b = backend();
    if (!b || !directory) return;
    input::load_input_config(b->input.config, directory, assist_tools_default, fast_forward_default);
    // The getters read the backend's own fields and not the config, so loaded values have to be
    // copied across.
    b->assist_tools = b->input.config.assist_tools;
    b->fast_forward_multiplier = b->input.config.fast_forward_multiplier;
}

void HostWindow::haptic_pulse(int duration_ms, float strength) {
    if (Backend* b = backend()) input::haptic_pulse(b->input, duration_ms, strength);
}

void HostWindow::set_runtime_ui(RecompRuntimeUi* ui) {
    if (Backend* b = backend()) b->input.menu = ui;
}

void HostWindow::configure_touch(bool game_touch_policy, uint32_t claims, int32_t pad_default,
                                 bool mouse_touch_emulation) {
    Backend* b = backend();
    // The settings live in the backend, so a call before open is lost and a reopened window needs
    // it again.
    if (!b) return;
    input::configure_touch(b->input.touch, TouchHub::instance(), game_touch_policy, claims, pad_default,
                           mouse_touch_emulation, b->px_per_mm, b->insets);
}

bool HostWindow::touch_pad_visible() const { return backend() && backend()->input.touch.pad_visible; }

void HostWindow::set_touch_pad_visible(bool visible) {
    if (Backend* b = backend()) input::set_pad_visible(b->input.touch, b->input.fingers, visible);
}

void HostWindow::set_touch_config_dir(const char* dir) {
    Backend* b = backend();
    if (!b || !dir) return;
    b->input.touch.config_dir = dir;
    input::ini_scan_section(b->input.touch.config_dir + "/config.ini", b->input.touch);
}

void set_haptic_window(HostWindow* window) { g_haptic_window = window; }

void clear_haptic_window(HostWindow* window) {
    // Only the window holding the slot may empty it. If A opens, then B, closing A leaves B's
    // pulses working.
    if (g_haptic_window == window) g_haptic_window = nullptr;
}

void host_haptic_pulse(int duration_ms, float strength) {
    if (g_haptic_window && g_haptic_window->is_open()) g_haptic_window->haptic_pulse(duration_ms, strength);
}

}  // namespace kelvarune

#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/audio/audio_output.h"
#include "host/input/input_state.h"
#include "host/window/color_lut.h"
#include "host/window/fps_readout.h"
#include "host/window/host_window.h"
#include "host/window/present_cadence.h"
#include "host/window/present_layout.h"

struct ImGuiContext;

namespace kelvarune {

inline constexpr float kDefaultPxPerMm = 3.7795277f;  // 96 dpi

// Everything an open window owns; made by open, freed by close.
struct HostWindow::Backend {
    ~Backend();

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* game_texture = nullptr;
    SDL_Texture* sharp_target = nullptr;
    int32_t sharp_w = 0;
    int32_t sharp_h = 0;
    bool sharp_fallback_reported = false;

    float px_per_mm = kDefaultPxPerMm;
    float display_px_per_mm = kDefaultPxPerMm;
    bool density_from_env = false;
    std::array<int32_t, 4> insets{};  // left, top, right, bottom
    bool insets_from_env = false;
    std::array<uint32_t, 4> margins{};  // left, right, top, bottom

    int32_t drawable_w = 0;
    int32_t drawable_h = 0;
    PresentRect rect;
    OverlayCallback overlay = nullptr;
    bool anchor_top = false;

    std::optional<runtime::ColorLut> lut;
    std::vector<uint8_t> converted;

    ImGuiContext* imgui = nullptr;
    bool imgui_up = false;

    int32_t view_w = 240;
    int32_t view_h = 160;
    bool extended = false;
    bool resize_driven = false;
    bool resizable = false;
    bool linear = false;
    bool sharp = false;

    int32_t scale = 1;
    int32_t fullscreen = 0;
    int32_t volume = 100;
    bool assist_tools = true;
    int32_t fast_forward_multiplier = 4;

    bool fps_on = false;
    std::string title;
    FpsReadout fps;

    PresentCadence cadence;
    AudioOutput audio;

    input::InputState input;  // key map, controller, fingers, touch settings, attached menu
};

// Steps of open and present that live in their own files.
bool start_imgui(HostWindow::Backend& b);
void stop_imgui(HostWindow::Backend& b);
void run_overlay_pass(HostWindow::Backend& b);
void copy_picture(HostWindow::Backend& b);
void drop_sharp_target(HostWindow::Backend& b);
SDL_ScaleMode texture_scale_mode(const HostWindow::Backend& b);
void log_display_mode(SDL_Window* window, const char* label);
// The input side's view of the window for one pump, and the pad geometry as last presented.
input::PumpFrame pump_frame(HostWindow::Backend& b);
input::PadGeometry pad_geometry(const HostWindow::Backend& b);
// The on-screen pad's three drawings of the overlay pass.
void draw_touch_overlays(HostWindow::Backend& b, HostOverlay& overlay);
void publish_touch_presentation(const HostWindow::Backend& b);
void log_pad_layout(const HostWindow::Backend& b);
// The window host_haptic_pulse reaches; cleared only by the window it names.
void set_haptic_window(HostWindow* window);
void clear_haptic_window(HostWindow* window);

}  // namespace kelvarune

#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/input/host_input.h"

struct RecompRuntimeUi;

namespace kelvarune {

class HostOverlay;

// The session's one window: the game picture in an SDL window with its renderer, the screen's
// colour table, the host overlay over the picture and the title's FPS readout. Every operation
// of a closed window does nothing or answers its default.
class HostWindow {
public:
    struct Backend;
    using OverlayCallback = void (*)(HostOverlay* overlay);

    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    static bool is_available();

    // Width and height below 1 mean 240 x 160; `screen` names the colour screen kind (null = raw).
    bool open(int scale, int width, int height, const char* title, const char* screen, bool linear_filter,
              bool sharp_filter, bool resize_driven_view, bool resizable);
    void close();
    bool is_open() const { return open_ && backend_; }

    // One frame of view width x view height RGB888 pixels, rows packed.
    void present(const uint8_t* rgb);
    // Drains the event queue into one record; fingers go to the on-screen pad or the touch hub.
    HostInput pump();
    // Mono signed 16-bit samples at 65,536 Hz, scaled by the volume on their way out.
    void push_audio_samples(const int16_t* samples, size_t count);
    void service_events();

    void set_title(const char* title);
    bool drawable_size(int* width, int* height);
    bool set_surface_size(int width, int height);
    void set_fullscreen(int mode);
    int fullscreen() const;
    void adjust_scale(int delta);
    int window_scale() const;
    void set_volume(int percent);
    int volume() const;
    void set_audio_enabled(bool on);
    bool audio_enabled() const;
    void set_linear_filter(bool on);
    bool linear_filter() const;
    void set_resize_driven_view(bool on);
    void set_view_margins(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom);
    void set_host_overlay(OverlayCallback callback);
    float px_per_mm() const;
    void set_presentation_anchor_top(bool on);
    void set_fps_readout(bool on);
    bool fps_readout() const;
    bool assist_tools_enabled() const;
    int fast_forward_multiplier() const;

    // Key map, hotkeys and assist settings from keybinds.ini and config.ini in `directory`.
    void load_input_config(const char* directory, bool assist_tools_default, int fast_forward_default);
    // Blocks while the application is in the background; false when it is terminating instead.
    bool wait_for_foreground();
    void haptic_pulse(int duration_ms, float strength);
    // Attaches the runtime menu (null detaches); the pump feeds it keys and controller buttons.
    void set_runtime_ui(RecompRuntimeUi* ui);

    void configure_touch(bool game_touch_policy, uint32_t claims, int32_t pad_default, bool mouse_touch_emulation);
    bool touch_pad_visible() const;
    void set_touch_pad_visible(bool visible);
    // Reads the [Touch] section of config.ini there; later changes are saved to the same file.
    void set_touch_config_dir(const char* dir);

    // The private record, for the window's own files.
    Backend* backend() const { return open_ ? backend_.get() : nullptr; }

private:
    bool open_ = false;
    std::unique_ptr<Backend> backend_;
};

// Rumble on the open window's controller; main thread only.
void host_haptic_pulse(int duration_ms, float strength);

}  // namespace kelvarune

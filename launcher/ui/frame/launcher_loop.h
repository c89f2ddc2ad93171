#pragma once
#include <SDL2/SDL_events.h>
#include <imgui.h>

#include <vector>

#include "host/menu/launcher_theme.h"
#include "launcher/platform/launcher_platform.h"

struct LauncherModel;

// The screen loop's decisions that do not need the GL window: window events into ImGui's input
// in logical units, the display size, when gamepad navigation is on, the commit job's outcome and
// the launch result. launcher_backend.cpp runs them in its frame order.
namespace kelvarune::launcher {

struct LauncherModPreparation;

// Mouse coordinates of a motion or button event in logical units (window coordinates divided by
// `ratio`, truncated); every other event as it is. A ratio of exactly 1 changes nothing.
void to_logical_units(SDL_Event& event, float ratio);

// What ImGui 1.86's SDL back end cannot see by itself: it polls the mouse only while the window
// has focus or hover (synthetic and unfocused events never move it), and a key pressed and
// released within one frame never reads as pressed.
class EventFeed {
public:
    // Hands ImGui the key releases held back from the previous frame.
    void begin_frame();
    // Passes one event to ImGui, remembering the mouse position it carries.
    void pass(const SDL_Event& event);
    // After the back end's NewFrame: the last mouse position seen, when there is one.
    void feed_mouse(ImGuiIO& io) const;

private:
    bool mouse_valid_ = false;
    ImVec2 mouse_;
    std::vector<SDL_Event> held_;
    std::vector<SDL_Scancode> down_;  // keys pressed during this frame's events
};

// The window as step 7 of a frame sees it.
struct WindowView {
    bool has_window = false;
    bool minimized = false;
    bool global_mouse = false;  // the video driver reports the global mouse and the window has focus
    ImVec2 mouse_in_window;     // global mouse minus the window's position, window coordinates
};
// Logical units for ImGui when the window-to-logical ratio is not 1: the display is the logical
// size at the UI scale's density.
void apply_logical_units(ImGuiIO& io, const LauncherPlatform& platform, const WindowView& view);

// Whether the video driver reports the mouse outside the window ("windows", "cocoa", "x11", ...).
bool sdl_has_global_mouse(const char* driver);

// Gamepad navigation: on once a pad button reached the UI, off while a job or any capture runs.
bool gamepad_nav_wanted(const LauncherModel& model, bool job_running, bool pad_nav_armed);

// The only thing drawn while the mod commit job runs: the CRT background over the main viewport
// and the "Preparing game" window centred on it.
void draw_preparing_modal(const LauncherTheme& theme, bool close_pending);

// LNG_SMOKE_FRAMES as atoi reads it; 0 for none.
int smoke_frame_limit(const char* value);

// The top of a turn: collects a finished commit job and acts on its outcome; true when the loop
// is to end (no job running, and a launch result or a close).
bool collect_commit_job(LauncherModPreparation& job, LauncherModel& model, LauncherPlatform& platform);

// The end of the run: a close with no result yet quits, or resumes the game after the mod commit
// when the launcher was opened from it. A play result saves the PLAYSTATION gamepad players'
// profiles for the pads last polled. Returns the model's launch result.
int decide_launch_result(LauncherModel& model, bool close_requested);

}  // namespace kelvarune::launcher

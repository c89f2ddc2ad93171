/*
 * Holds the screen loop's decisions apart from the drawing of its screens: it scales SDL events
 * and ImGui's display to logical units, times key releases for ImGui, and settles when the loop
 * ends and with which result. EventFeed works in frame order: begin_frame first, pass for each
 * event, then feed_mouse to overwrite the position the back end set. A commit job's outcome enters
 * the model through collect_commit_job, and decide_launch_result settles the result once the loop
 * is over.
 */
#include "launcher/ui/frame/launcher_loop.h"

#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_text.h"
#include "launcher/ui/input/binding_tables.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "launcher/ui/mods/mod_commit.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr const char* kWhitelist[] = {"windows", "cocoa", "x11", "DIVE", "VMAN"};
constexpr int kModsView = 4;

// The cast truncates toward zero: at a ratio of 1.5, 100 becomes 66 and -100 becomes -66.
int logical(int v, float ratio) { return static_cast<int>(v / ratio); }

}  // namespace

void to_logical_units(SDL_Event& e, float ratio) {
    if (ratio == 1.0f || ratio <= 0.0f) return;
    if (e.type == SDL_MOUSEMOTION) {
        e.motion.x = logical(e.motion.x, ratio);
        e.motion.y = logical(e.motion.y, ratio);
        e.motion.xrel = logical(e.motion.xrel, ratio);
        e.motion.yrel = logical(e.motion.yrel, ratio);
    } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
        e.button.x = logical(e.button.x, ratio);
        e.button.y = logical(e.button.y, ratio);
    }
}

void EventFeed::begin_frame() {
    std::vector<SDL_Event> held;
    // Empties held_ for the releases of the frame now starting; down_ is cleared too, so it lists
    // just the keys pressed in this frame.
    held.swap(held_);
    down_.clear();
    for (const SDL_Event& e : held) ImGui_ImplSDL2_ProcessEvent(&e);
}

void EventFeed::pass(const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEMOTION:
        mouse_valid_ = true;
        mouse_ = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        mouse_valid_ = true;
        mouse_ = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        break;
    case SDL_WINDOWEVENT:
        // From here until the next motion or button event feed_mouse leaves ImGui's position
        // alone.
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) mouse_valid_ = false;
        break;
    case SDL_KEYDOWN: down_.push_back(e.key.keysym.scancode); break;
    case SDL_KEYUP:
        // A release in the same frame as its press waits for the next begin_frame, so ImGui sees
        // the key down for one frame. The release of a key pressed in an earlier frame goes
        // straight through.
        if (std::find(down_.begin(), down_.end(), e.key.keysym.scancode) != down_.end()) {
            held_.push_back(e);
            return;
        }
        break;
    default: break;
    }
    ImGui_ImplSDL2_ProcessEvent(&e);
}

void EventFeed::feed_mouse(ImGuiIO& io) const {
    if (mouse_valid_) io.MousePos = mouse_;
}

void apply_logical_units(ImGuiIO& io, const LauncherPlatform& p, const WindowView& view) {
    const float ratio = p.window_per_logical;
    if (!view.has_window || ratio == 1.0f || p.logical_w <= 0 || p.logical_h <= 0) return;
    if (view.minimized) {
        io.DisplaySize = ImVec2(0, 0);
        return;
    }
    io.DisplaySize = ImVec2(static_cast<float>(p.logical_w), static_cast<float>(p.logical_h));
    io.DisplayFramebufferScale = ImVec2(p.ui_scale, p.ui_scale);
    // At a ratio of 1.5 a mouse at 300 in the window lands at 200 in logical units.
    if (view.global_mouse) io.MousePos = ImVec2(view.mouse_in_window.x / ratio, view.mouse_in_window.y / ratio);
}

bool sdl_has_global_mouse(const char* driver) {
    if (!driver) return false;
    for (const char* prefix : kWhitelist) {
        // Compares as many characters as the list entry has, so a longer driver name that begins
        // with an entry also matches.
        if (std::strncmp(driver, prefix, std::strlen(prefix)) == 0) return true;
    }
    return false;
}

bool gamepad_nav_wanted(const LauncherModel& m, bool job_running, bool pad_nav_armed) {
    // With navigation off during a capture, the button pressed for it does not move the focus as
    // well.
    return !job_running && !m.capture_active && !m.hk_capture_active && !m.camera_capture_active &&
           !automap_running() && pad_nav_armed;
}

int smoke_frame_limit(const char* value) { return value ? std::atoi(value) : 0; }

bool collect_commit_job(LauncherModPreparation& job, LauncherModel& m, LauncherPlatform& p) {
    if (job.running && job.done.load(std::memory_order_acquire)) {
        // The outcome fields below are read after the join, when the worker can no longer write
        // them.
        if (job.thread.joinable()) job.thread.join();
        job.running = false;
        // A close outranks the outcome: even after a successful commit no play result is set here,
        // and decide_launch_result chooses it.
        if (job.close_pending || p.close_requested) {
            p.close_requested = true;
            return true;
        }
        if (job.succeeded) {
            m.mods_status[0] = '\0';
            if (job.launch_after_commit) m.launch_result = 1;
        } else {
            launcher_text_set(m.mods_status, job.commit_error);
            launcher_model_set_view(&m, kModsView);
        }
    }
    // A result or close that comes while the job runs is held back until the job has been
    // collected.
    return !job.running && (m.launch_result != 0 || p.close_requested);
}

int decide_launch_result(LauncherModel& m, bool close_requested) {
    // A result already chosen stands, even when the window is closed as well.
    if (close_requested && m.launch_result == 0) {
        if (m.resume_mode) {
            mod_commit_launch(&m);
            m.launch_result = 1;
        } else {
            m.launch_result = 2;
        }
    }
    // The game reads one saved profile for each gamepad player.
    if (m.launch_result == 1 || m.launch_result == 3) launcher_binds_prepare_psx_launch(&m, g_pads, g_pad_count);
    return m.launch_result;
}

void draw_preparing_modal(const LauncherTheme& theme, bool close_pending) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    draw_crt_background(viewport->Pos, viewport->Size);
    // The pivot of one half puts the window's middle, not its corner, on the centre; the height of
    // 0 below lets it fit its text.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(420, 0));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme_colour(theme.bg));
    ImGui::Begin("Preparing game##launch_commit", nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(launcher_i18n_text("Preparing your game..."));
    indeterminate_bar(ImVec2(-1, 12));
    ImGui::TextWrapped("%s", launcher_i18n_text(close_pending ? "Closing when preparation finishes."
                                                              : "Checking and preparing your selected content. "
                                                                "Please wait."));
    ImGui::End();
    ImGui::PopStyleColor();
}

}  // namespace kelvarune::launcher

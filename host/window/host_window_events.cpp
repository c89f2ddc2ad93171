/*
 * Feeds SDL events into the backend's input state and holds the caller while the app is in the
 * background. With no backend each call has a fixed answer: a quit request, nothing at all, or
 * false.
 */
#include <SDL.h>

#include <cstdio>

#include "host/touch/touch_hub.h"
#include "host/window/window_backend.h"

namespace kelvarune {

namespace {

void say(const char* text) {
    std::fprintf(stderr, "host_window: %s\n", text);
    std::fflush(stderr);
}

void resume_audio(AudioOutput& audio) {
    if (!audio.device) return;
    // Direct output throws away what is still queued and starts over; the other kind only needs
    // unpausing.
    if (audio.direct) {
        SDL_ClearQueuedAudio(audio.device);
        audio.direct_playing = false;
    } else {
        SDL_PauseAudioDevice(audio.device, 0);
    }
}

}  // namespace

HostInput HostWindow::pump() {
    Backend* b = backend();
    if (!b) {
        HostInput closed;
        closed.quit = true;
        return closed;
    }
    return input::pump_events(b->input, pump_frame(*b));
}

void HostWindow::service_events() {
    if (backend()) SDL_PumpEvents();
}

bool HostWindow::wait_for_foreground() {
    Backend* b = backend();
    if (!b) return false;
    say("background — emulation suspended");
    if (b->audio.device) SDL_PauseAudioDevice(b->audio.device, 1);
    // The loop below discards ordinary events, so a finger lifted while suspended would stay down
    // unless both touch records are emptied first.
    TouchHub::instance().cancel_all(touch_clock_ms());
    input::clear_fingers(b->input);
    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        if (e.type == SDL_APP_DIDENTERFOREGROUND) {
            b->input.in_background = false;
            resume_audio(b->audio);
            say("foreground — emulation resumed");
            return true;
        }
        if (e.type == SDL_QUIT || e.type == SDL_APP_TERMINATING) break;
    }
    b->input.in_background = false;
    say("terminated while suspended");
    return false;
}

}  // namespace kelvarune

#pragma once
// SDL's key names need its key map, which comes up with the video subsystem; the dummy driver
// gives one without a display.
#include <SDL.h>

namespace kvtest {

inline bool sdl_keys_up() {
    static const bool up = [] {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }();
    return up;
}

}  // namespace kvtest

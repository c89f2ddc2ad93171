#include "launcher/platform/launcher_audio_devices.h"

#include <SDL.h>

#include "launcher/launcher_text.h"

namespace kelvarune::launcher {
namespace {

constexpr int kMaxDevices = 16;
char s_names[kMaxDevices][128];
const char* s_list[kMaxDevices];

}  // namespace

AudioDeviceList launcher_audio_output_devices() {
    // The launcher's window needs no sound of its own: audio runs only for the asking.
    const bool started = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    if (!started && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return {s_list, 0};
    int count = 0;
    const int listed = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < listed && count < kMaxDevices; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (!name || !*name) continue;
        launcher_text_set(s_names[count], name);
        s_list[count] = s_names[count];
        ++count;
    }
    if (!started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return {s_list, count};
}

}  // namespace kelvarune::launcher

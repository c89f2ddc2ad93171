// The AUDIO card's device list as SDL gives it: with SDL's dummy driver one named output, and the
// audio subsystem left as it was found.
#include "launcher/platform/launcher_audio_devices.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

using kelvarune::launcher::launcher_audio_output_devices;

TEST(AudioDevices, TheDriversOutputsByNameWithAudioLeftAsItWas) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    const auto devices = launcher_audio_output_devices();
    ASSERT_EQ(devices.count, 1);
    EXPECT_EQ(std::string(devices.names[0]), "System audio output device");
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "started only for the asking";

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
    EXPECT_EQ(launcher_audio_output_devices().count, 1);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "a running audio subsystem keeps running";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(AudioDevices, ADriverThatCannotStartListsNothing) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(launcher_audio_output_devices().count, 0);
}

}  // namespace

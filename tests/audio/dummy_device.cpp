// The sound output's device glue under SDL's dummy driver (bridge and direct-queue modes, volume)
// and a tone captured through the disk driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/audio/audio_output.h"
#include "support/files/scratch_dir.h"

namespace {

using kelvarune::AudioOutput;

// Brings SDL's audio subsystem up and down around each test. No driver is chosen here, yet the
// direct-mode test expects SDL to report "dummy", so the process must already be set to use it.
class AudioSubsystem : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
};

TEST_F(AudioSubsystem, BridgeModeOpensPlayingAndTakesTheVolume) {
    AudioOutput out;
    kelvarune::audio_open(out);
    ASSERT_NE(out.device, 0u);
    EXPECT_FALSE(out.direct);
    ASSERT_TRUE(out.bridge_ready);
    EXPECT_TRUE(kelvarune::audio_enabled(out));
    EXPECT_GT(out.bridge.cfg.output_rate, 0.0);
    EXPECT_EQ(out.bridge.cfg.input_rate, 65536.0);
    EXPECT_EQ(out.bridge.cfg.target_ms, 60.0);
    struct VolumeCase {
        int volume;
        int16_t in, stored;
    };
    // Scaling by the volume truncates toward zero: 3 and -3 at 50 % are 1.5 and -1.5 and become 1
    // and -1, where rounding down would give -2 for the second.
    const VolumeCase cases[] = {{50, -3, -1}, {50, 3, 1}, {0, 12345, 0}, {100, -32768, -32768}, {37, 1000, 370}};
    for (const VolumeCase& c : cases) {
        // The audio thread shares the bridge, so its fields are read under the mutex. write_pos
        // keeps counting past the ring's size; noted before the push and reduced by the capacity,
        // it names the slot the one sample lands in.
        SDL_LockMutex(out.mutex);
        const int64_t at = out.bridge.write_pos;
        SDL_UnlockMutex(out.mutex);
        kelvarune::audio_push(out, &c.in, 1, c.volume);
        SDL_LockMutex(out.mutex);
        const float stored = out.bridge.ring[at % out.bridge.capacity];
        SDL_UnlockMutex(out.mutex);
        EXPECT_FLOAT_EQ(stored, c.stored / 32768.0f) << c.volume << " " << c.in;
    }
    kelvarune::audio_set_enabled(out, false);
    EXPECT_FALSE(kelvarune::audio_enabled(out));
    kelvarune::audio_set_enabled(out, true);
    EXPECT_TRUE(kelvarune::audio_enabled(out));
    kelvarune::audio_close(out);
    EXPECT_EQ(out.device, 0u);
    EXPECT_FALSE(out.bridge_ready);
    EXPECT_FALSE(kelvarune::audio_enabled(out));
    kelvarune::audio_push(out, &cases[0].in, 1, 100);  // closed: dropped
}

TEST_F(AudioSubsystem, DirectModeStartsOnceTheQueueIsPrimedAndPausesWhenItRunsDry) {
    // Set only around the opening call, so that later tests in the same process get the bridge
    // again.
    setenv("KELVARUNE_AUDIO_DIRECT", "1", 1);
    AudioOutput out;
    testing::internal::CaptureStderr();
    kelvarune::audio_open(out);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("KELVARUNE_AUDIO_DIRECT");
    ASSERT_NE(out.device, 0u);
    ASSERT_TRUE(out.direct);
    EXPECT_NE(err.find("host_window: audio=direct-queue driver=dummy device=(default) format="), std::string::npos)
        << err;
    const std::vector<int16_t> block(4096, 100);
    kelvarune::audio_push(out, block.data(), 4096, 100);
    // Two bytes a sample: 8,192 + 8,190 = 16,382. The device is still paused and drains nothing,
    // which makes the count exact up to the single sample that completes 16,384.
    kelvarune::audio_push(out, block.data(), 4095, 100);
    EXPECT_FALSE(out.direct_playing) << "16,382 bytes are not enough";
    EXPECT_EQ(SDL_GetAudioDeviceStatus(out.device), SDL_AUDIO_PAUSED);
    kelvarune::audio_push(out, block.data(), 1, 100);
    EXPECT_TRUE(out.direct_playing) << "16,384 bytes are";
    EXPECT_EQ(SDL_GetAudioDeviceStatus(out.device), SDL_AUDIO_PLAYING);
    // Emptying the queue by hand stands in for the device outrunning the game, without waiting on
    // real time. The next push finds the queue dry, counts an underrun and pauses; its own 32
    // bytes are far below the start level, so playback stays off.
    SDL_ClearQueuedAudio(out.device);
    kelvarune::audio_push(out, block.data(), 16, 100);
    EXPECT_FALSE(out.direct_playing);
    EXPECT_EQ(out.direct_stats.underruns, 1u);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(out.device), SDL_AUDIO_PAUSED);
    // The push that met the empty queue is counted too, with its samples.
    EXPECT_EQ(out.direct_stats.pushes, 4u);
    EXPECT_EQ(out.direct_stats.samples, 4096u + 4095u + 1u + 16u);
}

TEST_F(AudioSubsystem, NamedDeviceThatDoesNotExistMeansNoSound) {
    setenv("KELVARUNE_AUDIO_DEVICE", "no such device", 1);
    AudioOutput out;
    testing::internal::CaptureStderr();
    kelvarune::audio_open(out);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("KELVARUNE_AUDIO_DEVICE");
    EXPECT_EQ(out.device, 0u);
    // A failed opening prints nothing; the zero device number is how a caller learns of it.
    EXPECT_EQ(err, "");
    const int16_t s = 1;
    // Pushing with no device must be a harmless no-op, since the caller goes on producing sound.
    kelvarune::audio_push(out, &s, 1, 100);
    EXPECT_FALSE(kelvarune::audio_enabled(out));
}

}  // namespace

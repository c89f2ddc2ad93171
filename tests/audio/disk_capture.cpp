// A tone through the bridge and SDL's disk driver, read back from the file it writes: its
// frequency and level survive the trip.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/audio/audio_output.h"
#include "support/files/scratch_dir.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(DiskCapture, ToneKeepsItsFrequencyAndLevel) {
    kvtest::ScratchDir dir;
    const std::string path = dir.file("capture.raw");
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    kelvarune::AudioOutput out;
    kelvarune::audio_open(out);
    ASSERT_NE(out.device, 0u);
    ASSERT_TRUE(out.bridge_ready);
    const double rate = out.bridge.cfg.output_rate;
    // 280 ms at once: past the 250 ms start fill and inside the ring.
    std::vector<int16_t> tone(static_cast<size_t>(0.28 * 65536));
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<int16_t>(std::lrint(0.25 * 32767 * std::sin(2 * kPi * 1000.0 * i / 65536.0)));
    }
    kelvarune::audio_push(out, tone.data(), tone.size(), 100);
    // The driver writes in real time; wait, boundedly, for half a second of output.
    const uintmax_t wanted = static_cast<uintmax_t>(0.5 * rate) * 2;
    std::error_code ec;
    for (int i = 0; i < 500 && std::filesystem::file_size(path, ec) < wanted; ++i) SDL_Delay(10);
    kelvarune::audio_close(out);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    unsetenv("SDL_DISKAUDIOFILE");
    const std::string bytes = dir.read("capture.raw");
    ASSERT_GE(bytes.size(), wanted);
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    size_t first = 0;
    while (first < pcm.size() && std::abs(pcm[first]) < 1000) ++first;
    // 150 ms of sound, skipping the 3 ms fade-in.
    const size_t from = first + static_cast<size_t>(0.005 * rate);
    const size_t to = from + static_cast<size_t>(0.15 * rate);
    ASSERT_LT(to, pcm.size());
    int crossings = 0;
    double squares = 0.0;
    for (size_t i = from; i < to; ++i) {
        crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
        squares += static_cast<double>(pcm[i]) * pcm[i];
    }
    const double hz = crossings / 2.0 / 0.15;
    EXPECT_NEAR(hz, 1000.0, 20.0) << "the rate trim moves the pitch by at most 0.5 %";
    EXPECT_NEAR(std::sqrt(squares / static_cast<double>(to - from)), 0.25 * 32767 / std::sqrt(2.0), 150.0);
}

}  // namespace

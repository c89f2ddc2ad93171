#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/audio/resampling_bridge.h"

namespace kelvarune {

inline constexpr int kConsoleSampleRate = 65536;

// Counters of the direct-queue mode, and its probe window.
struct DirectStats {
    uint64_t pushes = 0;
    uint64_t samples = 0;
    uint64_t underruns = 0;
    uint64_t window_samples = 0;
    uint64_t window_nonzero = 0;
    long double window_squares = 0;
    int32_t window_peak = 0;
    uint32_t min_queue = UINT32_MAX;
    uint32_t max_queue = 0;
};

struct BridgeProbe {
    uint64_t pushes = 0;
    uint64_t samples = 0;
    uint64_t previous_compile_ns = 0;
};

// The window's sound output: the console's mono 65,536 Hz samples go either through the
// resampling bridge, pulled by SDL's callback thread, or straight into SDL's queue.
struct AudioOutput {
    AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
    ~AudioOutput();

    SDL_AudioDeviceID device = 0;
    rab_bridge bridge{};
    bool bridge_ready = false;
    SDL_mutex* mutex = nullptr;
    bool direct = false;
    bool direct_playing = false;
    int32_t device_rate = kConsoleSampleRate;
    DirectStats direct_stats;
    BridgeProbe probe;
    int probe_on = -1;  // read at the first push of each mode; -1 = not yet
    std::vector<int16_t> scratch;
};

// Opens the device the environment names (else the default); no device means no sound and no
// message.
void audio_open(AudioOutput& out);
// Stops the callback before the bridge it reads is freed.
void audio_close(AudioOutput& out);
void audio_push(AudioOutput& out, const int16_t* samples, size_t count, int volume);
void audio_set_enabled(AudioOutput& out, bool on);
bool audio_enabled(const AudioOutput& out);

// The bridge's host settings for a device running at `device_rate`.
rab_config host_bridge_config(double device_rate);

}  // namespace kelvarune

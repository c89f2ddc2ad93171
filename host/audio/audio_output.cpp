/*
 * Opens an SDL audio device and carries the console's samples to it in one of two modes, chosen
 * from the environment when the device is opened. In bridge mode audio_push puts samples into the
 * resampling bridge and SDL's callback thread pulls them out, with the mutex guarding the bridge
 * between the two threads. In direct mode there is no callback: the pushing thread queues samples
 * in SDL and itself pauses and restarts the device as the queue runs dry and refills. Volume is
 * applied before the modes part, and an optional probe prints statistics to stderr.
 */
#include "host/audio/audio_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/env_switch.h"

namespace kelvarune {

namespace {

constexpr uint16_t kDeviceBufferSamples = 1024;
// The test is "more than", so playback starts at 16384 bytes: 8192 samples of two bytes, exactly
// 125 ms at 65536 Hz.
constexpr uint32_t kDirectStartBytes = 16383;  // about 125 ms of queued sound
constexpr uint64_t kProbeEvery = 120;

bool g_queue_failure_reported = false;

// SDL's callback thread: it takes only the bridge's lock and never allocates.
void gba_audio_callback(void* user, Uint8* bytes, int length) {
    // The buffer must be filled on every call, so silence is written while there is no working
    // bridge.
    AudioOutput* out = static_cast<AudioOutput*>(user);
    if (!out || !out->bridge_ready) {
        SDL_memset(bytes, 0, static_cast<size_t>(length));
        return;
    }
    SDL_LockMutex(out->mutex);
    // SDL counts bytes and the bridge counts frames; for mono 16-bit sound a frame is two bytes.
    rab_pull(&out->bridge, reinterpret_cast<int16_t*>(bytes), length / 2);
    SDL_UnlockMutex(out->mutex);
}

// Leaving the callback null in direct mode is what allows SDL_QueueAudio on the device, as SDL
// refuses it for devices with a callback.
SDL_AudioSpec desired_spec(AudioOutput& out, bool direct) {
    SDL_AudioSpec want{};
    want.freq = kConsoleSampleRate;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = kDeviceBufferSamples;
    if (!direct) {
        want.callback = gba_audio_callback;
        want.userdata = &out;
    }
    return want;
}

// Does not start the device: SDL opens it paused, and push_direct releases it once enough sound is
// queued.
void open_direct(AudioOutput& out, const SDL_AudioSpec& have, const char* name) {
    out.device_rate = have.freq;
    const char* driver = SDL_GetCurrentAudioDriver();
    std::fprintf(stderr, "host_window: audio=direct-queue driver=%s device=%s format=%dHz mono S16 quantum=%u\n",
                 driver ? driver : "(unknown)", name ? name : "(default)", have.freq, unsigned{have.samples});
    if (env_switch_on("KELVARUNE_AUDIO_PROBE")) {
        const int n = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < n; ++i) {
            const char* device = SDL_GetAudioDeviceName(i, 0);
            std::fprintf(stderr, "host_window: audio_device[%d]=%s\n", i, device ? device : "");
        }
    }
    std::fflush(stderr);
}

// The device is released last, so the callback first runs when the mutex and bridge are settled.
// If either could not be made, the device still runs and plays silence.
void open_bridge(AudioOutput& out, const SDL_AudioSpec& have) {
    out.mutex = SDL_CreateMutex();
    const rab_config config = host_bridge_config(have.freq);
    out.bridge_ready = out.mutex && rab_init(&out.bridge, &config) == RAB_OK;
    SDL_PauseAudioDevice(out.device, 0);
}

// Two bytes a sample give 131.072 bytes per ms at 65536 Hz, so 16384 bytes are 125 ms.
double queue_ms(const AudioOutput& out, uint32_t bytes) {
    return bytes / (out.device_rate * 2.0 / 1000.0);
}

// Adds each block to a running window and prints and restarts that window on every 120th
// successful push. The sums therefore cover all blocks since the last line, not just the newest.
void probe_direct(AudioOutput& out, const int16_t* samples, size_t count, uint32_t queued) {
    DirectStats& s = out.direct_stats;
    for (size_t i = 0; i < count; ++i) {
        const int32_t v = samples[i];
        s.window_nonzero += v != 0;
        s.window_squares += static_cast<long double>(v) * v;
        s.window_peak = std::max(s.window_peak, std::abs(v));
    }
    s.window_samples += count;
    if (s.pushes % kProbeEvery != 0) return;
    const double rms =
        s.window_samples ? std::sqrt(static_cast<double>(s.window_squares / s.window_samples)) : 0.0;
    std::fprintf(stderr,
                 "[gba-audio-probe] direct pushes=%llu audio=%.1fs queue=%.1fms min=%.1fms max=%.1fms underrun=%llu "
                 "block_nonzero=%zu/%zu rms=%.1f peak=%d\n",
                 static_cast<unsigned long long>(s.pushes), s.samples / double{kConsoleSampleRate},
                 queue_ms(out, queued), queue_ms(out, s.min_queue), queue_ms(out, s.max_queue),
                 static_cast<unsigned long long>(s.underruns), static_cast<size_t>(s.window_nonzero),
                 static_cast<size_t>(s.window_samples), rms, s.window_peak);
    std::fflush(stderr);
    s.window_samples = 0;
    s.window_nonzero = 0;
    s.window_squares = 0;
    s.window_peak = 0;
    // The extremes restart from the present queue size; a minimum restarted at 0 would stay there.
    s.min_queue = queued;
    s.max_queue = queued;
}

// Keeps a cushion in the queue. An empty queue while playing counts as one underrun and pauses the
// device, and it stays paused until later pushes have rebuilt the starting level, instead of
// stuttering on each small block.
void push_direct(AudioOutput& out, const int16_t* samples, size_t count) {
    DirectStats& s = out.direct_stats;
    uint32_t queued = SDL_GetQueuedAudioSize(out.device);
    if (out.direct_playing && queued == 0) {
        ++s.underruns;
        out.direct_playing = false;
        SDL_PauseAudioDevice(out.device, 1);
    }
    // The low mark is taken before the block is added and the high mark after it, since those are
    // the extremes around a push.
    s.min_queue = std::min(s.min_queue, queued);
    // SDL copies the samples, so the scratch buffer may be overwritten by the next push.
    if (SDL_QueueAudio(out.device, samples, static_cast<Uint32>(count * 2)) != 0) {
        if (!g_queue_failure_reported) {
            std::fprintf(stderr, "host_window: SDL_QueueAudio failed: %s\n", SDL_GetError());
            std::fflush(stderr);
            g_queue_failure_reported = true;
        }
        return;
    }
    queued = SDL_GetQueuedAudioSize(out.device);
    s.max_queue = std::max(s.max_queue, queued);
    ++s.pushes;
    s.samples += count;
    if (!out.direct_playing && queued > kDirectStartBytes) {
        out.direct_playing = true;
        SDL_PauseAudioDevice(out.device, 0);
    }
    if (out.probe_on) probe_direct(out, samples, count, queued);
}

// Self-heal's compile time on the game thread is not measured in this build.
void probe_bridge(AudioOutput& out, size_t count) {
    out.probe.pushes += 1;
    out.probe.samples += count;
    if (out.probe.pushes % kProbeEvery != 0) return;
    // The callback thread changes these figures, so they are copied under the lock. Printing waits
    // until after the unlock, so that a slow stderr does not hold up the sound.
    SDL_LockMutex(out.mutex);
    rab_stats stats;
    rab_get_stats(&out.bridge, &stats);
    const double fill = rab_fill_ms(&out.bridge);
    const double output_rate = out.bridge.cfg.output_rate;
    SDL_UnlockMutex(out.mutex);
    const double seconds = out.probe.samples / double{kConsoleSampleRate};
    std::fprintf(stderr,
                 "[gba-audio-probe] pushes=%llu audio=%.1fs bridge_underrun=%llu(%.2f/s) stretch=%.0fms(ev=%llu) "
                 "overflow_drops=%llu fill_ms=%.1f corr=%+.3f%% gt_compile=%.1fms(+%.1fms)\n",
                 static_cast<unsigned long long>(out.probe.pushes), seconds,
                 static_cast<unsigned long long>(stats.underrun_frames),
                 seconds > 0.0 ? stats.underrun_frames / seconds : 0.0, stats.stretched_frames * 1000.0 / output_rate,
                 static_cast<unsigned long long>(stats.stretch_events),
                 static_cast<unsigned long long>(stats.overflow_drops), fill, stats.adjust * 100.0, 0.0, 0.0);
    std::fflush(stderr);
}

// Full volume passes the caller's pointer through without a copy. Otherwise the result lies in
// scratch and holds until the next call. Volumes from 0 to 100 keep the product within 16 bits,
// and the division truncates toward zero: -3 at 50 becomes -1.
const int16_t* apply_volume(AudioOutput& out, const int16_t* samples, size_t count, int volume) {
    if (volume == 100) return samples;
    out.scratch.resize(count);
    for (size_t i = 0; i < count; ++i) out.scratch[i] = static_cast<int16_t>(samples[i] * volume / 100);
    return out.scratch.data();
}

}  // namespace

AudioOutput::~AudioOutput() { audio_close(*this); }

// The defaults overwrite all fields but start_ms, so the host's own values have to be set after
// them.
rab_config host_bridge_config(double device_rate) {
    rab_config c{};
    rab_config_defaults(&c);
    c.channels = 1;
    c.input_rate = kConsoleSampleRate;
    c.output_rate = device_rate;
    c.target_ms = 60.0;
    c.start_ms = 250.0;
    return c;
}

void audio_open(AudioOutput& out) {
    if (out.device) return;
    out.direct = env_switch_on("KELVARUNE_AUDIO_DIRECT");
    const char* name = std::getenv("KELVARUNE_AUDIO_DEVICE");
    if (name && !*name) name = nullptr;
    const SDL_AudioSpec want = desired_spec(out, out.direct);
    SDL_AudioSpec have{};
    // Direct mode sends samples unresampled, so SDL must keep the requested rate and convert if
    // needed. The bridge can resample to whatever rate the device reports, so there the frequency
    // may differ.
    const int changes = out.direct ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
    out.device = SDL_OpenAudioDevice(name, 0, &want, &have, changes);
    if (!out.device) return;
    if (out.direct) {
        open_direct(out, have, name);
    } else {
        open_bridge(out, have);
    }
}

// Closing the device comes first because the callback uses both the bridge and the mutex. Each
// handle is cleared afterwards, so a second call, such as the destructor's after an explicit
// close, does nothing.
void audio_close(AudioOutput& out) {
    if (out.device) SDL_CloseAudioDevice(out.device);
    out.device = 0;
    if (out.bridge_ready) rab_free(&out.bridge);
    out.bridge_ready = false;
    if (out.mutex) SDL_DestroyMutex(out.mutex);
    out.mutex = nullptr;
}

void audio_push(AudioOutput& out, const int16_t* samples, size_t count, int volume) {
    if (!samples || count == 0 || !out.device) return;
    if (out.probe_on < 0) out.probe_on = env_switch_on("KELVARUNE_AUDIO_PROBE") ? 1 : 0;
    const int16_t* scaled = apply_volume(out, samples, count, volume);
    if (out.direct) {
        push_direct(out, scaled, count);
        return;
    }
    if (!out.bridge_ready) return;
    SDL_LockMutex(out.mutex);
    rab_push(&out.bridge, scaled, static_cast<int>(count));
    SDL_UnlockMutex(out.mutex);
    if (out.probe_on) probe_bridge(out, count);
}

void audio_set_enabled(AudioOutput& out, bool on) {
    if (out.device) SDL_PauseAudioDevice(out.device, on ? 0 : 1);
}

// In direct mode this is also false while push_direct holds the device paused to refill the queue.
bool audio_enabled(const AudioOutput& out) {
    return out.device && SDL_GetAudioDeviceStatus(out.device) == SDL_AUDIO_PLAYING;
}

}  // namespace kelvarune

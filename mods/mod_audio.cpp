/*
 * Mixes mod sound into the native sample buffer, at most 1024 samples at a time. The exported
 * calls and the mixer share one State: registering, enabling and playing only set fields, and
 * gba_mod_audio_mix later reads them, moves the voices on and asks the stream's callback for
 * samples. A clip has to be registered and enabled before it plays. A stream has to be registered
 * inside an activation bracket, then enabled, then played. Stopping all, a state load and a reset
 * share silence() but differ in how much more they undo.
 */
#include "mods/mod_audio.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <random>
#include <vector>

#include "mods/mod_audio_random.h"

namespace kelvarune::mod_audio_engine_private {

namespace {

constexpr int kClipRate = 65536;
constexpr int kClipSlots = 64;
constexpr uint32_t kVoices = 8;
constexpr uint32_t kRetired = 64;
constexpr uint32_t kChunk = 1024;
constexpr uint32_t kFullVolume = 100;
constexpr int kMaxVolume = 200;
// Keeps small numbers, 0 included, from being handles, so that 0 can mean no stream.
constexpr uint64_t kLowestHandle = 0x10000;
constexpr int kHandleTries = 32;

struct Clip {
    std::vector<int16_t> samples;  // empty = free slot
    uint8_t enabled = 0;
};

struct Voice {
    uint32_t clip = 0;  // 0 = idle
    uint32_t position = 0;
    uint32_t volume = kFullVolume;
    uint8_t loop = 0;
};

struct Stream {
    uint64_t handle = 0;  // 0 = none
    GbaModAudioStreamFn callback = nullptr;
    void* user = nullptr;
    uint32_t generation = 0;  // the activation that registered it
    uint32_t volume = kFullVolume;
    uint8_t enabled = 0;
    uint8_t playing = 0;
};

struct State {
    std::array<Clip, kClipSlots> clips;
    std::array<Voice, kVoices> voices;
    uint32_t steal = 0;
    Stream stream;
    uint32_t depth = 0;
    uint32_t generation = 0;
    std::array<uint64_t, kRetired> retired{};
    uint32_t retired_next = 0;
    uint32_t native_gain = kFullVolume;
    RandomWordSource source = nullptr;
};

State& state() {
    static State s;
    return s;
}

bool system_word(uint32_t* word) {
    try {
        // A throw while the device is constructed leaves the static uninitialised, so the next
        // call tries again.
        static std::random_device device;
        *word = static_cast<uint32_t>(device());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

uint32_t clamp_volume(int volume) { return static_cast<uint32_t>(std::clamp(volume, 0, kMaxVolume)); }

// The registered clip numbered `clip`, or null for a number outside 1..64 or a free slot.
Clip* clip_at(State& s, int clip) {
    if (clip < 1 || clip > kClipSlots) return nullptr;
    Clip& c = s.clips[static_cast<size_t>(clip - 1)];
    return c.samples.empty() ? nullptr : &c;
}

void idle(Voice& v) { v = Voice{}; }

void idle_clip(State& s, uint32_t clip) {
    for (Voice& v : s.voices) {
        if (v.clip == clip) idle(v);
    }
}

// What stop_all, a state load and a reset share.
void silence(State& s) {
    for (Voice& v : s.voices) idle(v);
    s.stream.playing = 0;
    s.steal = 0;
}

// Wraps from UINT32_MAX to 1 and not to 0, the generation of an empty Stream.
void advance_generation(State& s) { s.generation = s.generation == UINT32_MAX ? 1 : s.generation + 1; }

// The retired ring keeps the last 64 handles, so a fresh one never repeats a recent one.
void invalidate_stream(State& s) {
    if (s.stream.handle != 0) {
        s.retired[s.retired_next] = s.stream.handle;
        s.retired_next = (s.retired_next + 1) % kRetired;
    }
    s.stream = Stream{};
    s.native_gain = kFullVolume;
}

bool acceptable_handle(const State& s, uint64_t handle) {
    return handle >= kLowestHandle && handle != s.stream.handle &&
           std::find(s.retired.begin(), s.retired.end(), handle) == s.retired.end();
}

// 0 when the source fails or gives no acceptable value in 32 tries.
uint64_t make_handle(const State& s) {
    const RandomWordSource source = s.source ? s.source : system_word;
    for (int i = 0; i < kHandleTries; ++i) {
        uint32_t high = 0;
        uint32_t low = 0;
        if (!source(&high) || !source(&low)) return 0;
        const uint64_t handle = uint64_t{high} << 32 | low;
        if (acceptable_handle(s, handle)) return handle;
    }
    return 0;
}

Stream* stream_for(State& s, uint64_t handle) {
    const bool current = handle != 0 && handle == s.stream.handle && s.stream.callback;
    return current ? &s.stream : nullptr;
}

// Each term is scaled and truncated on its own before it is summed.
void add_scaled(int32_t* acc, const int16_t* src, uint32_t n, uint32_t percent) {
    // A term is at most 200 * 32768 / 100 = 65536 in size, so eight voices, the stream and the
    // native sample together stay far inside int32_t. The division truncates toward zero: 50
    // percent of -3 gives -1.
    const auto p = static_cast<int32_t>(percent);
    for (uint32_t k = 0; k < n; ++k) acc[k] += p * src[k] / 100;
}

// The stream's samples for this chunk in `scratch`; their count, 0 when it has none. A short
// answer ends the stream after this chunk, an over-long one is dropped.
uint32_t fill_stream(State& s, int16_t* scratch, uint32_t n) {
    Stream& st = s.stream;
    if (!st.playing || !st.enabled || !st.callback) return 0;
    std::fill_n(scratch, kChunk, int16_t{0});
    const uint32_t p = st.callback(st.user, scratch, n);
    if (p == n) return p;
    s.stream.playing = 0;
    return p < n ? p : 0;
}

void add_voice(State& s, Voice& v, int32_t* acc, uint32_t n) {
    const Clip* clip = clip_at(s, static_cast<int>(v.clip));
    // This also ensures position < length below, so each run is at least one sample long and the
    // loop ends.
    if (!clip || !clip->enabled || v.position >= clip->samples.size()) {
        idle(v);
        return;
    }
    const auto length = static_cast<uint32_t>(clip->samples.size());
    for (uint32_t k = 0; k < n;) {
        // A looping clip of 300 samples at position 250, asked for 1024, is added in runs of 50,
        // 300, 300, 300 and 74, and the voice stays at 74.
        const uint32_t run = std::min(n - k, length - v.position);
        add_scaled(acc + k, clip->samples.data() + v.position, run, v.volume);
        k += run;
        v.position += run;
        if (v.position < length) return;
        // Reached as soon as the last sample is used, even when the chunk ends there, so a
        // finished voice is free at once.
        if (!v.loop) {
            idle(v);
            return;
        }
        v.position = 0;
    }
}

void mix_chunk(State& s, int16_t* samples, uint32_t n) {
    int32_t acc[kChunk];
    int16_t scratch[kChunk];
    // The callback runs before any scaling, so a volume or native gain it sets already counts for
    // this chunk. When p is 0, scratch may be unset, and the last add_scaled reads nothing of it.
    const uint32_t p = fill_stream(s, scratch, n);
    std::fill_n(acc, n, 0);
    add_scaled(acc, samples, n, s.native_gain);
    for (Voice& v : s.voices) {
        if (v.clip != 0) add_voice(s, v, acc, n);
    }
    add_scaled(acc, scratch, p, s.stream.volume);
    for (uint32_t k = 0; k < n; ++k) samples[k] = static_cast<int16_t>(std::clamp(acc[k], -32768, 32767));
}

}  // namespace

void begin_stream_activation() {
    State& s = state();
    if (s.depth++ == 0) advance_generation(s);
}

void end_stream_activation() {
    State& s = state();
    // A reset inside a bracket has already set depth to 0, and the closing call must not take it
    // below that.
    if (s.depth > 0) --s.depth;
}

void set_random_word_source(RandomWordSource source) { state().source = source; }

}  // namespace kelvarune::mod_audio_engine_private

using namespace kelvarune::mod_audio_engine_private;

int gba_mod_audio_register_pcm_s16_mono(const int16_t* samples, uint32_t count, int rate) {
    // A count of 0 must be refused because an empty sample vector marks a free slot.
    if (rate != kClipRate || count == 0 || !samples) return 0;
    State& s = state();
    for (int number = 1; number <= kClipSlots; ++number) {
        Clip& c = s.clips[static_cast<size_t>(number - 1)];
        // Nothing here empties a clip again, so a number stays valid once it is given out.
        if (!c.samples.empty()) continue;
        try {
            c.samples.assign(samples, samples + count);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        c.enabled = 0;
        return number;
    }
    return 0;
}

int gba_mod_audio_set_enabled(int clip, int enabled) {
    State& s = state();
    Clip* c = clip_at(s, clip);
    if (!c) return 0;
    c->enabled = enabled ? 1 : 0;
    if (!enabled) idle_clip(s, static_cast<uint32_t>(clip));
    return 1;
}

int gba_mod_audio_play(int clip, int volume, int loop) {
    State& s = state();
    const Clip* c = clip_at(s, clip);
    if (!c || !c->enabled) return 0;
    auto idle_voice = std::find_if(s.voices.begin(), s.voices.end(), [](const Voice& v) { return v.clip == 0; });
    Voice* v = idle_voice != s.voices.end() ? &*idle_voice : nullptr;
    if (!v) {
        v = &s.voices[s.steal];
        s.steal = (s.steal + 1) % kVoices;
    }
    *v = Voice{static_cast<uint32_t>(clip), 0, clamp_volume(volume), static_cast<uint8_t>(loop ? 1 : 0)};
    return 1;
}

// A number that no voice plays changes nothing; 0 matches just the idle voices, which are reset to
// the same state.
void gba_mod_audio_stop(int clip) { idle_clip(state(), static_cast<uint32_t>(clip)); }

// The native gain keeps its value here, unlike on a state load or a reset.
void gba_mod_audio_stop_all() { silence(state()); }

uint64_t gba_mod_audio_stream_register_s16_mono(GbaModAudioStreamFn callback, void* user) {
    State& s = state();
    if (!callback || s.depth == 0) return 0;
    if (s.stream.handle != 0) {
        // If the first plugin registered in generation 5, a second one activated in generation 6
        // gets 0, while a repeat call still in 5 goes on to replace callback and user under the
        // same handle.
        if (s.stream.generation != s.generation) return 0;
    } else {
        invalidate_stream(s);
        const uint64_t handle = make_handle(s);
        if (handle == 0) return 0;
        s.stream.handle = handle;
        s.stream.generation = s.generation;
    }
    s.stream.callback = callback;
    s.stream.user = user;
    s.stream.enabled = 0;
    s.stream.playing = 0;
    s.stream.volume = kFullVolume;
    return s.stream.handle;
}

int gba_mod_audio_stream_set_enabled(uint64_t handle, int enabled) {
    Stream* st = stream_for(state(), handle);
    if (!st) return 0;
    st->enabled = enabled ? 1 : 0;
    if (!enabled) st->playing = 0;
    return 1;
}

int gba_mod_audio_stream_play(uint64_t handle, int volume) {
    Stream* st = stream_for(state(), handle);
    if (!st || !st->enabled) return 0;
    st->volume = clamp_volume(volume);
    st->playing = 1;
    return 1;
}

int gba_mod_audio_stream_stop(uint64_t handle) {
    Stream* st = stream_for(state(), handle);
    if (!st) return 0;
    st->playing = 0;
    return 1;
}

int gba_mod_audio_stream_set_native_gain_percent(uint64_t handle, unsigned percent) {
    State& s = state();
    if (!stream_for(s, handle) || percent > kFullVolume) return 0;
    // Stays in force after the stream stops, until another call, a state load or a reset changes
    // it.
    s.native_gain = percent;
    return 1;
}

void gba_mod_audio_mix(int16_t* samples, uint64_t count) {
    if (!samples) return;
    State& s = state();
    for (uint64_t done = 0; done < count;) {
        // 2500 samples become chunks of 1024, 1024 and 452. The stream is asked once per chunk, so
        // one that answers short in the first is not asked in the others.
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(count - done, kChunk));
        mix_chunk(s, samples + done, n);
        done += n;
    }
}

void gba_mod_audio_on_savestate_load() {
    State& s = state();
    // The stream keeps its handle and enabled flag, so its plugin can play it again without
    // registering.
    silence(s);
    s.native_gain = kFullVolume;
}

void gba_mod_audio_reset() {
    State& s = state();
    silence(s);
    for (Clip& c : s.clips) c.enabled = 0;
    invalidate_stream(s);
    // Closes an open bracket as well, so registration is refused until the next
    // begin_stream_activation.
    s.depth = 0;
    advance_generation(s);
}

#pragma once
// Mod sound over the game's own: clips played on eight voices, one stream a plugin fills on
// demand, and a gain on the native samples. Everything runs on the session's thread; nothing is
// locked. Native samples are mono signed 16-bit at 65,536 Hz, and clips must be the same.
#include <cstdint>

extern "C" {

// Fills `out` with up to `count` samples and returns how many it wrote. Fewer than asked ends
// the stream after this block; more than asked is taken as a fault and drops the block.
typedef uint32_t (*GbaModAudioStreamFn)(void* user, int16_t* out, uint32_t count);

// The new clip's number (1..64), disabled; 0 for a rate other than 65536, no samples, or no
// free slot. The samples are copied.
int gba_mod_audio_register_pcm_s16_mono(const int16_t* samples, uint32_t count, int rate);
// 0 for an unknown clip. Disabling also silences the voices playing it.
int gba_mod_audio_set_enabled(int clip, int enabled);
// Starts an enabled clip on an idle voice, or steals one in turn when all eight play. The volume
// is a percentage clamped to 0..200.
int gba_mod_audio_play(int clip, int volume, int loop);
void gba_mod_audio_stop(int clip);
void gba_mod_audio_stop_all();

// Only while a plugin is being activated; the first plugin of an activation that registers owns
// the stream, and registering again in the same call keeps its handle. 0 when refused.
uint64_t gba_mod_audio_stream_register_s16_mono(GbaModAudioStreamFn callback, void* user);
// Each refuses (0) a handle that is not the current stream's.
int gba_mod_audio_stream_set_enabled(uint64_t handle, int enabled);
int gba_mod_audio_stream_play(uint64_t handle, int volume);
int gba_mod_audio_stream_stop(uint64_t handle);
// The scale of the game's own samples, 0..100 percent.
int gba_mod_audio_stream_set_native_gain_percent(uint64_t handle, unsigned percent);

// Scales the native samples, adds voices and stream, and clamps the result in place. Allocates
// nothing, so it is safe on the per-frame path.
void gba_mod_audio_mix(int16_t* samples, uint64_t count);
// After a state file was loaded: stops the mods' voices and stream and restores the native gain.
void gba_mod_audio_on_savestate_load();
// Silences everything, disables every clip (their samples stay) and drops the stream.
void gba_mod_audio_reset();

}

namespace kelvarune::mod_audio_engine_private {

// Bracket one plugin's activation call; only inside it may the plugin register its stream.
void begin_stream_activation();
void end_stream_activation();

}  // namespace kelvarune::mod_audio_engine_private

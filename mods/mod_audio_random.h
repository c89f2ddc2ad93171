#pragma once
// The seam behind stream handles, for tests that need chosen values to see the handle rules.
#include <cstdint>

namespace kelvarune::mod_audio_engine_private {

// Writes one 32-bit value and returns true, or false when the source failed.
using RandomWordSource = bool (*)(uint32_t* word);

// Null puts back the system's non-deterministic random device.
void set_random_word_source(RandomWordSource source);

}  // namespace kelvarune::mod_audio_engine_private

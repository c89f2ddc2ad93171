// The 64 clip slots of mod audio. Clips live as long as the process, so this fills them in a
// binary of its own.
#include <gtest/gtest.h>

#include <array>

#include "mods/mod_audio.h"

namespace {

constexpr int kRate = 65536;
constexpr int kSlots = 64;

TEST(ModAudioSlots, ClipsAreNumberedFromOneUpToSixtyFour) {
    const std::array<int16_t, 3> samples = {1, 2, 3};
    const struct {
        const int16_t* samples;
        uint32_t count;
        int rate;
    } refused[] = {{samples.data(), 3, 32768}, {samples.data(), 3, 65535}, {samples.data(), 0, kRate}, {nullptr, 3, kRate}};
    for (const auto& r : refused) {
        EXPECT_EQ(gba_mod_audio_register_pcm_s16_mono(r.samples, r.count, r.rate), 0) << r.count << "@" << r.rate;
    }
    for (int number = 1; number <= kSlots; ++number) {
        ASSERT_EQ(gba_mod_audio_register_pcm_s16_mono(samples.data(), 3, kRate), number) << "refusals take no slot";
    }
    EXPECT_EQ(gba_mod_audio_register_pcm_s16_mono(samples.data(), 3, kRate), 0) << "all 64 in use";
    gba_mod_audio_reset();
    EXPECT_EQ(gba_mod_audio_register_pcm_s16_mono(samples.data(), 3, kRate), 0) << "a reset frees no slot";
    EXPECT_EQ(gba_mod_audio_set_enabled(kSlots, 1), 1);
    EXPECT_EQ(gba_mod_audio_play(kSlots, 100, 0), 1);
}

}  // namespace

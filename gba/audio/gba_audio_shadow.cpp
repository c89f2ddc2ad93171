// The MP2K shadow inside the sample event: rendered for every output sample while armed, and
// heard in place of the FIFOs only while its self-check holds it in force.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gba/audio/gba_audio.h"

namespace gba {

namespace {

constexpr uint32_t kHooksPerSecond = 60;
constexpr float kShadowScale = 24000.0f;

bool shadow_switch(bool default_on) {
    const char* v = std::getenv("KELVARUNE_AUDIO_SHADOW");
    if (!v) return default_on;
    // Only the exact text "0" switches it off; any other value switches it on, whatever default_on
    // says.
    return std::strcmp(v, "0") != 0;
}

}  // namespace

void GbaAudio::configure_shadow(const std::vector<Mp2kSig>& sigs, const uint8_t* rom, size_t rom_size,
                                const uint8_t* ewram, size_t ewram_size, const uint8_t* iwram, size_t iwram_size,
                                bool default_on) {
    shadow_view_ = {rom, rom_size, ewram, ewram_size, iwram, iwram_size};
    shadow_.init(sigs);
    shadow_samples_ = 0;
    samples_since_hook_ = 0;
    const uint32_t rate = 16777216u / cycles_per_sample_;
    // At 512 cycles per sample this is 32768 / 60 = 546 samples. A rate below 60 would divide down
    // to 0, so a fixed interval stands in.
    hook_interval_ = rate < kHooksPerSecond ? Mp2kShadow::kFrameSamples : rate / kHooksPerSecond;
    shadow_armed_ = !sigs.empty() && shadow_switch(default_on);
    if (shadow_armed_) {
        std::fprintf(stderr,
                     "[audio] MP2K shadow mixer ARMED (verified-enhancement; reverts to hardware mix on divergence)\n");
    }
}

// True when the shadow's output replaces the FIFOs for this slot.
bool GbaAudio::shadow_step(uint32_t slot, float* left, float* right) {
    // Passed on for every sample, so a changed cycles_per_sample_ reaches the shadow before it
    // renders.
    shadow_.set_output_rate(16777216u / cycles_per_sample_);
    std::string message;
    shadow_.render(shadow_view_, fifo_a.slots[slot], fifo_b.slots[slot], left, right, &message);
    if (!message.empty()) std::fprintf(stderr, "[audio] MP2K shadow DEGRADED: %s\n", message.c_str());
    ++shadow_samples_;
    // Counted after the render, so an interval of 546 runs the hook on the 546th sample and then
    // starts over.
    if (++samples_since_hook_ >= hook_interval_) {
        const uint32_t code = shadow_.signature_count ? shadow_.code_addresses[0] : 0;
        shadow_.frame_hook(shadow_view_, shadow_samples_, code);
        samples_since_hook_ = 0;
    }
    // Asked after the render and the hook, so a change made by either already counts for this
    // sample.
    return shadow_.in_force();
}

int16_t GbaAudio::mix_event_sample(uint32_t slot, ChannelTap* tap) {
    float left = 0, right = 0;
    // An armed shadow is stepped even when its output is not used, which keeps its sample counts
    // running. Each path calls mix_one_sample exactly once, so the tone channels advance by one
    // sample whichever is taken.
    if (!shadow_armed_ || !shadow_step(slot, &left, &right)) return mix_one_sample(slot, true, tap);
    const int psg = mix_one_sample(slot, false, tap);
    // The mean of both sides, scaled: 0.5 on each gives 12000. The PSG part was clamped alone, so
    // the sum needs a clamp of its own.
    const auto shadow = static_cast<int>((left + right) * 0.5f * kShadowScale);
    return static_cast<int16_t>(std::clamp(psg + shadow, -32767, 32767));
}

}  // namespace gba

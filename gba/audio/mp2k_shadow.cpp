/*
 * Follows the guest's sound engine by reading its channel records and plays the same voices in
 * floating point. frame_hook finds the SoundInfo record and turns channels into Voice state:
 * volumes, pitch step and, on a note start, the wave's bounds. render then makes one output sample
 * per call, building a smooth mix for the listener and a stepped mix for the reverb ring and the
 * verifier. init must run first, or frame_hook does nothing, and the output rate must be set
 * before a hook, which derives steps and hold period from it.
 */
#include "gba/audio/mp2k_shadow.h"

#include <algorithm>
#include <cmath>

namespace gba {

namespace {

// Signed squares, indexed by a 4-bit code: code 7 adds 49 to the previous sample, code 8 subtracts
// 64.
constexpr int8_t kDpcmLut[16] = {0, 1, 4, 9, 16, 25, 36, 49, -64, -49, -36, -25, -16, -9, -4, -1};

constexpr uint32_t kSoundInfoSlot = 0x7FF0;  // IWRAM offset of the engine's SoundInfo pointer
constexpr uint32_t kSoundInfoIdent = 0x68736D54;
constexpr uint32_t kSoundInfoBytes = 80;
constexpr uint32_t kChannelStride = 64;
constexpr uint32_t kChannelBytes = 40;
constexpr uint32_t kWaveHeader = 16;
constexpr uint32_t kMaxWave = 0x1000000;
constexpr uint32_t kBlockSamples = 64;
constexpr uint32_t kBlockBytes = 33;
// The range of a signed 8-bit sample over 128: -128/128 up to 127/128.
constexpr float kHeldLow = -1.0f;
constexpr float kHeldHigh = 0.9921875f;
constexpr float kOutputScale = 0.25f;

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The engine's channel record, as far as the shadow reads it.
struct Channel {
    uint8_t status, type, right, left, attack, decay, sustain, release, envelope, echo_volume, echo_length;
    uint32_t count, frequency, wave;
};

// The initializers follow the field order of Channel, so reordering its fields silently mixes up
// the values; bytes 8, 10 and 11 are skipped.
Channel parse_channel(const uint8_t* c) {
    return {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[9], c[12], c[13], le32(c + 24), le32(c + 32),
            le32(c + 36)};
}

struct Levels {
    int now;
    int next;
};

// The attack tops out at 255 and the next frame is one decay step down, never below sustain: decay
// 128 gives 255 * 128 >> 8 = 127.
Levels attack_peak(const Channel& c) { return {255, std::max(255 * c.decay >> 8, static_cast<int>(c.sustain))}; }

// The envelope level this frame and next, or false when the voice is silent this frame.
bool envelope_levels(const Channel& c, Levels* out) {
    const uint8_t s = c.status;
    // The tests run by priority: bit 2 (echo) wins over bit 6 (release), and both win over the
    // attack or decay phase in bits 0-1.
    if (s & 0x04) {
        *out = {c.envelope, c.envelope};
        // A length of 1 or 0 means the echo runs out in this frame.
        return c.echo_length > 1;
    }
    if (s & 0x40) {
        const int now = c.envelope * c.release >> 8;
        // While the release stays above the echo volume it keeps falling; after that the voice
        // holds the echo volume, or is silent if that is zero.
        if (c.echo_volume < now) {
            *out = {now, std::max(now * c.release >> 8, static_cast<int>(c.echo_volume))};
            return true;
        }
        *out = {c.echo_volume, c.echo_volume};
        return c.echo_volume != 0;
    }
    if ((s & 3) == 3) {
        // With envelope 200 and attack 40 this frame is 240 and the next is capped at 255; a sum
        // of 255 or more goes to the peak.
        const int e = c.envelope + c.attack;
        *out = e <= 254 ? Levels{e, std::min(e + c.attack, 255)} : attack_peak(c);
        return true;
    }
    if ((s & 3) == 2) {
        const int now = c.decay * c.envelope >> 8;
        if (c.sustain < now) {
            *out = {now, std::max(now * c.decay >> 8, static_cast<int>(c.sustain))};
            return true;
        }
        // A decay that ends on a sustain of zero drops straight to the echo level.
        const int hold = c.sustain != 0 ? c.sustain : c.echo_volume;
        *out = {hold, hold};
        return hold != 0;
    }
    *out = {c.envelope, c.envelope};
    return true;
}

// With master from 1 to 16, level 255, master 16 and side 255 give 65025 >> 8 = 254, so 0.992. The
// shifts drop fractions in integer steps, so their order affects the result.
float volume(int level, uint8_t master, uint8_t side) {
    return static_cast<float>(((level * master >> 4) * side) >> 8) / 256.0f;
}

}  // namespace

// ---- MemView ---------------------------------------------------------------------------

const uint8_t* MemView::slice(uint32_t address, uint32_t length) const {
    // The top byte picks the region and the mask folds its mirrors: 0x0A000010 and 0x08000010 both
    // give ROM offset 0x10.
    const uint32_t top = address >> 24;
    const uint8_t* base = nullptr;
    size_t size = 0;
    uint32_t offset = 0;
    if (top == 0x02) {
        base = ewram, size = ewram_size, offset = address & 0x3FFFF;
    } else if (top == 0x03) {
        base = iwram, size = iwram_size, offset = address & 0x7FFF;
    } else if (top >= 0x08 && top <= 0x0D) {
        base = rom, size = rom_size, offset = address & 0x1FFFFFF;
    }
    // The sum is 64-bit so that a huge length cannot wrap past the check. A range that crosses the
    // end of a mirror is refused, not wrapped.
    if (!base || static_cast<uint64_t>(offset) + length > size) return nullptr;
    return base + offset;
}

bool MemView::u8(uint32_t address, uint8_t* out) const {
    const uint8_t* p = slice(address, 1);
    if (p) *out = *p;
    return p != nullptr;
}

bool MemView::u32(uint32_t address, uint32_t* out) const {
    const uint8_t* p = slice(address, 4);
    if (p) *out = le32(p);
    return p != nullptr;
}

// ---- frame hook ------------------------------------------------------------------------

Mp2kShadow::Mp2kShadow() : reverb(kReverbLength) {}

void Mp2kShadow::init(const std::vector<Mp2kSig>& sigs) {
    // code_addresses has four entries, so further signatures are dropped.
    signature_count = static_cast<uint8_t>(std::min<size_t>(sigs.size(), 4));
    for (uint8_t i = 0; i < signature_count; ++i) {
        const uint32_t w = sigs[i].info_word;
        // An odd address keeps its low bit, which marks Thumb code; an even one is aligned to an
        // ARM word.
        code_addresses[i] = (w & 1) ? w : (w & ~3u);
    }
    initialized = 1;
}

// The engine's SoundInfo record, or null when the pointer, its tag or its rates are unusable.
const uint8_t* Mp2kShadow::read_sound_info(const MemView& view, uint32_t* info) {
    if (!view.iwram || view.iwram_size <= kSoundInfoSlot + 3) return nullptr;
    const uint32_t p = le32(view.iwram + kSoundInfoSlot);
    const uint8_t* s = view.slice(p, kSoundInfoBytes);
    // slice would also accept a ROM address, so the region is tested separately: the record must
    // be in EWRAM or IWRAM.
    if (((p >> 24) != 2 && (p >> 24) != 3) || !s || le32(s) != kSoundInfoIdent) return nullptr;
    reverb_level = s[5] & 0x7F;
    const uint32_t rate = le32(s + 20);
    if (le32(s + 16) == 0 || rate == 0) return nullptr;
    engine_seen = 1;
    // Output samples per engine sample: 65536 / 13379 is about 4.898.
    hold_period = static_cast<double>(output_rate) / rate;
    reverb_delay = static_cast<uint8_t>(std::clamp<int>(s[11], 1, 16));
    *info = p;
    return s;
}

void Mp2kShadow::frame_hook(const MemView& view, uint64_t sample_count, uint32_t code_address) {
    if (!initialized || signature_count == 0) return;
    ++hooks_run;
    // With several candidates, the first hook to run settles which address is kept.
    if (signature_count > 1) {
        code_addresses[0] = code_address;
        signature_count = 1;
    }
    const uint64_t delta = sample_count - last_hook_sample;
    // Hooks less than 64 samples apart do not restart the ramp. Otherwise the ramp lasts as long
    // as the last gap between hooks, within 256 to 8192 samples.
    if (delta > 63) {
        last_hook_sample = sample_count;
        ramp_position = 0;
        ramp_length = static_cast<uint32_t>(std::clamp<uint64_t>(delta, 256, 8192));
    }
    uint32_t info = 0;
    const uint8_t* s = read_sound_info(view, &info);
    // Voices are left as they were, so a missed read does not cut off sounding notes.
    if (!s) {
        ++hooks_missed;
        return;
    }
    const Engine engine{info, le32(s + 20), static_cast<uint8_t>((s[7] & 0x0F) + 1),
                        static_cast<uint8_t>(std::clamp<int>(s[6], 1, kVoices))};
    // Runs over all voices, not just the engine's channels, so that those above its count are
    // switched off.
    for (int k = 0; k < kVoices; ++k) update_voice(k, view, engine);
}

void Mp2kShadow::update_voice(int k, const MemView& view, const Engine& engine) {
    Voice& v = voices[k];
    // Cleared first, so every early return below leaves the voice silent.
    v.active = 0;
    const uint32_t at = engine.info + kSoundInfoBytes + kChannelStride * static_cast<uint32_t>(k);
    const uint8_t* record = view.slice(at, kChannelBytes);
    if (k >= engine.channels || !record) return;
    const Channel c = parse_channel(record);
    if ((c.status & 0xC7) == 0 || (c.type & 7) != 0) return;
    if (c.type & 0x10) {
        ++voices_refused;
        return;
    }
    Levels lv{};
    if (c.status & 0x80) {
        // Start and stop flagged together make no sound.
        if (c.status & 0x40) return;
        if (!note_on(v, view, c.type, c.count, c.wave)) {
            ++voices_refused;
            return;
        }
        // The first frame takes its level from attack alone and ignores the stored envelope:
        // attack 100 gives 100 now and 200 next.
        lv = c.attack == 255 ? attack_peak(c) : Levels{c.attack, std::min(2 * c.attack, 255)};
    } else if (!envelope_levels(c, &lv)) {
        return;
    }
    v.right_now = volume(lv.now, engine.master, c.right);
    v.left_now = volume(lv.now, engine.master, c.left);
    v.right_next = volume(lv.next, engine.master, c.right);
    v.left_next = volume(lv.next, engine.master, c.left);
    // Type bit 3 means fixed pitch: the wave advances one sample per engine sample, whatever the
    // channel's frequency.
    const uint32_t pitch = (c.type & 0x08) ? engine.rate : c.frequency;
    v.step = static_cast<double>(pitch) / output_rate;
    v.active = 1;
}

// The voice is written only after all checks pass, so a refused note leaves its wave fields
// untouched.
bool Mp2kShadow::note_on(Voice& v, const MemView& view, uint8_t type, uint32_t count, uint32_t wave) {
    const uint8_t* header = view.slice(wave, kWaveHeader);
    if (!header) return false;
    const uint32_t size = le32(header + 12);
    const uint32_t loop = le32(header + 8);
    if (size < 1 || size > kMaxWave || size < loop) return false;
    const bool compressed = (type & 0x20) != 0;
    // 33 bytes per 64 samples, rounded up: 64 samples need 33 bytes, 65 need 34. The
    // multiplication is 64-bit because a large size would overflow 32 bits.
    const uint64_t bytes = compressed ? (static_cast<uint64_t>(size) * kBlockBytes + 63) >> 6 : size;
    if (!view.slice(wave + kWaveHeader, static_cast<uint32_t>(bytes))) return false;
    v.data_address = wave + kWaveHeader;
    v.length = size;
    v.loop_start = loop;
    // True when either of the top two bits of the header's second halfword is set.
    v.loops = (header[2] | header[3] << 8) > 0x3FFF;
    v.compressed = compressed;
    // The cache is keyed by block number alone, so a new wave must clear it or it would play the
    // old wave's samples.
    v.cached_block = -1;
    v.position = alternate_start ? std::min(size, count) : 0.0;
    return true;
}

// ---- rendering -------------------------------------------------------------------------

float Mp2kShadow::fetch(Voice& v, const MemView& view, uint32_t index) {
    if (!v.compressed) {
        uint8_t b = 0;
        return view.u8(v.data_address + index, &b) ? static_cast<float>(static_cast<int8_t>(b)) : 0.0f;
    }
    const auto block = static_cast<int32_t>(index / kBlockSamples);
    if (block != v.cached_block) {
        const uint8_t* p = view.slice(v.data_address + kBlockBytes * static_cast<uint32_t>(block), kBlockBytes);
        if (!p) return 0.0f;
        v.block[0] = static_cast<int8_t>(p[0]);
        // The first byte is a whole sample and the rest are deltas, high nibble first. Sample 1
        // uses the low nibble of byte 1, whose high nibble is unused; samples 2 and 3 share byte
        // 2. Sums wrap at 8 bits.
        for (uint32_t j = 1; j < kBlockSamples; ++j) {
            const uint8_t byte = p[(j >> 1) + 1];
            const uint8_t nibble = (j & 1) ? (byte & 0x0F) : (byte >> 4);
            v.block[j] = static_cast<int8_t>(static_cast<uint8_t>(v.block[j - 1] + kDpcmLut[nibble]));
        }
        v.cached_block = block;
    }
    return v.block[index & (kBlockSamples - 1)];
}

float Mp2kShadow::sample_voice(Voice& v, const MemView& view) {
    if (v.position >= v.length) {
        if (!v.loops || v.loop_start >= v.length) return 0.0f;
        // Keeps the overshoot so the loop stays in tune: length 100, loop start 40 and position
        // 103.5 give 40 + fmod(63.5, 60) = 43.5.
        v.position = v.loop_start + std::fmod(v.position - v.loop_start, static_cast<double>(v.length - v.loop_start));
    }
    const auto i = static_cast<uint32_t>(v.position);
    const float s0 = fetch(v, view, i);
    uint32_t next = i + 1;
    // The last sample blends into the loop start, or into itself when the wave does not loop.
    if (next >= v.length) next = v.loops ? v.loop_start : i;
    const float s1 = fetch(v, view, next);
    const double before = v.position;
    v.position += v.step;
    return (s0 + (s1 - s0) * static_cast<float>(before - i)) / 128.0f;
}

float Mp2kShadow::reverb_tap() const {
    if (reverb_level == 0) return 0.0f;
    const uint64_t n = kReverbLength;
    const uint64_t frame = static_cast<uint64_t>(kFrameSamples) * output_rate / kReferenceRate;
    // Adding n first keeps the unsigned subtraction from going below zero. A delay of 16 frames at
    // the reference rate lands on the slot about to be overwritten, the oldest one.
    const uint64_t i = (reverb_write + n - (reverb_delay * frame) % n) % n;
    const uint64_t j = (i + 1) % n;
    // The mean of two neighbouring stereo entries, scaled by level / 128: level 64 halves it. Both
    // sides get the same tap.
    return (reverb[i].a + reverb[i].b + reverb[j].a + reverb[j].b) * reverb_level / 512.0f;
}

// A note that keeps failing as suspect may start where the engine's counter says, not at 0.
void Mp2kShadow::note_verdict(int verdict) {
    if (verdict == ShadowVerifier::kFail && verifier.suspect && !verifier.in_force) {
        // The second such failure flips the start mode; a pass in between resets the count.
        if (++alternate_counter > 1) {
            alternate_start ^= 1;
            alternate_counter = 0;
        }
    } else if (verdict == ShadowVerifier::kPass) {
        alternate_counter = 0;
    }
}

void Mp2kShadow::render(const MemView& view, int fifo_a, int fifo_b, float* left, float* right,
                        std::string* message) {
    message->clear();
    const uint32_t p = ramp_position;
    // Stops at the maximum, since wrapping to 0 would replay the ramp.
    if (ramp_position != 0xFFFFFFFF) ++ramp_position;
    const float ramp = std::min(1.0f, static_cast<float>(p) / static_cast<float>(ramp_length));
    const float tap = reverb_tap();
    float smooth_r = tap, smooth_l = tap, held_r = tap, held_l = tap;
    const float gain = verifier.gain;
    for (Voice& v : voices) {
        if (!v.active) continue;
        const float x = sample_voice(v, view);
        v.hold_countdown -= 1.0;
        if (v.hold_countdown <= 0) {
            // Adding the period instead of resetting to it carries the fraction over, so a period
            // of 4.898 gives mostly holds of 5 samples and now and then 4.
            v.hold_countdown += hold_period;
            v.held_sample = x;
        }
        smooth_r += (v.right_now + (v.right_next - v.right_now) * ramp) * x * gain;
        smooth_l += (v.left_now + (v.left_next - v.left_now) * ramp) * x * gain;
        held_r += v.right_now * v.held_sample * gain;
        held_l += v.left_now * v.held_sample * gain;
    }
    held_r = std::clamp(held_r, kHeldLow, kHeldHigh);
    held_l = std::clamp(held_l, kHeldLow, kHeldHigh);
    // The stored mix already contains the tap, so echoes feed back and fade. The tap has to be
    // read before this write.
    reverb[reverb_write] = {held_r, held_l};
    reverb_write = (reverb_write + 1) % kReverbLength;
    note_verdict(verifier.judge(fifo_a / 128.0f, fifo_b / 128.0f, held_r, held_l));
    *message = verifier.take_message();
    *left = smooth_l * kOutputScale;
    *right = smooth_r * kOutputScale;
}

}  // namespace gba

// One output sample: the four tone channels advanced by one sample period, then the PSG and
// FIFO mix. Integer arithmetic only, on fixed tables.
#include <algorithm>

#include "gba/audio/gba_audio.h"

namespace gba {

namespace {

constexpr uint8_t kDutyPatterns[4][8] = {
    {0, 0, 0, 0, 0, 0, 0, 1},  // 12.5 %
    {1, 0, 0, 0, 0, 0, 0, 1},  // 25 %
    {1, 0, 0, 0, 0, 1, 1, 1},  // 50 %
    {0, 1, 1, 1, 1, 1, 1, 0},  // 75 %
};
constexpr uint32_t kNoiseDiv[8] = {8, 16, 32, 48, 64, 80, 96, 112};
// Indexed by psg_volume_code; it has no entry for code 3, which psg_mix turns away first.
constexpr int kPsgDivisor[3] = {4, 2, 1};

struct WaveVolume {
    int multiplier;
    int divisor;
};
// Code 0 mutes, 1 is full volume, 2 is half and 3 a quarter.
constexpr WaveVolume kWaveVolume[4] = {{0, 1}, {1, 1}, {1, 2}, {1, 4}};
constexpr WaveVolume kWaveForced75 = {3, 4};

constexpr int kPsgScale = 600;
constexpr int kFifoScale = 24;
constexpr int kOutputLimit = 32767;

// The counters of the envelope, length and sweep units: the step happens when the counter
// would reach its limit.
bool count_to(uint32_t& counter, uint32_t limit) {
    // With a limit of 3 the counter goes 1, 2, and the third call clears it and returns true. A
    // limit of 0 or 1 fires on every call.
    if (counter + 1 < limit) {
        ++counter;
        return false;
    }
    counter = 0;
    return true;
}

// A step_time of 0 freezes both the volume and the counter. Otherwise the volume moves by one
// every unit * step_time samples, so unit 512 and step_time 3 give a step each 1536 samples. It
// stops at 0 or 15 instead of wrapping.
void step_envelope(uint32_t& counter, uint8_t step_time, uint8_t increase, uint8_t& volume, uint32_t unit) {
    if (step_time == 0 || !count_to(counter, unit * step_time)) return;
    if (increase && volume <= 14) ++volume;
    if (!increase && volume > 0) --volume;
}

template <typename Length>
void step_length(uint32_t& counter, uint8_t enabled, Length& length, uint8_t& playing, uint32_t limit) {
    if (!enabled || !count_to(counter, limit)) return;
    // A length already at 0 must not be decremented, or it would wrap; the channel then plays on.
    // Only the step from 1 to 0 stops it.
    if (length == 0) return;
    if (--length == 0) playing = 0;
}

// The remainder stays in phase, so the pitch does not drift when the period is no multiple of the
// sample. One sample may span many steps: 512 cycles with a period of 16 make 32. The period must
// not be 0, or the loop would never end.
void advance_phase(uint32_t& phase, uint32_t cycles, uint32_t period, uint8_t& position, uint8_t wrap) {
    phase += cycles;
    while (phase >= period) {
        phase -= period;
        position = static_cast<uint8_t>((position + 1) % wrap);
    }
}

int square_output(const GbaAudio::SquareChannel& ch) {
    if (!ch.playing) return 0;
    return kDutyPatterns[ch.duty & 3][ch.duty_position & 7] ? ch.volume : -ch.volume;
}

}  // namespace

// Sample counts for 1/64, 1/256 and 1/128 of a second, used as counter limits. At 512 cycles per
// sample the rate is 32768 and they are 512, 128 and 256.
GbaAudio::Rates GbaAudio::rates() const {
    const uint32_t rate = 16777216u / cycles_per_sample_;
    return {rate >> 6, rate >> 8, rate >> 7};
}

void GbaAudio::step_square(SquareChannel& ch, const Rates& r) {
    // Cycles per duty step, eight steps to a wave. Frequency 1750 gives 298 * 16 = 4768 cycles a
    // step and 38144 a wave, about 440 Hz.
    uint32_t period = (2048u - ch.frequency) * 16;
    if (period == 0) period = 16;
    advance_phase(ch.phase, cycles_per_sample_, period, ch.duty_position, 8);
    step_envelope(ch.envelope_counter, ch.envelope_step_time, ch.envelope_increase, ch.volume, r.envelope);
    step_length(ch.length_counter, ch.length_enabled, ch.length, ch.playing, r.length);
}

// The sweep also runs on the sample whose length step stopped the channel.
int GbaAudio::step_channel1(const Rates& r) {
    SquareChannel& sq = ch1.square;
    step_square(sq, r);
    if (ch1.sweep_time != 0 && count_to(ch1.sweep_counter, r.sweep * ch1.sweep_time)) {
        // The step shrinks or grows with the frequency itself: 1024 with a shift of 3 rises by 128
        // to 1152, and then by 144 to 1296.
        const uint16_t delta = static_cast<uint16_t>(sq.frequency >> ch1.sweep_shift);
        if (ch1.sweep_decrease) {
            if (sq.frequency >= delta) sq.frequency = static_cast<uint16_t>(sq.frequency - delta);
        } else if (sq.frequency + delta > 2047) {
            // A rise past 2047 stops the channel and leaves its frequency alone. square_output
            // runs afterwards, so this very sample is already silent.
            sq.playing = 0;
        } else {
            sq.frequency = static_cast<uint16_t>(sq.frequency + delta);
        }
    }
    return square_output(sq);
}

int GbaAudio::step_wave(const Rates& r) {
    uint32_t period = (2048u - ch3.frequency) * 8;
    if (period == 0) period = 8;
    advance_phase(ch3.phase, cycles_per_sample_, period, ch3.position, ch3.two_banks ? 64 : 32);
    step_length(ch3.length_counter, ch3.length_enabled, ch3.length, ch3.playing, r.length);
    if (!ch3.playing) return 0;
    // Counts nibbles, two to a byte. Bank 1 at position 40 gives index 72, byte 36, which the mask
    // wraps to byte 4: a two-bank wave started in bank 1 runs on into bank 0.
    const uint32_t index = ch3.bank * 32u + ch3.position;
    const uint8_t byte = ch3.ram[(index >> 1) & 31];
    const int nibble = (index & 1) ? (byte & 0x0F) : (byte >> 4);
    const WaveVolume v = ch3.forced_75 ? kWaveForced75 : kWaveVolume[ch3.volume_code & 3];
    // Maps nibbles 0 to 15 onto the odd values -15 to 15. Multiplying before dividing keeps
    // precision: nibble 15 at three quarters gives 45 / 4 = 11.
    return v.multiplier * (2 * nibble - 15) / v.divisor;
}

int GbaAudio::step_noise(const Rates& r) {
    uint32_t period = (kNoiseDiv[ch4.divide_ratio & 7] << ch4.shift) << 2;
    if (period == 0) period = 4;
    ch4.phase += cycles_per_sample_;
    while (ch4.phase >= period) {
        ch4.phase -= period;
        // The XOR of the two low bits enters at bit 14, and in narrow mode also at bit 6, which
        // shortens the sequence to that of a 7-bit register. A register of 0 would stay 0.
        const uint16_t bit = (ch4.lfsr ^ (ch4.lfsr >> 1)) & 1;
        ch4.lfsr = static_cast<uint16_t>((ch4.lfsr >> 1) | (bit << 14));
        if (ch4.narrow) ch4.lfsr = static_cast<uint16_t>((ch4.lfsr & ~0x40u) | (bit << 6));
    }
    step_envelope(ch4.envelope_counter, ch4.envelope_step_time, ch4.envelope_increase, ch4.volume, r.envelope);
    step_length(ch4.length_counter, ch4.length_enabled, ch4.length, ch4.playing, r.length);
    if (!ch4.playing) return 0;
    return (ch4.lfsr & 1) ? -ch4.volume : ch4.volume;
}

// A channel routed to both sides counts once: the output is mono.
int GbaAudio::psg_mix(const int (&out)[4]) const {
    if (master.psg_volume_code > 2) return 0;
    int sum = 0;
    for (int k = 0; k < 4; ++k) {
        if (master.enables[2 * k] || master.enables[2 * k + 1]) sum += out[k];
    }
    // Two volumes of 7 add up to 14 and pass the sum unchanged. A sum of 30 with volumes 7 and 3
    // gives 300 / 14 = 21; code 1 halves it to 10, and the scale makes it 6000.
    const int psg = sum * (master.left_volume + master.right_volume) / 14;
    return psg / kPsgDivisor[master.psg_volume_code] * kPsgScale;
}

int GbaAudio::fifo_mix(uint32_t slot) const {
    const int a = fifo_a.slots[slot] * (route_a.full_volume ? 4 : 2);
    const int b = fifo_b.slots[slot] * (route_b.full_volume ? 4 : 2);
    // Unlike a PSG channel, a FIFO routed to both sides counts twice: a sample of 100 at full
    // volume gives 400 per side, 800 in all and 19200 after scaling.
    return kFifoScale * (a * route_a.left + a * route_a.right + b * route_b.left + b * route_b.right);
}

// Call it once per output sample, since it advances the channels as well as mixing them. With the
// master off it returns before either, and leaves the tap unwritten.
int16_t GbaAudio::mix_one_sample(uint32_t slot, bool include_fifo, ChannelTap* tap) {
    if (!master.enabled) return 0;
    const Rates r = rates();
    int out[4] = {};
    if (ch1.square.playing) out[0] = step_channel1(r);
    if (ch2.playing) {
        step_square(ch2, r);
        out[1] = square_output(ch2);
    }
    if (ch3.playing && ch3.dac_enabled) out[2] = step_wave(r);
    if (ch4.playing) out[3] = step_noise(r);
    int mixed = psg_mix(out);
    if (include_fifo) mixed += fifo_mix(slot);
    if (tap) {
        tap->psg = 0;
        // Channel k takes bits 16k to 16k + 15. The cast to uint16_t comes first so that the sign
        // of a negative output does not spread into the lanes above.
        for (int k = 0; k < 4; ++k) tap->psg |= static_cast<uint64_t>(static_cast<uint16_t>(out[k])) << (16 * k);
        tap->fifo_a = include_fifo ? fifo_a.slots[slot] : 0;
        tap->fifo_b = include_fifo ? fifo_b.slots[slot] : 0;
    }
    return static_cast<int16_t>(std::clamp(mixed, -kOutputLimit, kOutputLimit));
}

}  // namespace gba

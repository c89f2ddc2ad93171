#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gba/audio/gba_m4a.h"
#include "base/zeroed_array.h"
#include "gba/audio/mp2k_shadow.h"

namespace kelvarune::debug {
struct SnapshotWriter;
struct SnapshotReader;
}  // namespace kelvarune::debug

namespace gba {

// The console's sound hardware: four tone channels, the two DirectSound FIFOs and the master
// controls, mixed into signed 16-bit mono samples. Time arrives as CPU cycles; every 1,024
// cycles a sample event emits 2 to 16 samples into a ring the session drains once per frame.
class GbaAudio {
public:
    static constexpr uint32_t kCyclesPerEvent = 1024;
    static constexpr uint32_t kMaxSlots = 16;
    static constexpr uint32_t kRingSize = 16384;
    static constexpr uint32_t kCaptureSize = 0x40000;
    static constexpr uint32_t kTraceSize = 1024;
    static constexpr uint32_t kNoEvent = 0xFFFFFFFF;

    // The square-channel records and the FIFOs travel byte for byte in savestates: their layout
    // is pinned in the state file and the reserved bytes always hold zero.
    struct SquareChannel {
        uint8_t playing = 0;
        uint8_t duty = 2;
        uint8_t length = 64;
        uint8_t length_enabled = 0;
        uint8_t envelope_initial = 0;
        uint8_t envelope_increase = 0;
        uint8_t envelope_step_time = 0;
        uint8_t volume = 0;
        uint16_t frequency = 0;
        uint8_t reserved0[2] = {};
        uint32_t phase = 0;
        uint8_t duty_position = 0;
        uint8_t reserved1[3] = {};
        uint32_t envelope_counter = 0;
        uint32_t length_counter = 0;
    };

    struct SweepChannel {
        SquareChannel square;
        uint8_t sweep_shift = 0;
        uint8_t sweep_decrease = 0;
        uint8_t sweep_time = 0;
        uint8_t reserved = 0;
        uint32_t sweep_counter = 0;
    };

    struct WaveChannel {
        uint8_t playing = 0;
        uint8_t dac_enabled = 0;
        uint8_t two_banks = 0;
        uint8_t bank = 0;
        uint16_t length = 256;
        uint8_t length_enabled = 0;
        uint8_t volume_code = 0;
        uint8_t forced_75 = 0;
        uint16_t frequency = 0;
        uint32_t phase = 0;
        uint8_t position = 0;
        uint32_t length_counter = 0;
        uint8_t ram[32] = {};  // bank 0 is bytes 0-15, bank 1 bytes 16-31
    };

    struct NoiseChannel {
        uint8_t playing = 0;
        uint8_t length = 64;
        uint8_t length_enabled = 0;
        uint8_t envelope_initial = 0;
        uint8_t envelope_increase = 0;
        uint8_t envelope_step_time = 0;
        uint8_t volume = 0;
        uint8_t divide_ratio = 0;
        uint8_t narrow = 0;  // 7-bit LFSR
        uint8_t shift = 0;
        uint16_t lfsr = 0x7FFF;
        uint32_t phase = 0;
        uint32_t envelope_counter = 0;
        uint32_t length_counter = 0;
    };

    struct DirectFifo {
        uint32_t words[8] = {};  // four signed samples each, lowest byte first
        uint8_t write_index = 0;
        uint8_t read_index = 0;
        uint8_t count = 0;
        uint8_t reserved0 = 0;
        uint32_t current_word = 0;
        uint8_t bytes_left = 0;
        int8_t slots[kMaxSlots] = {};  // the FIFO's level for each sample slot of the event
        uint8_t reserved1[3] = {};
    };

    struct FifoRouting {
        uint8_t left = 0;
        uint8_t right = 0;
        uint8_t timer = 0;
        uint8_t full_volume = 0;
    };

    // Order of the enable flags: channel 1 left, channel 1 right, channel 2 left, ... 4 right.
    struct Master {
        uint8_t enabled = 0;
        uint8_t left_volume = 7;
        uint8_t right_volume = 7;
        uint8_t enables[8] = {};
        uint8_t psg_volume_code = 1;
    };

    // The mixer's inputs for one sample: PSG channel k in bits 16k..16k+15 of `psg`.
    struct ChannelTap {
        uint64_t psg = 0;
        int16_t fifo_a = 0;
        int16_t fifo_b = 0;
    };

    struct CapSample {
        int16_t mixed = 0;
        int16_t channel[4] = {};
        int16_t fifo_a = 0;
        int16_t fifo_b = 0;
    };

    struct FifoTraceEntry {
        uint64_t base = 0;  // samples emitted before this event
        uint8_t fifo = 0;
        uint32_t cycles_left = 0;
        uint32_t first_slot = 0;
        uint32_t slots = 0;
        uint8_t words_queued = 0;
        uint8_t bytes_left = 0;
        int8_t sample = 0;
    };

    struct FifoDebugState {
        uint8_t write_index = 0;
        uint8_t read_index = 0;
        uint8_t count = 0;
        uint32_t current_word = 0;
        uint8_t bytes_left = 0;
        int8_t slots[kMaxSlots] = {};
    };

    GbaAudio();

    void reset();

    // Offsets from 0x04000000, as the I/O block forwards them.
    void write_io8(uint32_t offset, uint8_t value);
    void write_io16(uint32_t offset, uint16_t value);
    void write_io32(uint32_t offset, uint32_t value);

    // A silent chip's tick that reaches no event boundary only counts, here without a call.
    void tick(uint32_t cycles) {
        if (silent() && accumulator_ < kCyclesPerEvent && cycles < kCyclesPerEvent - accumulator_) {
            accumulator_ += cycles;
            return;
        }
        advance(cycles);
    }
    // The device ticker's question: kNoEvent while the chip is silent, since its events then
    // only write silence, which tick() fills in for every event it passes. Off, no channel
    // advances and the FIFO levels only hold, so a silent event depends on nothing that happens
    // between two ticks; an armed shadow reads guest memory at each event, on time.
    uint32_t cycles_until_next_sample() const { return silent() ? kNoEvent : cycles_until_next_sample_event(); }
    // Cycles to the next event boundary, whether or not the event is scheduled.
    uint32_t cycles_until_next_sample_event() const {
        return accumulator_ >= kCyclesPerEvent ? 1 : kCyclesPerEvent - accumulator_;
    }
    uint32_t samples_per_event() const { return samples_per_event_; }

    void timer_overflow(int timer);
    bool fifo_needs_dma(int fifo) const;

    size_t drain_samples(int16_t* dst, size_t max);
    size_t drain_sample_block(int16_t* dst, size_t max, uint32_t* rate);

    size_t query_capture(uint64_t start, size_t max, CapSample* dst, uint64_t* actual_start) const;
    FifoDebugState debug_fifo_state(int fifo) const;
    static bool debug_fifo_trace_enabled();
    FifoTraceEntry debug_trace_entry(uint32_t n) const;
    uint32_t debug_trace_count() const { return trace_fill_; }

    // Arms the MP2K shadow renderer when the engine was found and the switch allows it
    // (KELVARUNE_AUDIO_SHADOW, else `default_on`). The memory stays the caller's.
    void configure_shadow(const std::vector<Mp2kSig>& sigs, const uint8_t* rom, size_t rom_size,
                          const uint8_t* ewram, size_t ewram_size, const uint8_t* iwram, size_t iwram_size,
                          bool default_on);
    bool shadow_armed() const { return shadow_armed_ != 0; }
    const Mp2kShadow& shadow() const { return shadow_; }

    void serialize(kelvarune::debug::SnapshotWriter& w) const;
    // Refuses a payload the chip could not run from (ring length, sample timing, indices out of
    // range, or cut short), leaving the chip as it was.
    bool deserialize(kelvarune::debug::SnapshotReader& r);

    uint16_t soundbias() const { return soundbias_; }
    uint32_t cycles_per_sample() const { return cycles_per_sample_; }
    uint32_t cycle_accumulator() const { return accumulator_; }
    uint64_t samples_emitted() const { return emitted_; }

    SweepChannel ch1;
    SquareChannel ch2;
    WaveChannel ch3;
    NoiseChannel ch4;
    Master master;
    DirectFifo fifo_a;
    DirectFifo fifo_b;
    FifoRouting route_a;
    FifoRouting route_b;

private:
    struct Rates {
        uint32_t envelope;  // samples per envelope step time unit (64 Hz)
        uint32_t length;    // samples per length step (256 Hz)
        uint32_t sweep;     // samples per sweep time unit (128 Hz)
    };

    void write_register(uint32_t offset, uint8_t value);
    void write_sound_control(uint8_t high);
    void write_soundbias(uint16_t value);
    void trigger_square(SquareChannel& ch);
    void trigger_wave();
    void trigger_noise();

    int16_t mix_one_sample(uint32_t slot, bool include_fifo, ChannelTap* tap);
    Rates rates() const;
    int step_channel1(const Rates& r);
    void step_square(SquareChannel& ch, const Rates& r);
    int step_wave(const Rates& r);
    int step_noise(const Rates& r);
    int psg_mix(const int (&out)[4]) const;
    int fifo_mix(uint32_t slot) const;

    uint8_t rate_tag() const { return static_cast<uint8_t>((soundbias_ >> 14) + 1); }
    void sample_until_current_time();
    bool silent() const { return !master.enabled && !shadow_armed_; }
    void advance(uint32_t cycles);
    void set_cycles_per_sample(uint32_t cycles);
    void run_sample_event();
    void run_silent_events(uint64_t events);
    void silence_slots(uint32_t from, uint32_t n);
    void end_event(uint32_t n, const CapSample* records);
    bool shadow_step(uint32_t slot, float* left, float* right);
    int16_t mix_event_sample(uint32_t slot, ChannelTap* tap);
    void emit_event(uint32_t n, const CapSample* records);
    void emit_silence(uint64_t count);
    void write_pending_silence();
    void fifo_timer_step(DirectFifo& fifo, uint8_t index);
    void trace_fifo_step(const DirectFifo& fifo, uint8_t index, uint32_t left, uint32_t first, uint32_t n,
                         int8_t sample);

    uint16_t soundbias_ = 0x200;
    uint32_t cycles_per_sample_ = 512;
    uint32_t samples_per_event_ = kCyclesPerEvent / 512;
    uint32_t accumulator_ = kCyclesPerEvent;
    std::vector<int16_t> ring_;
    std::vector<uint8_t> tags_;
    uint64_t write_pos_ = 0;
    uint64_t read_pos_ = 0;
    uint64_t emitted_ = 0;
    // The capture ring holds samples [.., silent_from_); those from there to emitted_ are silence
    // it has not been written with yet.
    uint64_t silent_from_ = 0;
    int16_t event_samples_[kMaxSlots] = {};
    uint8_t event_tags_[kMaxSlots] = {};
    uint32_t produced_ = 0;
    ZeroedArray<CapSample> capture_;
    std::vector<FifoTraceEntry> trace_;
    uint32_t trace_next_ = 0;
    uint32_t trace_fill_ = 0;
    Mp2kShadow shadow_;
    MemView shadow_view_;
    uint8_t shadow_armed_ = 0;
    uint64_t shadow_samples_ = 0;
    uint32_t samples_since_hook_ = 0;
    uint32_t hook_interval_ = Mp2kShadow::kFrameSamples;
};

}  // namespace gba

#include "gba/audio/gba_audio.h"

#include <algorithm>
#include <cstring>

namespace gba {

namespace {

constexpr uint32_t kFifoA = 0xA0;
constexpr uint32_t kFifoB = 0xA4;
constexpr uint32_t kSoundCntHLow = 0x82;
constexpr uint32_t kSoundCntHHigh = 0x83;
constexpr uint32_t kWaveRamFirst = 0x90;
constexpr uint32_t kWaveRamLast = 0x9F;
constexpr uint32_t kRingMask = GbaAudio::kRingSize - 1;
constexpr GbaAudio::CapSample kSilentRecords[GbaAudio::kMaxSlots] = {};

// The register bytes that reach the channels and the output stage (wave RAM aside).
constexpr uint8_t kChannelRegisters[] = {0x60, 0x62, 0x63, 0x64, 0x65, 0x68, 0x69, 0x6C, 0x6D, 0x70, 0x72, 0x73,
                                         0x74, 0x75, 0x78, 0x79, 0x7C, 0x7D, 0x80, 0x81, 0x84, 0x88, 0x89};

bool catches_up(uint32_t offset) {
    if (offset >= kWaveRamFirst && offset <= kWaveRamLast) return true;
    return std::find(std::begin(kChannelRegisters), std::end(kChannelRegisters), offset) !=
           std::end(kChannelRegisters);
}

void write_envelope(uint8_t value, uint8_t& step_time, uint8_t& increase, uint8_t& initial) {
    step_time = value & 7;
    increase = (value >> 3) & 1;
    initial = value >> 4;
}

void write_routing(uint8_t bits, GbaAudio::FifoRouting& route, GbaAudio::DirectFifo& fifo) {
    route.right = bits & 1;
    route.left = (bits >> 1) & 1;
    route.timer = (bits >> 2) & 1;
    // A started word keeps playing after a reset of the queue.
    if (bits & 0x08) fifo.write_index = fifo.read_index = fifo.count = 0;
}

// Writes `count` copies from `start` on, wrapping; a count past the size covers the whole ring.
template <typename T> void fill_ring(T* ring, uint64_t size, uint64_t start, uint64_t count, const T& value) {
    const uint64_t n = std::min(count, size);
    const uint64_t first = std::min(n, size - start);
    std::fill(ring + start, ring + start + first, value);
    std::fill(ring, ring + (n - first), value);
}

void push(GbaAudio::DirectFifo& fifo, uint32_t word) {
    fifo.words[fifo.write_index] = word;
    fifo.write_index = (fifo.write_index + 1) & 7;
    if (fifo.count == 8)
        fifo.read_index = (fifo.read_index + 1) & 7;
    else
        ++fifo.count;
}

}  // namespace

GbaAudio::GbaAudio()
    : ring_(kRingSize), tags_(kRingSize), capture_(kCaptureSize) {
    reset();
}

void GbaAudio::reset() {
    ch1 = SweepChannel{};
    ch2 = SquareChannel{};
    ch3 = WaveChannel{};
    ch4 = NoiseChannel{};
    master = Master{};
    fifo_a = DirectFifo{};
    fifo_b = DirectFifo{};
    route_a = FifoRouting{};
    route_b = FifoRouting{};
    soundbias_ = 0x200;
    set_cycles_per_sample(512);
    accumulator_ = kCyclesPerEvent;
    std::fill(ring_.begin(), ring_.end(), int16_t{0});
    write_pending_silence();
    write_pos_ = read_pos_ = emitted_ = silent_from_ = 0;
    std::fill(std::begin(event_samples_), std::end(event_samples_), int16_t{0});
    std::fill(std::begin(event_tags_), std::end(event_tags_), uint8_t{0});
    produced_ = 0;
}

// ---- registers -------------------------------------------------------------------------

void GbaAudio::write_io8(uint32_t offset, uint8_t value) {
    if (offset == kSoundCntHLow) {
        master.psg_volume_code = value & 3;
        route_a.full_volume = (value >> 2) & 1;
        route_b.full_volume = (value >> 3) & 1;
        return;
    }
    if (offset == kSoundCntHHigh) {
        write_routing(value & 0x0F, route_a, fifo_a);
        write_routing(value >> 4, route_b, fifo_b);
        return;
    }
    write_register(offset, value);
}

void GbaAudio::write_io16(uint32_t offset, uint16_t value) {
    write_io8(offset, static_cast<uint8_t>(value));
    write_io8(offset + 1, static_cast<uint8_t>(value >> 8));
}

void GbaAudio::write_io32(uint32_t offset, uint32_t value) {
    // Only whole words enter the FIFOs; narrower writes to them are lost on the hardware too.
    if (offset == kFifoA) {
        push(fifo_a, value);
        return;
    }
    if (offset == kFifoB) {
        push(fifo_b, value);
        return;
    }
    for (uint32_t i = 0; i < 4; ++i) write_io8(offset + i, static_cast<uint8_t>(value >> (8 * i)));
}

// Every register below changes what the samples already due would have sounded like, so
// those are mixed first with the old settings.
void GbaAudio::write_register(uint32_t offset, uint8_t value) {
    if (!catches_up(offset)) return;
    sample_until_current_time();
    SquareChannel& sq = offset < 0x68 ? ch1.square : ch2;
    switch (offset) {
    case 0x60:
        ch1.sweep_shift = value & 7;
        ch1.sweep_decrease = (value >> 3) & 1;
        ch1.sweep_time = (value >> 4) & 7;
        return;
    case 0x62: case 0x68:
        sq.duty = value >> 6;
        sq.length = static_cast<uint8_t>(64 - (value & 0x3F));
        return;
    case 0x63: case 0x69:
        write_envelope(value, sq.envelope_step_time, sq.envelope_increase, sq.envelope_initial);
        return;
    case 0x64: case 0x6C:
        sq.frequency = static_cast<uint16_t>((sq.frequency & 0x700) | value);
        return;
    case 0x65: case 0x6D:
        sq.frequency = static_cast<uint16_t>((sq.frequency & 0xFF) | ((value & 7) << 8));
        sq.length_enabled = (value >> 6) & 1;
        if (value & 0x80) trigger_square(sq);
        return;
    case 0x70:
        ch3.two_banks = (value >> 5) & 1;
        ch3.bank = (value >> 6) & 1;
        ch3.dac_enabled = value >> 7;
        if (!ch3.dac_enabled) ch3.playing = 0;
        return;
    case 0x72:
        ch3.length = static_cast<uint16_t>(256 - value);
        return;
    case 0x73:
        ch3.volume_code = (value >> 5) & 3;
        ch3.forced_75 = value >> 7;
        return;
    case 0x74:
        ch3.frequency = static_cast<uint16_t>((ch3.frequency & 0x700) | value);
        return;
    case 0x75:
        ch3.frequency = static_cast<uint16_t>((ch3.frequency & 0xFF) | ((value & 7) << 8));
        ch3.length_enabled = (value >> 6) & 1;
        if (value & 0x80) trigger_wave();
        return;
    case 0x78:
        ch4.length = static_cast<uint8_t>(64 - (value & 0x3F));
        return;
    case 0x79:
        write_envelope(value, ch4.envelope_step_time, ch4.envelope_increase, ch4.envelope_initial);
        return;
    case 0x7C:
        ch4.divide_ratio = value & 7;
        ch4.narrow = (value >> 3) & 1;
        ch4.shift = value >> 4;
        return;
    case 0x7D:
        ch4.length_enabled = (value >> 6) & 1;
        if (value & 0x80) trigger_noise();
        return;
    case 0x80:
        master.right_volume = value & 7;
        master.left_volume = (value >> 4) & 7;
        return;
    case 0x81:
        for (int k = 0; k < 4; ++k) {
            master.enables[2 * k + 1] = (value >> k) & 1;
            master.enables[2 * k] = (value >> (k + 4)) & 1;
        }
        return;
    case 0x84:
        write_sound_control(value);
        return;
    case 0x88:
        write_soundbias(static_cast<uint16_t>((soundbias_ & 0xFF00) | value));
        return;
    case 0x89:
        write_soundbias(static_cast<uint16_t>((soundbias_ & 0x00FF) | (value << 8)));
        return;
    default:
        // Wave RAM: the CPU reaches only the bank that is not playing.
        ch3.ram[(offset - kWaveRamFirst) + (ch3.bank ? 0 : 16)] = value;
        return;
    }
}

void GbaAudio::write_sound_control(uint8_t value) {
    master.enabled = value >> 7;
    if (master.enabled) return;
    ch1.square.playing = ch2.playing = ch3.playing = ch4.playing = 0;
}

void GbaAudio::write_soundbias(uint16_t value) {
    soundbias_ = value;
    set_cycles_per_sample(512u >> (value >> 14));
}

void GbaAudio::trigger_square(SquareChannel& ch) {
    ch.playing = 1;
    if (ch.length == 0) ch.length = 64;
    ch.volume = ch.envelope_initial;
    ch.phase = 0;
    ch.duty_position = 0;
    ch.envelope_counter = 0;
    ch.length_counter = 0;
    if (&ch == &ch1.square) ch1.sweep_counter = 0;
    if (ch.envelope_initial == 0 && !ch.envelope_increase) ch.playing = 0;
}

void GbaAudio::trigger_wave() {
    ch3.playing = ch3.dac_enabled;
    if (!ch3.dac_enabled) return;
    if (ch3.length == 0) ch3.length = 256;
    ch3.position = 0;
    ch3.phase = 0;
    ch3.length_counter = 0;
}

void GbaAudio::trigger_noise() {
    ch4.playing = 1;
    if (ch4.length == 0) ch4.length = 64;
    ch4.volume = ch4.envelope_initial;
    ch4.phase = 0;
    ch4.envelope_counter = 0;
    ch4.length_counter = 0;
    ch4.lfsr = 0x7FFF;
    if (ch4.envelope_initial == 0 && !ch4.envelope_increase) ch4.playing = 0;
}

// ---- time ------------------------------------------------------------------------------

void GbaAudio::advance(uint32_t cycles) {
    uint64_t acc = static_cast<uint64_t>(accumulator_) + cycles;
    if (silent()) {
        accumulator_ = static_cast<uint32_t>(acc % kCyclesPerEvent);
        run_silent_events(acc / kCyclesPerEvent);
        return;
    }
    while (acc >= kCyclesPerEvent) {
        acc -= kCyclesPerEvent;
        accumulator_ = static_cast<uint32_t>(acc);
        run_sample_event();
    }
    accumulator_ = static_cast<uint32_t>(acc);
}

// The count is kept with the rate: every event asks for it, and a division is slow.
void GbaAudio::set_cycles_per_sample(uint32_t cycles) {
    cycles_per_sample_ = cycles;
    samples_per_event_ = cycles > kCyclesPerEvent || cycles == 0
                             ? 1
                             : std::clamp<uint32_t>(kCyclesPerEvent / cycles, 1, kMaxSlots);
}

void GbaAudio::sample_until_current_time() {
    const uint32_t due = std::min(samples_per_event(), accumulator_ / cycles_per_sample_);
    for (; produced_ < due; ++produced_) {
        event_samples_[produced_] = mix_one_sample(produced_, true, nullptr);
        event_tags_[produced_] = rate_tag();
    }
}

void GbaAudio::run_sample_event() {
    const uint32_t n = samples_per_event();
    CapSample records[kMaxSlots] = {};
    for (; produced_ < n; ++produced_) {
        ChannelTap tap;
        const int16_t s = mix_event_sample(produced_, &tap);
        event_samples_[produced_] = s;
        event_tags_[produced_] = rate_tag();
        CapSample& c = records[produced_];
        c.mixed = s;
        for (int k = 0; k < 4; ++k) c.channel[k] = static_cast<int16_t>(tap.psg >> (16 * k));
        c.fifo_a = tap.fifo_a;
        c.fifo_b = tap.fifo_b;
    }
    end_event(n, records);
}

// The current event keeps the samples mixed before the chip was switched off; every later one
// is silence, which leaves the held FIFO levels as they are.
void GbaAudio::run_silent_events(uint64_t events) {
    if (events == 0) return;
    const uint32_t n = samples_per_event();
    silence_slots(produced_, n);
    end_event(n, kSilentRecords);
    if (events == 1) return;
    silence_slots(0, n);
    emit_silence((events - 1) * n);
}

// A loop over the few slots, and fills of a fixed size: a library call for each would cost
// more than the stores, once every event of a silent chip.
void GbaAudio::silence_slots(uint32_t from, uint32_t n) {
    const uint8_t tag = rate_tag();
    for (uint32_t i = from; i < n && i < kMaxSlots; ++i) {
        event_samples_[i] = 0;
        event_tags_[i] = tag;
    }
}

void GbaAudio::end_event(uint32_t n, const CapSample* records) {
    emit_event(n, records);
    produced_ = 0;
    std::memset(fifo_a.slots, fifo_a.slots[n - 1], sizeof fifo_a.slots);
    std::memset(fifo_b.slots, fifo_b.slots[n - 1], sizeof fifo_b.slots);
}

// A full ring drops its oldest sample, so it holds at most kRingSize - 1 unread ones. Silence
// reaches the capture ring only once sound follows it: a chip that stays off streams nothing
// through the ring's megabytes.
void GbaAudio::emit_event(uint32_t n, const CapSample* records) {
    if (records != kSilentRecords) {
        write_pending_silence();
        for (uint32_t j = 0; j < n; ++j) capture_[(emitted_ + j) & (kCaptureSize - 1)] = records[j];
        silent_from_ = emitted_ + n;
    }
    // The positions stay in locals: a tag store may alias the members, which would otherwise be
    // stored and loaded again for every sample.
    uint64_t write = write_pos_, read = read_pos_;
    for (uint32_t j = 0; j < n; ++j) {
        ring_[write] = event_samples_[j];
        tags_[write] = event_tags_[j];
        write = (write + 1) & kRingMask;
        if (write == read) read = (write + 1) & kRingMask;
    }
    write_pos_ = write;
    read_pos_ = read;
    emitted_ += n;
}

// As emit_event sample by sample: the unread count saturates at kRingSize - 1.
void GbaAudio::emit_silence(uint64_t count) {
    fill_ring(ring_.data(), kRingSize, write_pos_, count, int16_t{0});
    fill_ring(tags_.data(), kRingSize, write_pos_, count, rate_tag());
    const uint64_t unread = std::min<uint64_t>(((write_pos_ - read_pos_) & kRingMask) + count, kRingSize - 1);
    write_pos_ = (write_pos_ + count) & kRingMask;
    read_pos_ = (write_pos_ - unread) & kRingMask;
    emitted_ += count;
}

void GbaAudio::write_pending_silence() {
    fill_ring(capture_.data(), kCaptureSize, silent_from_ & (kCaptureSize - 1), emitted_ - silent_from_, CapSample{});
    silent_from_ = emitted_;
}

// ---- FIFOs -----------------------------------------------------------------------------

void GbaAudio::timer_overflow(int timer) {
    if (route_a.timer == timer) fifo_timer_step(fifo_a, 0);
    if (route_b.timer == timer) fifo_timer_step(fifo_b, 1);
}

bool GbaAudio::fifo_needs_dma(int fifo) const { return (fifo == 0 ? fifo_a : fifo_b).count < 4; }

// The new level holds from the slot the overflow falls in to the end of the event.
void GbaAudio::fifo_timer_step(DirectFifo& fifo, uint8_t index) {
    if (fifo.bytes_left == 0 && fifo.count > 0) {
        fifo.current_word = fifo.words[fifo.read_index];
        fifo.read_index = (fifo.read_index + 1) & 7;
        --fifo.count;
        fifo.bytes_left = 4;
    }
    const auto sample = static_cast<int8_t>(fifo.current_word & 0xFF);
    const uint32_t n = samples_per_event();
    const uint32_t left = cycles_until_next_sample_event();
    const uint32_t k = std::min(n, (left + cycles_per_sample_ - 1) / cycles_per_sample_);
    const uint32_t first = n - k;
    std::fill(fifo.slots + first, fifo.slots + n, sample);
    if (debug_fifo_trace_enabled()) trace_fifo_step(fifo, index, left, first, n, sample);
    if (fifo.bytes_left > 0) {
        fifo.current_word >>= 8;
        --fifo.bytes_left;
    }
}

// ---- draining --------------------------------------------------------------------------

size_t GbaAudio::drain_samples(int16_t* dst, size_t max) {
    size_t n = 0;
    for (; n < max && read_pos_ != write_pos_; ++n) {
        dst[n] = ring_[read_pos_];
        read_pos_ = (read_pos_ + 1) & kRingMask;
    }
    return n;
}

// Samples mixed at one rate come out together, so the caller can resample each block at once.
size_t GbaAudio::drain_sample_block(int16_t* dst, size_t max, uint32_t* rate) {
    while (read_pos_ != write_pos_ && tags_[read_pos_] == 0) read_pos_ = (read_pos_ + 1) & kRingMask;
    if (read_pos_ == write_pos_ || max == 0) return 0;
    const uint8_t tag = tags_[read_pos_];
    *rate = 32768u << (tag - 1);
    size_t n = 0;
    for (; n < max && read_pos_ != write_pos_ && tags_[read_pos_] == tag; ++n) {
        dst[n] = ring_[read_pos_];
        read_pos_ = (read_pos_ + 1) & kRingMask;
    }
    return n;
}

}  // namespace gba

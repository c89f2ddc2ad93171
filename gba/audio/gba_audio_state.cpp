// AUD0: square channels 1 and 2, the master controls, both FIFOs, the sample timing and the
// whole output ring. Channels 3 and 4 and every debug record are left out.
#include <cstddef>
#include <cstring>
#include <memory>

#include "base/snapshot.h"
#include "gba/audio/gba_audio.h"

namespace gba {

using kelvarune::debug::SnapshotReader;
using kelvarune::debug::SnapshotWriter;

// The records below are copied byte for byte, so the payload is their in-memory layout.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "AUD0 records are stored as little-endian bytes");
// These checks stop the build if a field moves or a record changes size, which would otherwise
// silently change the meaning of stored payloads.
static_assert(sizeof(GbaAudio::SquareChannel) == 28);
static_assert(offsetof(GbaAudio::SquareChannel, volume) == 7);
static_assert(offsetof(GbaAudio::SquareChannel, frequency) == 8);
static_assert(offsetof(GbaAudio::SquareChannel, phase) == 12);
static_assert(offsetof(GbaAudio::SquareChannel, duty_position) == 16);
static_assert(offsetof(GbaAudio::SquareChannel, envelope_counter) == 20);
static_assert(offsetof(GbaAudio::SquareChannel, length_counter) == 24);
// The square channel's 28 bytes come first, and the sweep's own fields follow from offset 28.
static_assert(sizeof(GbaAudio::SweepChannel) == 36);
static_assert(offsetof(GbaAudio::SweepChannel, sweep_shift) == 28);
static_assert(offsetof(GbaAudio::SweepChannel, sweep_time) == 30);
static_assert(offsetof(GbaAudio::SweepChannel, sweep_counter) == 32);
static_assert(sizeof(GbaAudio::DirectFifo) == 60);
static_assert(offsetof(GbaAudio::DirectFifo, write_index) == 32);
static_assert(offsetof(GbaAudio::DirectFifo, count) == 34);
static_assert(offsetof(GbaAudio::DirectFifo, current_word) == 36);
static_assert(offsetof(GbaAudio::DirectFifo, bytes_left) == 40);
// The slots fill bytes 41 to 56, and reserved1 the last three of the 60.
static_assert(offsetof(GbaAudio::DirectFifo, slots) == 41);
static_assert(offsetof(GbaAudio::DirectFifo, reserved1) == 57);

namespace {

// What a payload carries, read in full and checked before any of it reaches the chip.
struct Stored {
    GbaAudio::SweepChannel ch1;
    GbaAudio::SquareChannel ch2;
    GbaAudio::Master master;
    GbaAudio::DirectFifo fifo_a;
    GbaAudio::DirectFifo fifo_b;
    GbaAudio::FifoRouting route_a;
    GbaAudio::FifoRouting route_b;
    uint16_t soundbias = 0;
    uint32_t cycles_per_sample = 0;
    uint32_t accumulator = 0;
    // Kept apart from the ring so that it can be checked before the ring is allocated.
    uint32_t ring_length = 0;
    std::vector<int16_t> ring;
    uint64_t write_pos = 0;
    uint64_t read_pos = 0;
    uint64_t emitted = 0;
    int16_t event_samples[GbaAudio::kMaxSlots] = {};
    uint32_t produced = 0;
};

// Brings a stored flag to exactly 0 or 1.
uint8_t flag(SnapshotReader& r) { return r.boolean() ? 1 : 0; }

void write_routing(SnapshotWriter& w, const GbaAudio::FifoRouting& f) {
    w.u8(f.left);
    w.u8(f.right);
    w.u8(f.timer);
    w.u8(f.full_volume);
}

// Reads the fields in the order write_routing puts them out; change both together.
void read_routing(SnapshotReader& r, GbaAudio::FifoRouting& f) {
    f.left = flag(r);
    f.right = flag(r);
    f.timer = flag(r);
    f.full_volume = flag(r);
}

// A record cut short reads as zero and clears the reader's ok flag.
template <typename Record>
void read_record(SnapshotReader& r, Record& record) {
    r.bytes(&record, sizeof record);
}

// Serialize copies whole records, reserved bytes included, so stray values from a payload would
// otherwise be carried into the next one.
void clear_reserved(GbaAudio::SquareChannel& ch) {
    std::memset(ch.reserved0, 0, sizeof ch.reserved0);
    std::memset(ch.reserved1, 0, sizeof ch.reserved1);
}

void clear_reserved(GbaAudio::DirectFifo& f) {
    f.reserved0 = 0;
    std::memset(f.reserved1, 0, sizeof f.reserved1);
}

// The frequency limit of 2047 keeps the period in step_square at 16 cycles or more.
bool square_in_range(const GbaAudio::SquareChannel& ch) {
    return ch.duty <= 3 && ch.duty_position <= 7 && ch.frequency <= 2047;
}

bool fifo_in_range(const GbaAudio::DirectFifo& f) {
    // The indexes name one of eight words and stop at 7, while count may be 8 for a full queue. A
    // bytes_left of 4 is a whole word not yet played.
    return f.write_index <= 7 && f.read_index <= 7 && f.count <= 8 && f.bytes_left <= 4;
}

bool timing_possible(const Stored& s) {
    const uint32_t c = s.cycles_per_sample;
    // The four periods stand for 32768, 65536, 131072 and 262144 samples a second. Refusing the
    // rest also refuses 0, by which rates() would divide.
    const bool rate = c == 512 || c == 256 || c == 128 || c == 64;
    // Both bounds are inclusive: produced counts slots, so kMaxSlots means that all of them are
    // filled.
    return rate && s.accumulator <= GbaAudio::kCyclesPerEvent && s.produced <= GbaAudio::kMaxSlots;
}

// Anything the chip could not have produced would index past its rings or divide by zero.
bool possible(const Stored& s) {
    // Positions must lie below the ring size, as they index it. A psg_volume_code of 3 is let
    // through because psg_mix handles it as silence.
    return s.ring_length == GbaAudio::kRingSize && s.write_pos < GbaAudio::kRingSize &&
           s.read_pos < GbaAudio::kRingSize && timing_possible(s) && square_in_range(s.ch1.square) &&
           s.ch1.sweep_shift <= 7 && square_in_range(s.ch2) && s.master.psg_volume_code <= 3 &&
           fifo_in_range(s.fifo_a) && fifo_in_range(s.fifo_b);
}

void read_master(SnapshotReader& r, GbaAudio::Master& m) {
    m.enabled = flag(r);
    m.left_volume = r.u8();
    m.right_volume = r.u8();
    // Only the enables of channels 1 and 2 are stored. The last four entries are filled from the
    // running chip in deserialize.
    for (int i = 0; i < 4; ++i) m.enables[i] = flag(r);
    m.psg_volume_code = r.u8();
}

// The reads must follow the writes in serialize one for one, in order and width, since the payload
// carries no field names.
bool read_stored(SnapshotReader& r, Stored& s) {
    read_record(r, s.ch1);
    read_record(r, s.ch2);
    read_master(r, s.master);
    read_record(r, s.fifo_a);
    read_record(r, s.fifo_b);
    read_routing(r, s.route_a);
    read_routing(r, s.route_b);
    s.soundbias = r.u16();
    s.cycles_per_sample = r.u32();
    s.accumulator = r.u32();
    s.ring_length = r.u32();
    // Tested before the allocation, so a damaged length cannot ask for a huge buffer.
    if (s.ring_length != GbaAudio::kRingSize) return false;
    s.ring.assign(s.ring_length, 0);
    for (int16_t& v : s.ring) v = static_cast<int16_t>(r.u16());
    s.write_pos = r.u64();
    s.read_pos = r.u64();
    s.emitted = r.u64();
    for (int16_t& v : s.event_samples) v = static_cast<int16_t>(r.u16());
    s.produced = r.u32();
    // One look at r.ok covers the reads above, since a short read clears it. The range checks then
    // run on complete data only.
    return r.ok && possible(s);
}

}  // namespace

void GbaAudio::serialize(SnapshotWriter& w) const {
    w.bytes(&ch1, sizeof ch1);
    w.bytes(&ch2, sizeof ch2);
    w.u8(master.enabled);
    w.u8(master.left_volume);
    w.u8(master.right_volume);
    for (int i = 0; i < 4; ++i) w.u8(master.enables[i]);
    w.u8(master.psg_volume_code);
    w.bytes(&fifo_a, sizeof fifo_a);
    w.bytes(&fifo_b, sizeof fifo_b);
    write_routing(w, route_a);
    write_routing(w, route_b);
    w.u16(soundbias_);
    w.u32(cycles_per_sample_);
    w.u32(accumulator_);
    // The length is fixed, but storing it lets the loader refuse a payload made with another ring
    // size.
    w.u32(static_cast<uint32_t>(ring_.size()));
    // Samples travel as their 16-bit two's complement pattern, which the cast in read_stored turns
    // back into signed values.
    for (int16_t v : ring_) w.u16(static_cast<uint16_t>(v));
    w.u64(write_pos_);
    w.u64(read_pos_);
    w.u64(emitted_);
    for (int16_t v : event_samples_) w.u16(static_cast<uint16_t>(v));
    w.u32(produced_);
}

// Channels 3 and 4 are not stored: a load silences them, keeping only their side enables.
bool GbaAudio::deserialize(SnapshotReader& r) {
    // Every read goes into this separate copy, so a false return leaves the chip's own fields as
    // they were.
    auto s = std::make_unique<Stored>();
    if (!read_stored(r, *s)) return false;
    clear_reserved(s->ch1.square);
    s->ch1.reserved = 0;
    clear_reserved(s->ch2);
    clear_reserved(s->fifo_a);
    clear_reserved(s->fifo_b);
    ch1 = s->ch1;
    ch2 = s->ch2;
    ch3 = WaveChannel{};
    ch4 = NoiseChannel{};
    // Must come before the assignment below, which replaces the whole master record and would lose
    // the enables of channels 3 and 4.
    std::memcpy(s->master.enables + 4, master.enables + 4, 4);
    master = s->master;
    fifo_a = s->fifo_a;
    fifo_b = s->fifo_b;
    route_a = s->route_a;
    route_b = s->route_b;
    soundbias_ = s->soundbias;
    // Set before the accumulator, so that nothing the setter does can overwrite the restored
    // value.
    set_cycles_per_sample(s->cycles_per_sample);
    accumulator_ = s->accumulator;
    ring_ = std::move(s->ring);
    // Tags are not in the payload, so the restored samples start with zero tags, one for each ring
    // entry.
    tags_.assign(kRingSize, 0);
    write_pos_ = s->write_pos;
    read_pos_ = s->read_pos;
    write_pending_silence();
    emitted_ = silent_from_ = s->emitted;
    // Together with produced_ this restores an event that was saved partway through.
    std::memcpy(event_samples_, s->event_samples, sizeof event_samples_);
    std::memset(event_tags_, 0, sizeof event_tags_);
    produced_ = s->produced;
    return true;
}

}  // namespace gba

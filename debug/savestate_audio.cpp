// The sound block's AUD0 payload, kept in one place so the container does not change when the
// sound chip's own payload arrives.
#include "debug/savestate_sections.h"

#include "gba/audio/gba_audio.h"

namespace kelvarune::debug {

namespace {

// Field order and widths must match read_fifo, as the payload carries no names or lengths.
void write_fifo(SnapshotWriter& w, const gba::GbaAudio::DirectFifo& f) {
    for (uint32_t word : f.words) w.u32(word);
    w.u8(f.write_index);
    w.u8(f.read_index);
    w.u8(f.count);
    w.u32(f.current_word);
    w.u8(f.bytes_left);
}

bool read_fifo(SnapshotReader& r, gba::GbaAudio::DirectFifo& f) {
    for (uint32_t& word : f.words) word = r.u32();
    f.write_index = r.u8();
    f.read_index = r.u8();
    f.count = r.u8();
    f.current_word = r.u32();
    f.bytes_left = r.u8();
    // An index must stay below 8, but the count may reach 8 and the bytes left may reach 4.
    return f.write_index < 8 && f.read_index < 8 && f.count <= 8 && f.bytes_left <= 4;
}

}  // namespace

void write_audio_section(SnapshotWriter& w, const gba::GbaAudio& audio) {
    write_fifo(w, audio.fifo_a);
    write_fifo(w, audio.fifo_b);
    // One byte per field, in the same order as the pointer list in read_audio_section.
    const uint8_t routing[] = {audio.fifo_a_right, audio.fifo_a_left, audio.fifo_a_timer, audio.fifo_a_full_volume,
                               audio.fifo_b_right, audio.fifo_b_left, audio.fifo_b_timer, audio.fifo_b_full_volume};
    w.bytes(routing, sizeof routing);
}

bool read_audio_section(SnapshotReader& r, gba::GbaAudio& audio) {
    // Everything is read into a copy, so a refused payload leaves `audio` alone and fields the
    // payload lacks keep their present values.
    gba::GbaAudio next = audio;
    // If the first FIFO is out of range the second is not read, and the routing bytes then come
    // from the wrong place. That does no harm, because `ok` is false and the copy is dropped.
    bool ok = read_fifo(r, next.fifo_a) && read_fifo(r, next.fifo_b);
    uint8_t* routing[] = {&next.fifo_a_right, &next.fifo_a_left, &next.fifo_a_timer, &next.fifo_a_full_volume,
                          &next.fifo_b_right, &next.fifo_b_left, &next.fifo_b_timer, &next.fifo_b_full_volume};
    for (uint8_t* field : routing) *field = r.u8();
    if (!ok || !r.ok) return false;
    audio = next;
    return true;
}

}  // namespace kelvarune::debug

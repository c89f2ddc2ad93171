#include "gba/audio/gba_audio.h"

namespace gba {

namespace {

constexpr uint32_t kFifoA = 0xA0;
constexpr uint32_t kFifoB = 0xA4;
constexpr uint32_t kSoundCntHLow = 0x82;
constexpr uint32_t kSoundCntHHigh = 0x83;

}  // namespace

GbaAudio::GbaAudio() { reset(); }

void GbaAudio::reset() {
    fifo_a = DirectFifo{};
    fifo_b = DirectFifo{};
    fifo_a_right = fifo_a_left = fifo_a_timer = fifo_a_full_volume = 0;
    fifo_b_right = fifo_b_left = fifo_b_timer = fifo_b_full_volume = 0;
}

void GbaAudio::write_io8(uint32_t offset, uint8_t value) {
    if (offset == kSoundCntHLow) {
        fifo_a_full_volume = (value >> 2) & 1;
        fifo_b_full_volume = (value >> 3) & 1;
    } else if (offset == kSoundCntHHigh) {
        fifo_a_right = value & 1;
        fifo_a_left = (value >> 1) & 1;
        fifo_a_timer = (value >> 2) & 1;
        if (value & 0x08) clear_queue(fifo_a);
        fifo_b_right = (value >> 4) & 1;
        fifo_b_left = (value >> 5) & 1;
        fifo_b_timer = (value >> 6) & 1;
        if (value & 0x80) clear_queue(fifo_b);
    }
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

void GbaAudio::timer_overflow(int timer) {
    if (fifo_a_timer == timer) take_sample(fifo_a);
    if (fifo_b_timer == timer) take_sample(fifo_b);
}

bool GbaAudio::fifo_needs_dma(int fifo) const { return (fifo == 0 ? fifo_a : fifo_b).count < 4; }

void GbaAudio::push(DirectFifo& fifo, uint32_t word) {
    fifo.words[fifo.write_index] = word;
    fifo.write_index = (fifo.write_index + 1) & 7;
    if (fifo.count == 8)
        fifo.read_index = (fifo.read_index + 1) & 7;
    else
        ++fifo.count;
}

// A started word keeps playing after a reset of the queue.
void GbaAudio::clear_queue(DirectFifo& fifo) {
    fifo.write_index = 0;
    fifo.read_index = 0;
    fifo.count = 0;
}

void GbaAudio::take_sample(DirectFifo& fifo) {
    if (fifo.bytes_left == 0 && fifo.count > 0) {
        fifo.current_word = fifo.words[fifo.read_index];
        fifo.read_index = (fifo.read_index + 1) & 7;
        --fifo.count;
        fifo.bytes_left = 4;
    }
    if (fifo.bytes_left > 0) {
        fifo.current_word >>= 8;
        --fifo.bytes_left;
    }
}

}  // namespace gba

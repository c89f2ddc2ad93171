#pragma once
#include <cstdint>

namespace gba {

// The console's sound hardware. So far only the DirectSound FIFO queues and their
// SOUNDCNT_H routing are modelled: that is what the I/O block's timer and DMA logic talks to.
class GbaAudio {
public:
    struct DirectFifo {
        uint32_t words[8] = {};
        uint8_t write_index = 0;
        uint8_t read_index = 0;
        uint8_t count = 0;
        uint32_t current_word = 0;
        uint8_t bytes_left = 0;
    };

    GbaAudio();

    void reset();

    // Offsets from 0x04000000, as the I/O block forwards them.
    void write_io8(uint32_t offset, uint8_t value);
    void write_io16(uint32_t offset, uint16_t value);
    void write_io32(uint32_t offset, uint32_t value);

    void timer_overflow(int timer);
    bool fifo_needs_dma(int fifo) const;

    DirectFifo fifo_a;
    DirectFifo fifo_b;
    uint8_t fifo_a_right = 0;
    uint8_t fifo_a_left = 0;
    uint8_t fifo_a_timer = 0;
    uint8_t fifo_a_full_volume = 0;
    uint8_t fifo_b_right = 0;
    uint8_t fifo_b_left = 0;
    uint8_t fifo_b_timer = 0;
    uint8_t fifo_b_full_volume = 0;

private:
    static void push(DirectFifo& fifo, uint32_t word);
    static void clear_queue(DirectFifo& fifo);
    static void take_sample(DirectFifo& fifo);
};

}  // namespace gba

#include "gba/audio/gba_audio.h"
#include "gba/io/gba_io.h"
#include "gba/io/gba_io_regs.h"

namespace gba {

using namespace io_reg;

namespace {

// No timer counts by itself: only cascades run, and they wait for an overflow.
constexpr uint64_t kNoOverflow = ~uint64_t{0};

}  // namespace

void GbaIo::write_timer16(uint32_t offset, uint16_t value) {
    store16(offset, value);
    if (offset & 1) return;
    const int i = static_cast<int>((offset - kTimerBase) / 4);
    if ((offset & 3) == 0) {
        timer_reload[i] = value;
        return;
    }
    timer_due_controls_ = ~uint64_t{0};
    const bool was_running = decode_timer(timer_control[i]).running;
    timer_control[i] = value;
    if (!was_running && decode_timer(value).running) {
        timer_counter[i] = timer_reload[i];
        timer_accum[i] = 0;
        store16(timer_cnt_l(i), timer_counter[i]);
    }
}

// Timers 0 and 1 clock the DirectSound FIFOs; a FIFO that runs low is refilled by its DMA
// channel right after it took its sample.
void GbaIo::timer_overflowed(int timer) {
    if (decode_timer(timer_control[timer]).irq) request_irq(irq_timer(timer));
    if (timer > 1 || !audio) return;
    const uint16_t soundcnt_h = reg16(kSoundCntH);
    const bool fifo_a = static_cast<int>((soundcnt_h >> 10) & 1) == timer && audio->fifo_needs_dma(0);
    const bool fifo_b = static_cast<int>((soundcnt_h >> 14) & 1) == timer && audio->fifo_needs_dma(1);
    audio->timer_overflow(timer);
    if (fifo_a) run_sound_fifo_dma(1);
    if (fifo_b) run_sound_fifo_dma(2);
}

// Every device step asks the timers; with all four stopped there is nothing to look at.
void GbaIo::run_timers(uint32_t cycles) {
    timer_clock_ += cycles;
    uint64_t previous_overflows = 0;
    for (int i = 0; i < 4; ++i) {
        const TimerControl c = decode_timer(timer_control[i]);
        uint64_t overflows = 0;
        if (c.running) {
            uint64_t ticks;
            if (i > 0 && c.cascade) {
                ticks = previous_overflows;
            } else {
                const uint64_t sum = uint64_t{timer_accum[i]} + cycles;
                timer_accum[i] = static_cast<uint32_t>(sum & (c.prescale - 1));
                ticks = sum >> c.prescale_shift;  // no division: every step of every tick comes here
            }
            while (ticks > 0) {
                const uint64_t room = 0x10000u - timer_counter[i];
                if (ticks < room) {
                    timer_counter[i] = static_cast<uint16_t>(timer_counter[i] + ticks);
                    break;
                }
                timer_counter[i] = timer_reload[i];
                timer_due_controls_ = ~uint64_t{0};
                ++overflows;
                ticks -= room;
                timer_overflowed(i);
            }
            store16(timer_cnt_l(i), timer_counter[i]);
        }
        previous_overflows = overflows;
    }
}

// Stepping writes a running timer's counter into the register file, so every byte of it reads
// the counter then; a stopped timer's bytes stay as they are.
uint32_t GbaIo::timer_read_after(uint32_t offset, uint32_t width, uint32_t value, uint64_t cycles) const {
    if (cycles == 0) return value;
    for (uint32_t b = 0; b < width; ++b) {
        const uint32_t at = offset + b;
        if (at < kTimerBase || at > kTimerLast || (at & 2)) continue;
        const int i = static_cast<int>((at - kTimerBase) / 4);
        const TimerControl c = decode_timer(timer_control[i]);
        if (!c.running) continue;
        uint64_t counter = timer_counter[i];
        if (i == 0 || !c.cascade) counter += (timer_accum[i] + cycles) >> c.prescale_shift;
        const uint32_t byte = static_cast<uint32_t>(counter >> (8 * (at & 1))) & 0xFF;
        value = (value & ~(0xFFu << (8 * b))) | byte << (8 * b);
    }
    return value;
}

uint64_t GbaIo::timer_controls() const {
    return uint64_t{timer_control[0]} | uint64_t{timer_control[1]} << 16 | uint64_t{timer_control[2]} << 32 |
           uint64_t{timer_control[3]} << 48;
}

uint32_t GbaIo::timer_event_distance() const {
    const uint64_t controls = timer_controls();
    if (controls == timer_due_controls_ && timer_due_ > timer_clock_)
        return timer_due_ == kNoOverflow ? 0xFFFFFFFF : static_cast<uint32_t>(timer_due_ - timer_clock_);
    const uint32_t distance = measure_timer_event_distance();
    timer_due_ = distance == 0xFFFFFFFF ? kNoOverflow : timer_clock_ + distance;
    timer_due_controls_ = controls;
    return distance;
}

uint32_t GbaIo::measure_timer_event_distance() const {
    uint32_t best = 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i) {
        const TimerControl c = decode_timer(timer_control[i]);
        if (!c.running || (i > 0 && c.cascade)) continue;
        const uint32_t until_overflow = c.prescale * (0x10000u - timer_counter[i]);
        const uint32_t distance = timer_accum[i] < until_overflow ? until_overflow - timer_accum[i] : 1;
        if (distance < best) best = distance;
    }
    return best;
}

}  // namespace gba

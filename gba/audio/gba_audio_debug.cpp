// The debug server's views of the sound chip: the capture ring, the FIFO queues and the
// FIFO trace.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gba/audio/gba_audio.h"

#include "base/env_switch.h"

namespace gba {

size_t GbaAudio::query_capture(uint64_t start, size_t max, CapSample* dst, uint64_t* actual_start) const {
    if (max == 0) {
        *actual_start = start;
        return 0;
    }
    // Samples are numbered from the start of output, and the ring keeps only the newest
    // kCaptureSize of them. The test stops the unsigned subtraction from wrapping while fewer have
    // been emitted.
    const uint64_t oldest = emitted_ > kCaptureSize ? emitted_ - kCaptureSize : 0;
    const uint64_t from = std::max(start, oldest);
    *actual_start = from;
    // A start at or past emitted_ yields nothing, and returning here keeps emitted_ - from below
    // from wrapping.
    if (from >= emitted_) return 0;
    const auto n = static_cast<size_t>(std::min<uint64_t>(max, emitted_ - from));
    for (size_t i = 0; i < n; ++i)
        dst[i] = from + i < silent_from_ ? capture_[(from + i) & (kCaptureSize - 1)] : CapSample{};
    return n;
}

GbaAudio::FifoDebugState GbaAudio::debug_fifo_state(int fifo) const {
    // Any number other than 0 selects fifo_b.
    const DirectFifo& f = fifo == 0 ? fifo_a : fifo_b;
    FifoDebugState s;
    s.write_index = f.write_index;
    s.read_index = f.read_index;
    s.count = f.count;
    s.current_word = f.current_word;
    s.bytes_left = f.bytes_left;
    std::memcpy(s.slots, f.slots, sizeof s.slots);
    return s;
}

bool GbaAudio::debug_fifo_trace_enabled() {
    // Read once, on the first call; a later change of the environment has no effect.
    static const bool on = kelvarune::env_switch_on("KELVARUNE_AUDIO_FIFO_TRACE");
    return on;
}

GbaAudio::FifoTraceEntry GbaAudio::debug_trace_entry(uint32_t n) const {
    if (n >= trace_fill_) return {};
    // Entry 0 is the oldest. Adding kTraceSize first keeps the unsigned difference from wrapping:
    // with trace_next_ 3 and trace_fill_ 3 the oldest is slot 0, and in a full ring it is
    // trace_next_ itself.
    const uint32_t oldest = (trace_next_ + kTraceSize - trace_fill_) % kTraceSize;
    return trace_[(oldest + n) % kTraceSize];
}

void GbaAudio::trace_fifo_step(const DirectFifo& fifo, uint8_t index, uint32_t left, uint32_t first, uint32_t n,
                               int8_t sample) {
    // The ring gets its storage on the first recorded step.
    if (trace_.empty()) trace_.resize(kTraceSize);
    trace_[trace_next_] = {emitted_, index, left, first, n, fifo.count, fifo.bytes_left, sample};
    trace_next_ = (trace_next_ + 1) % kTraceSize;
    trace_fill_ = std::min(trace_fill_ + 1, kTraceSize);
}

}  // namespace gba

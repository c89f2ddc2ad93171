#pragma once
// A sound chip driven by register writes and cycles, with its output drained as it goes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gba/audio/gba_audio.h"
#include "base/sha1.h"

namespace audiotest {

constexpr uint32_t kCyclesPerSecond = 16777216;

struct Write {
    uint32_t offset;
    uint32_t value;
    int width;  // 1, 2 or 4
};

// The chip after its power-on event, which emits two silent samples and leaves the event
// boundary at cycle 0: everything written next is heard from the first drained sample on.
class Chip {
public:
    Chip() {
        chip->tick(0);
        std::vector<int16_t> discard(16);
        chip->drain_samples(discard.data(), discard.size());
    }

    void write(const Write& w) {
        if (w.width == 1) chip->write_io8(w.offset, static_cast<uint8_t>(w.value));
        if (w.width == 2) chip->write_io16(w.offset, static_cast<uint16_t>(w.value));
        if (w.width == 4) chip->write_io32(w.offset, w.value);
    }
    void write_all(const std::vector<Write>& writes) {
        for (const Write& w : writes) write(w);
    }

    // Runs `cycles` and appends everything emitted to `out`.
    void run(uint64_t cycles) {
        while (cycles > 0) {
            const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(cycles, 8192));
            chip->tick(step);
            cycles -= step;
            drain();
        }
    }
    void drain() {
        int16_t buffer[2048];
        size_t n;
        while ((n = chip->drain_samples(buffer, 2048)) > 0) out.insert(out.end(), buffer, buffer + n);
    }

    std::string hash() const { return gba::sha1(out.data(), out.size() * sizeof(int16_t)).hex(); }

    std::unique_ptr<gba::GbaAudio> chip = std::make_unique<gba::GbaAudio>();
    std::vector<int16_t> out;
};

// Master on, every channel on both sides at full master volume, PSG at full scale.
inline const std::vector<Write> kLoudPsg = {
    {0x84, 0x80, 1},
    {0x80, 0xFF77, 2},
    {0x82, 0x0002, 2},
};

inline std::vector<Write> with_bias(std::vector<Write> writes, uint16_t bias) {
    writes.insert(writes.begin(), {0x88, bias, 2});
    return writes;
}

// Sign changes of the stream, ignoring silent samples between two of one sign.
inline uint32_t zero_crossings(const std::vector<int16_t>& s, size_t first, size_t count) {
    uint32_t n = 0;
    int last = 0;
    for (size_t i = first; i < first + count && i < s.size(); ++i) {
        const int sign = (s[i] > 0) - (s[i] < 0);
        if (sign != 0 && last != 0 && sign != last) ++n;
        if (sign != 0) last = sign;
    }
    return n;
}

}  // namespace audiotest

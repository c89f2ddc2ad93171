#pragma once
// A sparse, flat guest memory for exercising the I/O block's DMA without the full console bus:
// every byte anywhere is plain storage, except 0x04000000-0x04FFFFFF, which goes to the I/O
// block as the console bus would route it. Every store is logged.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "armv4t/bus.h"
#include "gba/io/gba_io.h"

namespace iotest {

struct Store {
    uint32_t address;
    uint32_t value;
    int width;
    bool operator==(const Store& o) const { return address == o.address && value == o.value && width == o.width; }
};

class FlatBus : public armv4t::Bus {
public:
    explicit FlatBus(gba::GbaIo& io) : io_(io) {}

    uint8_t read8(uint32_t a) override { return is_io(a) ? io_.read8(a - kIo) : peek(a); }
    uint16_t read16(uint32_t a) override {
        return is_io(a) ? io_.read16(a - kIo) : static_cast<uint16_t>(peek(a) | peek(a + 1) << 8);
    }
    uint32_t read32(uint32_t a) override {
        if (is_io(a)) return io_.read32(a - kIo);
        return read16(a) | static_cast<uint32_t>(read16(a + 2)) << 16;
    }
    void write8(uint32_t a, uint8_t v) override {
        log.push_back({a, v, 1});
        if (is_io(a))
            io_.write8(a - kIo, v);
        else
            mem[a] = v;
    }
    void write16(uint32_t a, uint16_t v) override {
        log.push_back({a, v, 2});
        if (is_io(a)) {
            io_.write16(a - kIo, v);
            return;
        }
        mem[a] = static_cast<uint8_t>(v);
        mem[a + 1] = static_cast<uint8_t>(v >> 8);
    }
    void write32(uint32_t a, uint32_t v) override {
        log.push_back({a, v, 4});
        if (is_io(a)) {
            io_.write32(a - kIo, v);
            return;
        }
        for (uint32_t i = 0; i < 4; ++i) mem[a + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    uint8_t peek(uint32_t a) const {
        auto it = mem.find(a);
        return it == mem.end() ? 0 : it->second;
    }
    // Fills [base, base + n) with a pattern that differs at every byte.
    void fill_pattern(uint32_t base, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) mem[base + i] = static_cast<uint8_t>((i * 7 + (i >> 8) + 1) & 0xFF);
    }

    std::unordered_map<uint32_t, uint8_t> mem;
    std::vector<Store> log;

private:
    static constexpr uint32_t kIo = 0x04000000;
    static bool is_io(uint32_t a) { return (a >> 24) == 0x04; }
    gba::GbaIo& io_;
};

}  // namespace iotest

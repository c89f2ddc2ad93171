#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "armv4t/bus.h"

namespace kvtest {

// Sparse little-endian memory that logs every access, for CPU tests that check the exact
// bus traffic of one instruction. Unwritten bytes read as 0. Timing stays at the defaults.
class RecordingBus : public armv4t::Bus {
public:
    struct Access {
        bool write;
        uint32_t addr;
        uint8_t width;
        uint32_t value;
        bool operator==(const Access& o) const {
            return write == o.write && addr == o.addr && width == o.width && value == o.value;
        }
    };

    uint8_t read8(uint32_t addr) override;
    uint16_t read16(uint32_t addr) override;
    uint32_t read32(uint32_t addr) override;
    void write8(uint32_t addr, uint8_t value) override;
    void write16(uint32_t addr, uint16_t value) override;
    void write32(uint32_t addr, uint32_t value) override;

    // Fills memory without logging.
    void poke32(uint32_t addr, uint32_t value);
    uint32_t peek32(uint32_t addr) const;

    std::vector<Access> log;

private:
    uint32_t load(uint32_t addr, uint8_t width) const;
    void store(uint32_t addr, uint8_t width, uint32_t value);

    std::map<uint32_t, uint8_t> bytes_;
};

}  // namespace kvtest

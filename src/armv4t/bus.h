#pragma once
#include <cstdint>

namespace armv4t {

// Guest memory as the interpreter sees it. The timing operations have neutral defaults so
// that a bus which only moves bytes still runs code: 1 cycle per access, no waits.
class Bus {
public:
    virtual ~Bus() = default;
    virtual uint8_t read8(uint32_t addr) = 0;
    virtual uint16_t read16(uint32_t addr) = 0;
    virtual uint32_t read32(uint32_t addr) = 0;
    virtual void write8(uint32_t addr, uint8_t value) = 0;
    virtual void write16(uint32_t addr, uint16_t value) = 0;
    virtual void write32(uint32_t addr, uint32_t value) = 0;
    virtual int access_cycles(uint32_t addr, uint8_t width, bool sequential) const;
    virtual int code_wait(uint32_t addr, bool thumb, bool sequential) const;
    virtual int prefetch_stall(int cycles, uint32_t pc, bool thumb);
};

}  // namespace armv4t

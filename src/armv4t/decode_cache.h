#pragma once
#include <cstdint>
#include <vector>

#include "armv4t/arm_ir.h"

namespace armv4t {

// Decoded instructions by address and state. A slot answers only when the opcode fetched now is
// the one it was decoded from, so code that RAM routines copy or rewrite at run time is decoded
// again on its first fetch after the write, with no hook in the bus's write paths; the decoders
// are pure functions of (opcode, address, state), so a hit is exactly what decoding again gives.
class DecodeCache {
public:
    DecodeCache();

    // The decoded form of `raw` fetched at pc. Valid until the next lookup. Inline: the
    // interpreted path asks for every instruction, and nearly every answer is a hit.
    const Instr& lookup(uint32_t raw, uint32_t pc, bool thumb) {
        // Thumb halfwords and ARM words of one loop land in neighbouring slots.
        Slot& slot = slots_[((pc >> 1) ^ (thumb ? kSlots / 2 : 0)) & (kSlots - 1)];
        if (slot.pc == pc && slot.raw == raw && slot.state == (thumb ? 1 : 0)) {
            ++hits_;
            return slot.ins;
        }
        return refill(slot, raw, pc, thumb);
    }

    uint64_t hits() const { return hits_; }
    uint64_t misses() const { return misses_; }

private:
    static constexpr uint32_t kSlots = 1u << 14;

    struct Slot {
        uint32_t pc = 0;
        uint32_t raw = 0;
        uint8_t state = 0xFF;  // 0 ARM, 1 Thumb, 0xFF empty
        Instr ins;
    };

    const Instr& refill(Slot& slot, uint32_t raw, uint32_t pc, bool thumb);

    std::vector<Slot> slots_;
    uint64_t hits_ = 0;
    uint64_t misses_ = 0;
};

}  // namespace armv4t

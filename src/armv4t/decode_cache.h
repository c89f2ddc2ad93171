#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "armv4t/arm_ir.h"

namespace armv4t {

// Decoded instructions by address and state. A slot answers only when the opcode fetched now is
// the one it was decoded from, so code that RAM routines copy or rewrite at run time is decoded
// again on its first fetch after the write, with no hook in the bus's write paths; the decoders
// are pure functions of (opcode, address, state), so a hit is exactly what decoding again gives.
class DecodeCache {
public:
    struct Decoded {
        uint8_t plain_dp;       // plain_dp_form(ins): its handler, or 0 for the general path
        bool unexceptional;     // shapes::is_unexceptional(ins)
        Instr ins;
    };

    DecodeCache();

    // The decoded form of `raw` fetched at pc. Valid until the next lookup. Inline: the
    // interpreted path asks for every instruction, and nearly every answer is a hit.
    [[gnu::always_inline]] const Decoded& lookup(uint32_t raw, uint32_t pc, bool thumb) {
        Slot& slot = slots_.get()[index(pc, thumb)];
        if (slot.pc == pc && slot.raw == raw && slot.state == state_of(thumb)) {
            ++hits_;
            return slot.decoded;
        }
        return refill(slot, raw, pc, thumb);
    }
    // lookup in a state known where it is called, for a loop that runs in one state.
    template <bool Thumb> [[gnu::always_inline]] const Decoded& lookup(uint32_t raw, uint32_t pc) {
        return lookup(raw, pc, Thumb);
    }

    uint64_t hits() const { return hits_; }
    uint64_t misses() const { return misses_; }

private:
    static constexpr uint32_t kSlots = 1u << 14;

    // All-zero bytes are an empty slot, so the slots start as the allocator's zeroed memory and
    // cost pages only where code is decoded: a value-initialised 1.5 MB array maps every page
    // at construction, which a short run pays for.
    struct Slot {
        uint32_t pc;
        uint32_t raw;
        uint8_t state;  // 0 empty, 1 ARM, 2 Thumb
        Decoded decoded;
    };
    static_assert(std::is_trivially_copyable_v<Slot> && std::is_trivially_destructible_v<Slot>,
                  "zero bytes must be a whole slot");
    struct Free {
        void operator()(Slot* p) const { std::free(p); }
    };

    static uint8_t state_of(bool thumb) { return thumb ? 2 : 1; }
    // Thumb halfwords and ARM words of one loop land in neighbouring slots. Each memory region
    // starts at its own spot: code copied to IWRAM at boot and the ROM code that runs beside it
    // usually sit at the same small offsets, and an interrupt dispatcher there would otherwise
    // evict the main loop on every line.
    static uint32_t index(uint32_t pc, bool thumb) {
        constexpr uint32_t kRegionSpread = 0x0B3D;
        return ((pc >> 1) ^ ((pc >> 24) * kRegionSpread) ^ (thumb ? kSlots / 2 : 0)) & (kSlots - 1);
    }
    const Decoded& refill(Slot& slot, uint32_t raw, uint32_t pc, bool thumb);

    std::unique_ptr<Slot, Free> slots_;
    uint64_t hits_ = 0;
    uint64_t misses_ = 0;
};

}  // namespace armv4t

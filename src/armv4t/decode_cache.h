#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

#include "armv4t/arm_ir.h"

namespace armv4t {

// Decoded instructions by address and state. A slot answers only when the opcode fetched now is
// the one it was decoded from, so code that RAM routines copy or rewrite at run time is decoded
// again on its first fetch after the write, with no hook in the bus's write paths; the decoders
// are pure functions of (opcode, address, state), so a hit is exactly what decoding again gives.
// Each aligned address below the end of the cartridge space has a slot of its own in a page made
// on the first fetch there, so a hit is two loads and one compare of the opcode.
class DecodeCache {
public:
    struct Decoded {
        uint8_t plain_dp;    // plain_dp_form(ins): its handler, or 0 for the general path
        uint8_t plain_transfer;  // core::plain_transfer_form(ins), likewise
        bool unexceptional;  // shapes::is_unexceptional(ins)
        bool branch;         // core::is_plain_branch(ins)
        Instr ins;
    };

    DecodeCache();

    // The decoded form of `raw` fetched at pc. Valid until the next lookup. Inline: the
    // interpreted path asks for every instruction, and nearly every answer is a hit.
    [[gnu::always_inline]] const Decoded& lookup(uint32_t raw, uint32_t pc, bool thumb) {
        if (paged(pc, thumb)) {
            if (Slot* page = pages(thumb)[pc >> kPageBits]) {
                Slot& slot = page[slot_index(pc, thumb)];
                if (slot.raw == raw) {
                    ++hits_;
                    return slot.decoded;
                }
            }
        }
        return refill(raw, pc, thumb);
    }
    // lookup in a state known where it is called, for a loop that runs in one state.
    template <bool Thumb> [[gnu::always_inline]] const Decoded& lookup(uint32_t raw, uint32_t pc) {
        return lookup(raw, pc, Thumb);
    }

    uint64_t hits() const { return hits_; }
    uint64_t misses() const { return misses_; }

private:
    static constexpr uint32_t kPagedEnd = 0x10000000;
    static constexpr uint32_t kPageBits = 12;
    static constexpr uint32_t kPages = kPagedEnd >> kPageBits;

    struct Slot {
        uint32_t raw;
        Decoded decoded;
    };
    static_assert(std::is_trivially_copyable_v<Slot> && std::is_trivially_destructible_v<Slot>);
    // A fresh slot holds this opcode decoded at its address: no Thumb fetch gives it, and an ARM
    // one gets what decoding it gives.
    static constexpr uint32_t kFresh = ~0u;
    struct Free {
        void operator()(Slot** p) const { std::free(p); }
    };

    // A slot stands for one address, so a misaligned fetch (an ARM one after a BX that kept
    // bit 1) takes the slot past the pages, as one at or past kPagedEnd does.
    static bool paged(uint32_t pc, bool thumb) { return (pc & (~(kPagedEnd - 1) | (thumb ? 1u : 3u))) == 0; }
    static uint32_t slot_index(uint32_t pc, bool thumb) {
        return (pc & ((1u << kPageBits) - 1)) >> (thumb ? 1 : 2);
    }
    Slot** pages(bool thumb) const { return (thumb ? thumb_pages_ : arm_pages_).get(); }
    static void decode_into(Slot& slot, uint32_t raw, uint32_t pc, bool thumb);
    Slot& slot_for(uint32_t pc, bool thumb);
    const Decoded& refill(uint32_t raw, uint32_t pc, bool thumb);

    // The page tables start as the allocator's zeroed memory and cost pages only where code
    // runs: a value-initialised table maps every page at construction, which a short run pays for.
    std::unique_ptr<Slot*, Free> arm_pages_;
    std::unique_ptr<Slot*, Free> thumb_pages_;
    std::vector<std::unique_ptr<Slot[]>> owned_;
    Slot beyond_{};  // the one slot for fetches that are not paged
    uint64_t hits_ = 0;
    uint64_t misses_ = 0;
};

}  // namespace armv4t

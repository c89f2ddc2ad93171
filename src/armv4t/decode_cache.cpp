/*
 * Fills the decode cache when a lookup misses. refill finds the address's slot through slot_for,
 * which creates the page on first use, and decode_into then overwrites the slot with the new
 * opcode's decoded form. Addresses that are not paged share one slot that lookup does not consult,
 * so each such fetch is decoded again.
 */
#include "armv4t/decode_cache.h"

#include <new>

#include "armv4t/arm_decode.h"
#include "armv4t/instr_shapes.h"
#include "armv4t/interpreter_core.h"
#include "armv4t/plain_dp_form.h"
#include "armv4t/plain_transfer.h"
#include "armv4t/thumb_decode.h"

namespace armv4t {

namespace {

// Throws on failure, so callers get no null table. The memory must be released with free, not
// delete.
template <class T> T* zeroed(size_t count) {
    T* p = static_cast<T*>(std::calloc(count, sizeof(T)));
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

DecodeCache::DecodeCache() : arm_pages_(zeroed<Slot*>(kPages)), thumb_pages_(zeroed<Slot*>(kPages)) {}

void DecodeCache::decode_into(Slot& slot, uint32_t raw, uint32_t pc, bool thumb) {
    Instr& ins = slot.decoded.ins;
    ins = thumb ? ThumbDecoder::decode(static_cast<uint16_t>(raw), pc) : ArmDecoder::decode(raw, pc);
    // The summaries below are derived from ins, so they must be recomputed whenever it changes.
    slot.decoded.plain_dp = plain_dp_form(ins);
    slot.decoded.plain_transfer = core::plain_transfer_form(ins);
    slot.decoded.unexceptional = shapes::is_unexceptional(ins);
    slot.decoded.branch = core::is_plain_branch(ins);
    slot.raw = raw;
}

DecodeCache::Slot& DecodeCache::slot_for(uint32_t pc, bool thumb) {
    if (!paged(pc, thumb)) return beyond_;
    Slot*& page = pages(thumb)[pc >> kPageBits];
    if (!page) {
        const uint32_t size = thumb ? 2 : 4;
        // A 4096-byte page holds 1024 ARM slots or 2048 Thumb slots.
        const uint32_t count = (1u << kPageBits) / size;
        const uint32_t base = pc & ~((1u << kPageBits) - 1);
        owned_.emplace_back(new Slot[count]);
        page = owned_.back().get();
        for (uint32_t i = 0; i < count; ++i) {
            // A Thumb opcode has 16 bits and cannot equal kFresh, so its slot can stay undecoded.
            // An ARM fetch can match, so its slot needs a real decode.
            if (thumb)
                page[i].raw = kFresh;
            else
                decode_into(page[i], kFresh, base + i * size, false);
        }
    }
    return page[slot_index(pc, thumb)];
}

const DecodeCache::Decoded& DecodeCache::refill(uint32_t raw, uint32_t pc, bool thumb) {
    ++misses_;
    Slot& slot = slot_for(pc, thumb);
    decode_into(slot, raw, pc, thumb);
    return slot.decoded;
}

}  // namespace armv4t

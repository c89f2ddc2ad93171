#include "armv4t/decode_cache.h"

#include <new>

#include "armv4t/arm_decode.h"
#include "armv4t/thumb_decode.h"

namespace armv4t {

DecodeCache::DecodeCache() : slots_(static_cast<Slot*>(std::calloc(kSlots, sizeof(Slot)))) {
    if (!slots_) throw std::bad_alloc();
}

const Instr& DecodeCache::refill(Slot& slot, uint32_t raw, uint32_t pc, bool thumb) {
    ++misses_;
    slot.ins = thumb ? ThumbDecoder::decode(static_cast<uint16_t>(raw), pc) : ArmDecoder::decode(raw, pc);
    slot.pc = pc;
    slot.raw = raw;
    slot.state = state_of(thumb);
    return slot.ins;
}

}  // namespace armv4t

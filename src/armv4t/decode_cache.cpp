#include "armv4t/decode_cache.h"

#include "armv4t/arm_decode.h"
#include "armv4t/thumb_decode.h"

namespace armv4t {

DecodeCache::DecodeCache() : slots_(kSlots) {}

const Instr& DecodeCache::lookup(uint32_t raw, uint32_t pc, bool thumb) {
    // Thumb halfwords and ARM words of one loop land in neighbouring slots.
    Slot& slot = slots_[((pc >> 1) ^ (thumb ? kSlots / 2 : 0)) & (kSlots - 1)];
    const uint8_t state = thumb ? 1 : 0;
    if (slot.pc == pc && slot.raw == raw && slot.state == state) {
        ++hits_;
        return slot.ins;
    }
    ++misses_;
    slot.ins = thumb ? ThumbDecoder::decode(static_cast<uint16_t>(raw), pc) : ArmDecoder::decode(raw, pc);
    slot.pc = pc;
    slot.raw = raw;
    slot.state = state;
    return slot.ins;
}

}  // namespace armv4t

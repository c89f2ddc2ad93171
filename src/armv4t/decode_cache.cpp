#include "armv4t/decode_cache.h"

#include <new>

#include "armv4t/arm_decode.h"
#include "armv4t/instr_shapes.h"
#include "armv4t/plain_dp_form.h"
#include "armv4t/thumb_decode.h"

namespace armv4t {

DecodeCache::DecodeCache() : slots_(static_cast<Slot*>(std::calloc(kSlots, sizeof(Slot)))) {
    if (!slots_) throw std::bad_alloc();
}

const DecodeCache::Decoded& DecodeCache::refill(Slot& slot, uint32_t raw, uint32_t pc, bool thumb) {
    ++misses_;
    Instr& ins = slot.decoded.ins;
    ins = thumb ? ThumbDecoder::decode(static_cast<uint16_t>(raw), pc) : ArmDecoder::decode(raw, pc);
    slot.decoded.plain_dp = plain_dp_form(ins);
    slot.decoded.unexceptional = shapes::is_unexceptional(ins);
    slot.pc = pc;
    slot.raw = raw;
    slot.state = state_of(thumb);
    return slot.decoded;
}

}  // namespace armv4t

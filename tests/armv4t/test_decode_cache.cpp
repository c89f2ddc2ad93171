#include <gtest/gtest.h>

#include "armv4t/arm_decode.h"
#include "armv4t/decode_cache.h"
#include "armv4t/plain_dp_form.h"
#include "armv4t/thumb_decode.h"

namespace {

struct Fetch {
    uint32_t raw;
    uint32_t pc;
    bool thumb;
};

std::string fresh(const Fetch& f) {
    return armv4t::format_ir(f.thumb ? armv4t::ThumbDecoder::decode(static_cast<uint16_t>(f.raw), f.pc)
                                     : armv4t::ArmDecoder::decode(f.raw, f.pc));
}

// Every lookup must give what decoding afresh gives: a rewritten opcode at a cached address
// (code copied or patched in RAM), the same opcode in the other state, the same bits at another
// address (a branch target moves with it), a misaligned ARM fetch, a fetch past the cartridge
// space, all-one bytes in a fresh page, and a fetch of zero bytes at address 0 into an empty cache.
TEST(DecodeCache, EveryLookupMatchesAFreshDecode) {
    constexpr Fetch kFetches[] = {
        {0x00000000u, 0x00000000u, false},  // all zero, as an empty slot's bytes are
        {0x00000000u, 0x00000000u, true},   // and in Thumb state
        {0xE3A00001u, 0x03000000u, false},  // mov r0, #1
        {0xE3A00001u, 0x03000000u, false},  // hit
        {0xE2800002u, 0x03000000u, false},  // rewritten in place: add r0, r0, #2
        {0xEAFFFFFEu, 0x03000000u, false},  // rewritten again: b . (target depends on pc)
        {0xEAFFFFFEu, 0x03008000u, false},  // same bits, other address
        {0x00002001u, 0x03000000u, true},   // Thumb mov r0, #1 at the ARM address
        {0x0000E7FEu, 0x03000002u, true},   // Thumb b .
        {0x0000E7FEu, 0x03008002u, true},   // the same offset 32 KB on
        {0x0000E7FEu, 0x03000002u, true},   // still there: hit
        {0xE3A00001u, 0x03000000u, false},  // rewritten since
        {0xE3A00001u, 0x03000002u, false},  // bit 1 set (after a BX): a slot of its own
        {0xE3A00001u, 0x03000000u, false},  // so this stays: hit
        {0xFFFFFFFFu, 0x03000004u, false},  // all ones, as a fresh slot holds it decoded: hit
        {0xFFFFu, 0x08000000u, true},       // and in Thumb state, where a fresh slot answers none
        {0xE3A00001u, 0xFFFFFFFCu, false},  // past the cartridge space: never kept
        {0xE3A00001u, 0xFFFFFFFCu, false},
    };
    armv4t::DecodeCache cache;
    for (const Fetch& f : kFetches) {
        SCOPED_TRACE(testing::Message() << std::hex << "raw=0x" << f.raw << " pc=0x" << f.pc << " thumb=" << f.thumb);
        const armv4t::DecodeCache::Decoded& decoded = cache.lookup(f.raw, f.pc, f.thumb);
        const armv4t::Instr& ins = decoded.ins;
        EXPECT_EQ(armv4t::format_ir(ins), fresh(f));
        EXPECT_EQ(ins.addr, f.pc);
        EXPECT_EQ(ins.thumb, f.thumb ? 1 : 0);
        EXPECT_EQ(decoded.plain_dp, armv4t::plain_dp_form(ins));
    }
    EXPECT_EQ(cache.hits(), 4u);
    EXPECT_EQ(cache.misses(), 14u);
}

// Code at the same offset in the BIOS, EWRAM, IWRAM and the cartridge keeps four slots: a
// dispatcher copied to IWRAM and the ROM loop it interrupts both stay decoded.
TEST(DecodeCache, TheSameOffsetInOtherRegionsKeepsItsOwnSlot) {
    constexpr uint32_t kRegions[] = {0x00000100u, 0x02000100u, 0x03000100u, 0x08000100u};
    armv4t::DecodeCache cache;
    for (int pass = 0; pass < 2; ++pass)
        for (bool thumb : {false, true})
            for (uint32_t pc : kRegions) cache.lookup(0xE3A00001u, pc, thumb);
    EXPECT_EQ(cache.misses(), 8u);
    EXPECT_EQ(cache.hits(), 8u);
}

}  // namespace

// The interpreted path's fetch and decode against the bus's own opcode fetch, decoded afresh:
// BIOS code is read from the image in place, and must give the same instruction and leave the
// bus as the bus's fetch does, in every state of the BIOS and wherever the code lies.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "armv4t/arm_decode.h"
#include "armv4t/thumb_decode.h"
#include "gba/bios/gba_bios.h"
#include "gba/bus/gba_bus.h"
#include "runtime/core/interp/code_fetch.h"

namespace {

struct Machine {
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaBios> bios = std::make_unique<gba::GbaBios>();
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x400);

    explicit Machine(uint32_t seed) {
        std::mt19937 rng(seed);
        for (uint8_t& b : bios->image) b = static_cast<uint8_t>(rng());
        for (uint8_t& b : rom) b = static_cast<uint8_t>(rng());
        for (uint32_t i = 0; i < 0x400; ++i) bus->iwram[i] = static_cast<uint8_t>(rng());
        bios->loaded = true;
        bus->bios = bios.get();
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->bios_latch = 0xE3A02004u;
        bus->last_bios_word = 0x5A5A5A5Au;
    }
};

struct Case {
    const char* what;
    uint32_t pc;
    bool thumb;
    bool readable;
    bool loaded;
    bool attached;
};

constexpr Case kCases[] = {
    {"arm at the reset vector", 0x00000000u, false, true, true, true},
    {"arm, last BIOS word", 0x00003FFCu, false, true, true, true},
    {"arm with bit 1 of R15 set", 0x00000102u, false, true, true, true},
    {"thumb, last BIOS halfword", 0x00003FFEu, true, true, true, true},
    {"thumb, second halfword of a word", 0x00000202u, true, true, true, true},
    {"arm, BIOS not readable", 0x00000100u, false, false, true, true},
    {"thumb, BIOS not readable", 0x00000100u, true, false, true, true},
    {"arm, BIOS image not loaded", 0x00000100u, false, true, false, true},
    {"arm, no BIOS attached", 0x00000100u, false, true, true, false},
    {"arm past the BIOS", 0x00004000u, false, true, true, true},
    {"arm in IWRAM", 0x03000010u, false, true, true, true},
    {"thumb in the cartridge", 0x08000022u, true, true, true, true},
};

void apply(Machine& m, const Case& c) {
    m.bus->bios_readable = c.readable;
    m.bios->loaded = c.loaded;
    m.bus->bios = c.attached ? m.bios.get() : nullptr;
}

std::string fresh(gba::GbaBus& bus, uint32_t pc, bool thumb) {
    const uint32_t raw = bus.fetch_opcode(pc & (thumb ? ~1u : ~3u), thumb);
    return armv4t::format_ir(thumb ? armv4t::ThumbDecoder::decode(static_cast<uint16_t>(raw), pc)
                                   : armv4t::ArmDecoder::decode(raw, pc));
}

// Twice per case: the first lookup may fill the decode cache, the second answers from it.
TEST(CodeFetch, EveryFetchDecodesAsTheBusFetchGives) {
    Machine fast(11);
    Machine reference(11);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        apply(fast, c);
        apply(reference, c);
        for (int round = 0; round < 2; ++round) {
            const armv4t::Instr& ins = kelvarune::fetch_and_decode(*fast.bus, c.pc, c.thumb).ins;
            EXPECT_EQ(armv4t::format_ir(ins), fresh(*reference.bus, c.pc, c.thumb));
            EXPECT_EQ(ins.addr, c.pc);
            EXPECT_EQ(fast.bus->last_bios_word, reference.bus->last_bios_word);
        }
    }
}

// The BIOS image is read again on every fetch: a changed image (another BIOS loaded into the
// same object) is decoded afresh at an address already in the cache.
TEST(CodeFetch, AChangedBiosImageIsDecodedAgain) {
    Machine m(23);
    constexpr uint32_t kPc = 0x00000040u;
    constexpr uint8_t kMovR0One[] = {0x01, 0x00, 0xA0, 0xE3};
    constexpr uint8_t kBranchSelf[] = {0xFE, 0xFF, 0xFF, 0xEA};
    for (const auto* word : {kMovR0One, kBranchSelf, kMovR0One}) {
        std::copy(word, word + 4, m.bios->image + kPc);
        const armv4t::Instr& ins = kelvarune::fetch_and_decode(*m.bus, kPc, false).ins;
        EXPECT_EQ(ins.raw, word[0] | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 | uint32_t{word[3]} << 24);
        EXPECT_EQ(m.bus->last_bios_word, ins.raw);
        EXPECT_EQ(armv4t::format_ir(ins), fresh(*m.bus, kPc, false));
    }
}

}  // namespace

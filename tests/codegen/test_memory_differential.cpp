// Loads, stores, block transfers and swaps emitted as C against the interpreter: every
// addressing mode at every misalignment, block transfers over bases, lists, write-back and the
// S bit in User and IRQ mode, swaps with overlapping registers.
#include <gtest/gtest.h>

#include "arm_words.h"
#include "codegen_cases.h"

namespace {

using namespace kvtest;
namespace w = kvtest::words;

// Builds lists of short cases, one or two instructions long, for the emitted C and the interpreter
// to run from the same starting state. memory_case makes the common start: seeded data around
// kData, patterned registers and R15 at the instruction. The builders then overwrite the base and
// offset registers, so those assignments have to follow the call. The tests hand a whole list to
// CodegenRunner::run and let agree judge the outcomes; no expected register or memory values are
// written here.
constexpr uint32_t kRom = 0x08000100;
constexpr uint32_t kData = 0x03000100;

// Seeds 64 words around kData with values that depend on their address, so a read from the wrong
// place shows. At 0x03000100 the product is 0x04010100 and the stored word 0x84010100; the next
// one is 0x88050504. The forced top bit makes sign extension visible when the upper byte or
// halfword is loaded.
void fill_data(CodegenCase& c) {
    for (uint32_t a = kData - 0x80; a < kData + 0x80; a += 4) c.words.emplace_back(a, 0x80000000u | (a * 0x01010101u));
}

CodegenCase memory_case(const std::string& label, const armv4t::Instr& ins, uint32_t cpsr) {
    CodegenCase c;
    c.label = label;
    c.code = {ins};
    c.start.cpsr = cpsr | (ins.thumb ? kThumbBit : 0u);
    c.start.R[15] = ins.addr;
    c.waitcnt = kGameWaits;
    fill_data(c);
    for (uint32_t r = 0; r < 15; ++r) c.start.R[r] = 0x11111111u * r;
    return c;
}

struct OffsetForm {
    bool reg;
    uint32_t type, amount;
};
// An amount of 0 is special in the ARM encoding except for LSL: types 1 and 2 then mean a shift by
// 32, and type 3 means RRX, which pulls in the carry. With R2 = 8 the type 1 rows give offsets of
// 0 and 4.
constexpr OffsetForm kOffsets[] = {{false, 0, 0}, {true, 0, 0}, {true, 0, 2}, {true, 1, 0},  {true, 1, 1},
                                   {true, 2, 0},  {true, 2, 31}, {true, 3, 0}, {true, 3, 8}};

std::vector<CodegenCase> single_cases() {
    std::vector<CodegenCase> cases;
    for (bool load : {false, true}) {
        for (bool byte : {false, true}) {
            for (bool pre : {false, true}) {
                for (bool up : {false, true}) {
                    for (bool wb : {false, true}) {
                        if (!pre && wb) continue;  // the user-translation forms
                        for (const OffsetForm& o : kOffsets) {
                            for (uint32_t misalign = 0; misalign < 4; ++misalign) {
                                for (uint32_t rd : {0u, 1u}) {
                                    const uint32_t word = o.reg ? w::ldr_str_reg(load, byte, pre, up, wb, rd, 1, 2, o.type, o.amount)
                                                                : w::ldr_str(load, byte, pre, up, wb, rd, 1, 0x24);
                                    // The two misalignment bits also choose the carry and the top
                                    // bit of R2, so the four passes cover their combinations. At
                                    // misalign 3, RRX turns 0x80000008 with carry set into
                                    // 0xC0000004.
                                    CodegenCase c = memory_case("single", arm_at(kRom, word), kUser | (misalign & 1 ? kFlagC : 0));
                                    c.start.R[1] = kData + misalign;
                                    c.start.R[2] = misalign & 2 ? 0x80000008u : 8u;
                                    cases.push_back(c);
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    return cases;
}

std::vector<CodegenCase> halfword_cases() {
    std::vector<CodegenCase> cases;
    // Stores appear only with sh = 1, since 2 and 3 are the signed loads: signed byte and signed
    // halfword.
    const struct {
        bool load;
        uint32_t sh;
    } kinds[] = {{false, 1}, {true, 1}, {true, 2}, {true, 3}};
    for (const auto& k : kinds) {
        for (bool pre : {false, true}) {
            for (bool up : {false, true}) {
                for (bool imm : {false, true}) {
                    for (uint32_t misalign = 0; misalign < 4; ++misalign) {
                        for (uint32_t rd : {0u, 1u}) {
                            // pre is passed for write-back too: post-indexing updates the base by
                            // itself and must leave W clear. The offset 0x26 fills both nibbles of
                            // the split immediate field, while the register form adds R2, which
                            // holds 6.
                            const uint32_t word = w::half(k.load, k.sh, pre, up, pre, rd, 1, imm, imm ? 0x26 : 2);
                            CodegenCase c = memory_case("halfword", arm_at(kRom, word), kUser);
                            c.start.R[1] = kData + misalign;
                            c.start.R[2] = 6;
                            cases.push_back(c);
                        }
                    }
                }
            }
        }
    }
    return cases;
}

std::vector<CodegenCase> pc_transfer_cases() {
    std::vector<CodegenCase> cases;
    const uint32_t arm_words[] = {w::ldr_str(true, false, false, true, false, 15, 13, 4),  // ldr pc, [sp], #4
                                  w::ldr_str(true, false, true, true, false, 15, 1, 0),
                                  w::ldr_str(false, false, true, true, false, 15, 1, 0),   // str pc, [r1]
                                  w::ldr_str(true, false, true, true, false, 0, 15, 0x10)};  // ldr r0, [pc, #16]
    for (uint32_t word : arm_words) {
        CodegenCase c = memory_case("pc transfer", arm_at(kRom, word), kUser);
        c.start.R[1] = kData;
        c.start.R[13] = kData + 8;
        c.words.emplace_back(kData, 0x08000301u);
        c.words.emplace_back(kData + 8, 0x03000401u);  // bit 1 set would be unpredictable
        cases.push_back(c);
    }
    const uint16_t thumb[] = {0x4802 /* ldr r0, [pc, #8] */, 0x6848 /* ldr r0, [r1, #4] */, 0x5c88 /* ldrb r0, [r1, r2] */,
                              0x5e88 /* ldrsh r0, [r1, r2] */, 0x5688 /* ldrsb r0, [r1, r2] */, 0x9802 /* ldr r0, [sp, #8] */,
                              0x9002 /* str r0, [sp, #8] */, 0x8048 /* strh r0, [r1, #2] */, 0x5a88 /* ldrh r0, [r1, r2] */};
    for (uint16_t half : thumb) {
        for (uint32_t misalign = 0; misalign < 4; ++misalign) {
            // At 0x08000202 the literal load has to round its base down: 0x08000206 becomes
            // 0x08000204, and adding 8 reads 0x0800020C.
            CodegenCase c = memory_case("thumb transfer", thumb_at(0x08000202, half), kUser);
            c.start.R[1] = kData + misalign;
            c.start.R[2] = 1;
            c.start.R[13] = kData + (misalign & 2);
            cases.push_back(c);
        }
    }
    return cases;
}

// R15 as a written-back base: a load or a block transfer goes on one instruction past the
// written address, a single store branches to it. The word after each (mov r1, #1) shows
// whether the code went on there instead.
std::vector<CodegenCase> pc_base_cases() {
    const struct {
        const char* label;
        uint32_t word;
    } rows[] = {
        {"ldrh r0, [pc], #4", w::half(true, 1, false, true, false, 0, 15, true, 4)},
        {"ldrh r0, [pc, #-0x14]!", w::half(true, 1, true, false, true, 0, 15, true, 0x14)},
        {"ldrsb r0, [pc], #0x10", w::half(true, 2, false, true, false, 0, 15, true, 0x10)},
        {"ldr r0, [pc], #8", w::ldr_str(true, false, false, true, false, 0, 15, 8)},
        {"ldrb r0, [pc, #4]!", w::ldr_str(true, true, true, true, true, 0, 15, 4)},
        {"ldr r0, [pc, r2]!", w::ldr_str_reg(true, false, true, true, true, 0, 15, 2, 0, 0)},
        {"strh r0, [pc], #4", w::half(false, 1, false, true, false, 0, 15, true, 4)},
        {"str r0, [pc, #8]!", w::ldr_str(false, false, true, true, true, 0, 15, 8)},
        {"strb r0, [pc], #-0x20", w::ldr_str(false, true, false, false, false, 0, 15, 0x20)},
        {"ldmia pc!, {r0, r2}", w::block(true, false, true, false, true, 15, 0x0005)},
        {"stmdb pc!, {r0, r2}", w::block(false, true, false, false, true, 15, 0x0005)},
        {"stmia pc!, {}", w::block(false, false, true, false, true, 15, 0x0000)},
    };
    std::vector<CodegenCase> cases;
    for (const auto& row : rows) {
        // In the kData pass the code lies in RAM that some rows store to: stmdb starts from
        // 0x03000108 and writes 0x03000100 and 0x03000104, the two instructions themselves.
        for (const uint32_t at : {kRom, kData}) {
            CodegenCase c = memory_case(row.label, arm_at(at, row.word), kUser);
            c.code.push_back(arm_at(at + 4, w::dp_imm(13, false, 1, 0, 1, 0)));
            c.start.R[2] = 0x18;
            cases.push_back(c);
        }
    }
    return cases;
}

std::vector<CodegenCase> block_cases() {
    std::vector<CodegenCase> cases;
    for (uint32_t base : {1u, 8u, 13u}) {
        // The first list holds the base alone and the second puts it behind R0. A store with
        // write-back then saves the old base in the first case and the updated one in the second.
        // On an ARM7TDMI the empty list transfers R15 and moves the base by 0x40.
        const uint32_t lists[] = {1u << base, (1u << base) | 1u, 0x000Fu, 0x7F00u, 0x8003u, 0x0000u, 0xFFFFu};
        for (uint32_t list : lists) {
            // Bit 0 of form is pre-indexing and bit 1 is up, so the order is decrement after,
            // decrement before, increment after, increment before.
            for (uint32_t form = 0; form < 4; ++form) {
                for (bool wb : {false, true}) {
                    for (bool psr : {false, true}) {
                        for (bool load : {false, true}) {
                            for (uint32_t mode : {kUser, kIrq}) {
                                const uint32_t word = w::block(load, form & 1, form & 2, psr, wb, base, list);
                                CodegenCase c = memory_case("block", arm_at(kRom, word), mode);
                                // Sixteen registers take 0x40 bytes, so even the full list stays
                                // inside the seeded words on either side.
                                c.start.R[base] = kData;
                                // A load with the S bit and R15 in its list copies the SPSR into
                                // the CPSR, which from IRQ mode changes both the mode and the
                                // instruction set.
                                for (uint32_t& s : c.start.spsr) s = kSystem | kThumbBit;
                                // Slot 0 differs from the current R13 and R14, so an S-bit
                                // transfer that takes the wrong copy shows.
                                c.start.r13_bank[0] = 0x0300AAA0u;
                                c.start.r14_bank[0] = 0x0800BBB1u;
                                cases.push_back(c);
                            }
                        }
                    }
                }
            }
        }
    }
    // Thumb PUSH/POP with and without the link registers.
    for (uint16_t half : {0xB403, 0xB503, 0xBC03, 0xBD03, 0xC103, 0xC906, 0xC802}) {
        CodegenCase c = memory_case("thumb block", thumb_at(0x08000202, half), kUser);
        // Base of 0xC103 and 0xC906, which both have R1 in their own list. 0xC802 uses R0 instead,
        // which is 0, and so loads from address 0.
        c.start.R[1] = kData;
        c.start.R[13] = kData + 8;
        cases.push_back(c);
    }
    return cases;
}

std::vector<CodegenCase> swap_cases() {
    std::vector<CodegenCase> cases;
    for (bool byte : {false, true}) {
        for (uint32_t misalign = 0; misalign < 4; ++misalign) {
            // R1 is the address. The last two forms use one register as source and destination, so
            // its old value has to reach memory before the loaded one replaces it.
            const uint32_t words_[] = {w::swp(byte, 0, 1, 2), w::swp(byte, 0, 1, 0), w::swp(byte, 2, 1, 2)};
            for (uint32_t word : words_) {
                // The RAM copy sits at 0x03000000, clear of the seeded words that begin at
                // 0x03000080. With three forms per misalignment the alternation shifts, so a form
                // meets both regions.
                CodegenCase c = memory_case("swap", arm_at(cases.size() % 2 ? kRom : 0x03000000, word), kUser);
                c.start.R[1] = kData + misalign;
                cases.push_back(c);
            }
        }
    }
    return cases;
}

class MemoryDifferential : public CompilerParam {};

TEST_P(MemoryDifferential, SingleTransfersMatchInEveryAddressingModeAndMisalignment) {
    CodegenRunner runner(GetParam());
    std::vector<CodegenCase> cases = single_cases();
    const std::vector<CodegenCase> half = halfword_cases();
    cases.insert(cases.end(), half.begin(), half.end());
    EXPECT_TRUE(agree(runner.run(cases)));
}

TEST_P(MemoryDifferential, ProgramCounterAndThumbTransfersMatch) {
    CodegenRunner runner(GetParam());
    EXPECT_TRUE(agree(runner.run(pc_transfer_cases())));
}

TEST_P(MemoryDifferential, AWriteBackIntoTheProgramCounterGoesOnWhereTheInterpreterDoes) {
    CodegenRunner runner(GetParam());
    EXPECT_TRUE(agree(runner.run(pc_base_cases())));
}

TEST_P(MemoryDifferential, BlockTransfersMatchOverBasesListsWriteBackAndUserBank) {
    CodegenRunner runner(GetParam());
    EXPECT_TRUE(agree(runner.run(block_cases())));
}

TEST_P(MemoryDifferential, SwapsMatch) {
    CodegenRunner runner(GetParam());
    EXPECT_TRUE(agree(runner.run(swap_cases())));
}

KV_INSTANTIATE_COMPILERS(MemoryDifferential);

}  // namespace

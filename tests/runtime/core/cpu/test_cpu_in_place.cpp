// The interpreter stepping the guest record in place against the same step on the decoded
// register file: every encoding row, random operands, every mode and flag combination.
#include "runtime/core/cpu/arm_cpu_interp.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "../../../armv4t/encoding_gen.h"
#include "armv4t/plain_dp_form.h"
#include "runtime/core/cpu/arm_cpu_bridge.h"

namespace {

// The seven modes ARMv4T defines. random_record draws only from these, so the two paths are not
// compared on a reserved mode number.
constexpr uint8_t kModes[] = {0x10, 0x11, 0x12, 0x13, 0x17, 0x1B, 0x1F};

// The width in bytes is part of the comparison, so a byte write and a word write of the same value
// to the same address count as different.
struct Access {
    uint32_t address;
    uint32_t value;
    int width;
    bool operator==(const Access& o) const { return address == o.address && value == o.value && width == o.width; }
};

// Reads answer a value made from the address; writes are logged. Timing depends on the address,
// so a cycle count that takes the wrong one differs.
class LogBus final : public armv4t::Bus {
public:
    uint8_t read8(uint32_t a) override { return static_cast<uint8_t>(value_at(a)); }
    uint16_t read16(uint32_t a) override { return static_cast<uint16_t>(value_at(a)); }
    uint32_t read32(uint32_t a) override { return value_at(a); }
    void write8(uint32_t a, uint8_t v) override { writes.push_back({a, v, 1}); }
    void write16(uint32_t a, uint16_t v) override { writes.push_back({a, v, 2}); }
    void write32(uint32_t a, uint32_t v) override { writes.push_back({a, v, 4}); }
    // Width and sequence count as well as the address: a nonsequential word at 0x03000000 costs 1
    // + 3 + 2 + 1 = 7, a sequential one 6.
    int access_cycles(uint32_t a, uint8_t width, bool seq) const override {
        return 1 + static_cast<int>((a >> 24) & 3) + width / 2 + (seq ? 0 : 1);
    }
    // Address bits 25-26 set the base here, where access_cycles uses bits 24-25. A nonsequential
    // ARM fetch at 0x0A000000 gives 1 + 1 + 2 = 4.
    int code_wait(uint32_t a, bool thumb, bool seq) const override {
        return static_cast<int>((a >> 25) & 3) + (thumb ? 0 : 1) + (seq ? 0 : 2);
    }
    int prefetch_stall(int cycles, uint32_t pc, bool) override { return cycles + static_cast<int>(pc & 1); }

    std::vector<Access> writes;

private:
    // Depends on nothing but the address, so the separate buses of the two paths answer alike.
    // Multiplying by an odd number and XORing a constant maps different addresses to different
    // words, so a load from the wrong address changes the result.
    static uint32_t value_at(uint32_t a) { return a * 0x9E3779B1u ^ 0x5A5A0F0Fu; }
};

ArmCpuState random_record(std::mt19937& rng, bool thumb) {
    std::array<uint32_t, 45> words;
    for (uint32_t& w : words) w = rng();
    ArmCpuState cpu;
    std::memcpy(&cpu, words.data(), sizeof cpu);
    // The mask clears the two low bits, so the PC is word-aligned and valid in either state,
    // between 0x08000000 and 0x080FFFFC.
    cpu.r[15] = 0x08000000u | (rng() & 0xFFFFCu);
    const uint32_t flags = rng() & 0xF00000C0u;
    // Bits 8-27 are random on purpose. The store in step_decoded clears them, so the in-place step
    // has to end with them clear as well.
    cpu.cpsr = flags | (rng() & 0x0FFFFF00u) | (thumb ? 0x20u : 0u) | kModes[rng() % std::size(kModes)];
    return cpu;
}

// All that a step can be seen to do. words is the raw record, so a change to a bank that is not
// current counts as much as one to a live register.
struct Outcome {
    int result;
    uint32_t cycles;
    std::array<uint32_t, 45> words;
    std::vector<Access> writes;
};

// The reference side: decode the record, step on the decoded registers, and encode the result
// again so that both outcomes compare as the same 45 words.
Outcome step_decoded(const ArmCpuState& start, const armv4t::Instr& ins) {
    armv4t::CPUState s;
    kelvarune::load_arm_cpu_into_interp(start, s);
    LogBus bus;
    Outcome out{};
    out.result = armv4t::Interpreter::step(s, bus, ins, &out.cycles);
    // The step only reports an undefined instruction and leaves the exception entry to its caller.
    // Both step functions make that entry, so its effect on the record is compared too.
    if (out.result == armv4t::Interpreter::kUndefined) armv4t::Interpreter::enter_undefined(s, ins.addr + 4);
    ArmCpuState back = start;
    kelvarune::store_interp_into_arm_cpu(s, back);
    std::memcpy(out.words.data(), &back, sizeof back);
    out.writes = bus.writes;
    return out;
}

// Works on its own copy of start, because compare_rows runs the same start more than once. A
// plain_dp of 0 selects the general path.
Outcome step_in_place(const ArmCpuState& start, const armv4t::Instr& ins, uint8_t plain_dp) {
    ArmCpuState cpu = start;
    LogBus bus;
    Outcome out{};
    out.result = kelvarune::interpret_in_place(cpu, bus, ins, plain_dp, &out.cycles);
    if (out.result == armv4t::Interpreter::kUndefined) kelvarune::enter_undefined_in_place(cpu, ins.addr + 4);
    std::memcpy(out.words.data(), &cpu, sizeof cpu);
    out.writes = bus.writes;
    return out;
}

// An ASSERT in a helper leaves only the helper, so callers have to test HasFatalFailure themselves
// to stop. The registers are compared one by one so that the message can name the word that
// differs.
void expect_same(const Outcome& got, const Outcome& want, const ::testing::Message& where) {
    ASSERT_EQ(got.result, want.result) << where;
    ASSERT_EQ(got.cycles, want.cycles) << where;
    for (size_t w = 0; w < want.words.size(); ++w)
        ASSERT_EQ(got.words[w], want.words[w]) << where << " record word " << std::dec << w;
    ASSERT_EQ(got.writes, want.writes) << where;
}

// Each case in place twice: on the general path, and on the plain data-processing handler when
// the instruction has one. Enough cases must have one for the handlers to be checked at all.
template <typename Rows, typename Gen, typename Decode>
void compare_rows(const Rows& rows, bool thumb, Gen gen, Decode decode) {
    // Fixed seeds, one for each instruction set, make a failing case come back on the next run.
    std::mt19937 rng(thumb ? 7331 : 1337);
    int plain = 0;
    for (size_t row = 0; row < std::size(rows); ++row) {
        for (int n = 0; n < 60; ++n) {
            const ArmCpuState start = random_record(rng, thumb);
            uint32_t word = 0;
            // A false from gen means there is no word to try this time; the case is dropped, not
            // retried.
            if (!gen(row, rng, &word)) continue;
            const armv4t::Instr ins = decode(word, start.r[15]);
            const Outcome want = step_decoded(start, ins);
            const uint8_t form = armv4t::plain_dp_form(ins);
            plain += form != 0;
            // For an instruction without a handler form is 0 too, and the general path simply runs
            // twice.
            for (const uint8_t path : {uint8_t{0}, form}) {
                const auto where = ::testing::Message() << (thumb ? "thumb" : "arm") << " row " << row << " word 0x"
                                                        << std::hex << word << " cpsr 0x" << start.cpsr
                                                        << " plain form " << std::dec << int{path};
                expect_same(step_in_place(start, ins, path), want, where);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
    // Counted separately for ARM and Thumb, since each calls this function once.
    EXPECT_GT(plain, 40);
}

TEST(CpuInPlace, EveryArmRowStepsAsOnTheDecodedRegisterFile) {
    compare_rows(
        armv4t::kArmEncodings, false,
        [](size_t row, std::mt19937& rng, uint32_t* word) { return kvtest::random_arm_word(row, rng, word); },
        [](uint32_t word, uint32_t pc) { return armv4t::ArmDecoder::decode(word, pc); });
}

TEST(CpuInPlace, EveryThumbRowStepsAsOnTheDecodedRegisterFile) {
    compare_rows(
        armv4t::kThumbEncodings, true,
        [](size_t row, std::mt19937& rng, uint32_t* word) {
            // compare_rows carries instructions as 32 bits for both sets, so the halfword is
            // widened here and narrowed again before decoding.
            uint16_t half = 0;
            const bool ok = kvtest::random_thumb_half(row, rng, &half);
            *word = half;
            return ok;
        },
        [](uint32_t word, uint32_t pc) { return armv4t::ThumbDecoder::decode(static_cast<uint16_t>(word), pc); });
}

// An ARM data-processing word of the given form with random registers below R15, condition,
// immediate and shift amount (0 included, which LSR and ASR read as 32 and ROR as RRX).
uint32_t plain_arm_word(int op, bool set, armv4t::PlainOperand operand, std::mt19937& rng) {
    const uint32_t regs = (rng() % 15) << 16 | (rng() % 15) << 12;
    // The condition runs from 0 to 14, which leaves out the reserved value 15.
    uint32_t word = (rng() % 15) << 28 | static_cast<uint32_t>(op) << 21 | (set ? 1u : 0u) << 20 | regs;
    if (operand == armv4t::PlainOperand::Imm) return word | 1u << 25 | (rng() & 0xFFFu);
    const uint32_t amount = operand == armv4t::PlainOperand::Rrx ? 0 : rng() % 32;
    // The type field is read off the enum's value, so the shift operands must keep the order of
    // the encoding: Ror has to be 4 to give type 3. RRX has no type of its own; it is type 3 with
    // amount 0.
    const uint32_t type = operand == armv4t::PlainOperand::Rrx ? 3 : static_cast<uint32_t>(operand) - 1;
    // ROR by 0 would encode RRX and land in another form, so an amount of 0 becomes 1.
    if (operand == armv4t::PlainOperand::Ror && amount == 0) return word | 1u << 7 | type << 5 | rng() % 15;
    return word | amount << 7 | type << 5 | rng() % 15;
}

// Every plain form, each from random states: the form the cache gives it and its handler's
// outcome against the step on the decoded register file.
TEST(CpuInPlace, EveryPlainDataProcessingFormStepsAsTheGeneralPath) {
    std::mt19937 rng(4242);
    for (int op = 0; op < armv4t::kDataProcessingOps; ++op) {
        for (const bool set : {false, true}) {
            if (!set && op >= 8 && op <= 11) continue;  // tests without S are PSR transfers
            for (int f = 0; f < armv4t::kPlainOperands; ++f) {
                const auto operand = static_cast<armv4t::PlainOperand>(f);
                for (int n = 0; n < 40; ++n) {
                    const ArmCpuState start = random_record(rng, false);
                    const uint32_t word = plain_arm_word(op, set, operand, rng);
                    const armv4t::Instr ins = armv4t::ArmDecoder::decode(word, start.r[15]);
                    const auto where = ::testing::Message()
                                       << "word 0x" << std::hex << word << " cpsr 0x" << start.cpsr;
                    // The form is checked before the step. If plain_dp_form wrongly gave 0, the
                    // step would take the general path and pass without the handler ever running.
                    ASSERT_EQ(armv4t::plain_dp_form(ins), armv4t::plain_dp_code(op, set, operand)) << where;
                    expect_same(step_in_place(start, ins, armv4t::plain_dp_form(ins)), step_decoded(start, ins), where);
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

}  // namespace

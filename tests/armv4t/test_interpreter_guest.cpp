// The project's own guest programs, run on the interpreter with the replacement BIOS; every
// result word is checked against a value computed here.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/machine/arm_reference.h"
#include "support/machine/interp_harness.h"
#include "support/files/paths.h"

namespace {

using kvtest::FlatMachine;
using kvtest::RunResult;
namespace ref = kvtest::ref;

// Slot i lies at kResults + 4 * i, and the exit code sits 0xFC bytes further on, so slots 0 to 62
// fit below it. The ARM list fills all 63; one more entry there would be compared with the exit
// word.
constexpr uint32_t kResults = 0x0203FF00;
constexpr uint32_t kExitCode = 0x0203FFFC;
constexpr uint64_t kBudget = 1'000'000;

// One result slot. Position in the vector is the slot number, so the order of the pushes has to
// match the order in which the guest stores its words.
struct Expected {
    const char* what;
    uint32_t value;
};

// Runs a guest to its final branch-to-self and compares result words 0.. with `want`.
void run_and_compare(const std::string& name, const std::vector<Expected>& want, uint32_t exit_code) {
    const std::vector<uint8_t> image = kvtest::read_bytes(kvtest::guest(name));
    // A cartridge header takes the first 0xC0 bytes, so an image no longer than that holds no
    // program. ASSERT_* leaves only this helper, which is why it returns void.
    ASSERT_GT(image.size(), 0xC0u) << "guest image " << name;
    FlatMachine m(image);
    const RunResult r = m.harness.run(kBudget);
    // Any other stop means the guest did not reach its final loop, so its result words would be
    // incomplete. The trace is more useful then than a list of mismatched slots.
    ASSERT_EQ(r.stop, RunResult::Stop::PcLoop) << m.harness.recent_trace();
    EXPECT_EQ(m.bus.read32(kExitCode), exit_code);
    for (size_t i = 0; i < want.size(); ++i) {
        const uint32_t got = m.bus.read32(kResults + 4 * static_cast<uint32_t>(i));
        char line[128];
        std::snprintf(line, sizeof line, "slot %zu (%s): got 0x%08x, want 0x%08x", i, want[i].what, got,
                      want[i].value);
        EXPECT_EQ(got, want[i].value) << line;
    }
}

// Takes two slots, the value and then the flags, both under the same description; later slot
// numbers shift by two.
void push_alu(std::vector<Expected>& v, const char* what, ref::Alu r) {
    v.push_back({what, r.value});
    v.push_back({what, r.flags});
}

// The shifter yields only a value and a carry. V is not touched by a shift, so the caller passes
// what an earlier instruction left in it.
void push_shift(std::vector<Expected>& v, const char* what, ref::Shift r, bool overflow = false) {
    push_alu(v, what, ref::logical(r.value, r.carry, overflow));
}

// Models the rotation of a misaligned load: 0x44332211 read at offset 1 arrives as 0x11443322. The
// carry passed in does not matter, as only the value is kept.
uint32_t rotr(uint32_t value, unsigned amount) { return ref::ror(value, amount, false).value; }

std::vector<Expected> arm_program_expectations() {
    std::vector<Expected> v;
    push_alu(v, "adds 0xFFFFFFFF + 1", ref::add(0xFFFFFFFF, 1, 0));
    push_alu(v, "adds 0x7FFFFFFF + 1", ref::add(0x7FFFFFFF, 1, 0));
    push_alu(v, "subs 0 - 1", ref::sub(0, 1, 0));
    push_alu(v, "subs 0x80000000 - 1", ref::sub(0x80000000, 1, 0));
    push_alu(v, "adcs 0xFFFFFFFE + 1 + C", ref::add(0xFFFFFFFE, 1, 1));
    // The last argument of ref::sub is the borrow, the inverse of C. Here C is clear, giving 5 - 3
    // - 1 = 1; the RSCS below has C set and passes 0, giving 7.
    push_alu(v, "sbcs 5 - 3 - !C", ref::sub(5, 3, 1));
    push_alu(v, "rscs 10 - 3 - !C", ref::sub(10, 3, 0));
    push_shift(v, "lsl by register 32", ref::lsl(0x80000001, 32, false));
    push_shift(v, "lsr by register 33", ref::lsr(0xFFFFFFFF, 33, false));
    push_shift(v, "asr by register 40", ref::asr(0x80000000, 40, false));
    push_shift(v, "ror by register 36", ref::ror(0x12345678, 36, false));
    push_shift(v, "rrx", ref::rrx(3, true));
    // A register shift uses only the bottom byte of the register. 0x100 therefore shifts by 0,
    // which leaves the value and the incoming carry unchanged.
    push_shift(v, "lsl by register 0x100", ref::lsl(0x00F0000F, 0x100 & 0xFF, true));
    v.push_back({"mul", 0x12345678u * 0x9ABCDEF0u});
    v.push_back({"mla", 0x12345678u * 0x9ABCDEF0u + 0x11111111u});
    const uint64_t umull = uint64_t{0xFFFFFFFF} * 0xFFFFFFFF;
    v.push_back({"umull lo", static_cast<uint32_t>(umull)});
    v.push_back({"umull hi", static_cast<uint32_t>(umull >> 32)});
    const auto smull = static_cast<uint64_t>(int64_t{-2} * 0x40000000);
    v.push_back({"smull lo", static_cast<uint32_t>(smull)});
    v.push_back({"smull hi", static_cast<uint32_t>(smull >> 32)});
    // The accumulator starts at 0x1FFFFFFFF and the product adds 0x200000000, so the high word
    // becomes 3 and the low word stays 0xFFFFFFFF.
    const uint64_t umlal = ((uint64_t{1} << 32) | 0xFFFFFFFF) + uint64_t{0x80000000} * 4;
    v.push_back({"umlal lo", static_cast<uint32_t>(umlal)});
    v.push_back({"umlal hi", static_cast<uint32_t>(umlal >> 32)});
    // 5 - 21 = -16, so the high word has to come out as 0xFFFFFFFF through sign extension.
    const auto smlal = static_cast<uint64_t>(int64_t{5} + int64_t{-3} * 7);
    v.push_back({"smlal lo", static_cast<uint32_t>(smlal)});
    v.push_back({"smlal hi", static_cast<uint32_t>(smlal >> 32)});
    v.push_back({"muls zero keeps C and V", ref::kZ | ref::kC | ref::kV});
    // scratch holds 0x44332211, 0x66778899
    v.push_back({"ldr misaligned +1", rotr(0x44332211, 8)});
    v.push_back({"ldrh odd +1", rotr(0x2211, 8)});
    // At an odd address LDRSH sign-extends the single byte found there, 0x88, instead of rotating
    // a halfword as LDRH does.
    v.push_back({"ldrsh odd +5", 0xFFFFFF88});
    v.push_back({"ldrsh even +4", 0xFFFF8899});
    v.push_back({"ldrsb +4", 0xFFFFFF99});
    v.push_back({"ldrb +7", 0x66});
    // Byte 0xDD lands at +8 and halfword 0xCCDD at +10; the 00 between them shows that +9 was left
    // alone.
    v.push_back({"strb +8, strh +10", 0xCCDD00DD});
    v.push_back({"str misaligned +13", 0xAABBCCDD});
    v.push_back({"strh odd +17", 0x0000CCDD});
    v.push_back({"pre-index write-back 4, post-index 8", 4u | (8u << 8)});
    // Base and destination are the same register: the loaded word wins over the post-index
    // write-back.
    v.push_back({"ldr r4, [r4], #4", 0x44332211});
    v.push_back({"stmia 12 bytes, ldmdb back, sum", 12u | (0u << 8) | (0x66u << 16)});
    // r5 is in the list but is not its lowest register, so the base stored is the updated one, two
    // words on. In the next case the base r4 comes first and its old value is stored.
    v.push_back({"stmia r5!, {r4, r5}: final base", 8});
    v.push_back({"stmia r4!, {r4, r5}: old base", 0});
    v.push_back({"ldmia r4!, {r3, r4}: no write-back", 0x51515151});
    v.push_back({"stm {sp, lr}^ from SVC: System sp", 0});
    v.push_back({"stm {sp, lr}^ from SVC: System lr", 0});
    v.push_back({"ldm {lr}^ from SVC", 0xCAFEBABE});
    v.push_back({"swp misaligned", rotr(0x44332211, 8)});
    v.push_back({"swp memory", 0xAABBCCDD});
    v.push_back({"swpb", 0xCC});
    // Only the addressed byte changes: 0xCC in 0xAABBCCDD is replaced by 0x11.
    v.push_back({"swpb memory", 0xAABB11DD});
    v.push_back({"cpsr control byte", 0x1F});
    v.push_back({"msr cpsr_f", 0xA0000000});
    v.push_back({"spsr_svc", 0x6000001F});
    v.push_back({"msr cpsr_f keeps the mode", 0xF000001F});
    return v;
}

TEST(InterpreterGuest, ArmOperations) { run_and_compare("interp_arm", arm_program_expectations(), 0); }

// Has to mirror the guest's C expression step by step. The signed quotient is truncated toward
// zero and cast to unsigned before the shift, so a negative one wraps modulo 2^32. For 1000003 and
// 97 the quotients are 10309 and -644, the remainder 30. b must not be zero.
uint32_t thumb_c_math(uint32_t a, uint32_t b) {
    const int32_t s = -static_cast<int32_t>(a >> 4);
    return (a / b) * 131u + (a % b) + (static_cast<uint32_t>(s / static_cast<int32_t>(b)) << 12);
}

std::vector<Expected> thumb_program_expectations() {
    std::vector<Expected> v;
    push_alu(v, "adds #1", ref::add(0xFFFFFFFF, 1, 0));
    push_alu(v, "subs", ref::sub(0, 1, 0));
    push_alu(v, "adcs with C", ref::add(0xFFFFFFFE, 1, 1));
    push_alu(v, "sbcs without C", ref::sub(5, 3, 1));
    push_alu(v, "negs 0x80000000", ref::sub(0, 0x80000000, 0));
    v.push_back({"cmp leaves r0", 100});
    v.push_back({"cmp 100, 200", ref::sub(100, 200, 0).flags});
    v.push_back({"cmn leaves r0", 0x7FFFFFFF});
    v.push_back({"cmn 0x7FFFFFFF, 1", ref::add(0x7FFFFFFF, 1, 0).flags});
    // V stays set from the CMN through the two shifts that follow it.
    push_shift(v, "lsrs #32", ref::lsr(0x80000000, 32, false), true);
    push_shift(v, "asrs #32", ref::asr(0x80000000, 32, false), true);
    // A shift by #0 passes the earlier carry through, and V is back to clear here, so the default
    // applies.
    push_shift(v, "lsls #0 keeps C from cmp", ref::lsl(0x80000000, 0, true));
    push_shift(v, "lsls by register 32", ref::lsl(0x80000001, 32, false));
    push_shift(v, "rors by register 36", ref::ror(0x12345678, 36, false));
    v.push_back({"muls 0x10000 * 0x10000", 0});
    v.push_back({"muls flags", ref::kZ});
    v.push_back({"ldrsb [+4]", 0xFFFFFF99});
    v.push_back({"ldrsh [+4]", 0xFFFF8899});
    v.push_back({"ldrh [+2]", 0x4433});
    v.push_back({"ldr [+1] rotated", rotr(0x44332211, 8)});
    v.push_back({"ldrb [+7]", 0x66});
    v.push_back({"strb +8, strh +10", 0xCCDD00DD});
    v.push_back({"pop r3", 0x01010101});
    v.push_back({"pop r4", 0x02020202});
    v.push_back({"stmia/ldmia write-back (base + 28) and sum", 28u | (0x66u << 8)});
    v.push_back({"adr from a word-aligned halfword", 0});
    v.push_back({"adr from the other halfword", 0});
    v.push_back({"high-register add", 42});
    v.push_back({"ARM routine through BX", 42});
    v.push_back({"T bit seen in ARM state", 0});
    v.push_back({"swi Div from Thumb: quotient", static_cast<uint32_t>(-100 / 7)});
    // -100 % 7 is -2 in C++, with the sign of the dividend. The quotient is negative too, so this
    // case fits either sign rule, unlike 1000 / -7 below.
    v.push_back({"swi Div from Thumb: remainder", static_cast<uint32_t>(-100 % 7)});
    v.push_back({"swi Div from Thumb: |quotient|", 14});
    v.push_back({"swi Div from ARM: quotient", static_cast<uint32_t>(1000 / -7)});
    // The replacement BIOS gives the remainder the sign of the quotient (the retail BIOS that
    // of the dividend), so 1000 / -7 leaves -6.
    v.push_back({"swi Div from ARM: remainder", static_cast<uint32_t>(-(1000 % 7))});
    while (v.size() < 48) v.push_back({"untouched", 0});
    // The padding above puts this at slot 48 whatever the number of entries before it, up to 48.
    const uint32_t math = thumb_c_math(1000003u, 97u);
    // Both operands are widened first, so the product keeps its high word and the shift by 17
    // loses no bits.
    const uint64_t wide = uint64_t{math} * 0x9E3779B9u + (uint64_t{math ^ 0x9E3779B9u} << 17);
    v.push_back({"Thumb C division", math});
    v.push_back({"ARM C 64-bit lo", static_cast<uint32_t>(wide)});
    v.push_back({"ARM C 64-bit hi", static_cast<uint32_t>(wide >> 32)});
    return v;
}

TEST(InterpreterGuest, ThumbOperationsAndInterworking) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    run_and_compare("interp_thumb", thumb_program_expectations(), 0x7E57);
}

}  // namespace

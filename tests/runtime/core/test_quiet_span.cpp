// Forced interpretation runs straight code in a tight loop that handles plain data processing,
// failed conditions, branches, transfers and multiplies itself. Each case runs a stretch of code
// once batched and once one forced step at a time, which takes the general step for every
// instruction, from the same state; both must leave the same registers, time, instruction count
// and memory.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "gba/little_endian.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/interp/force_interp_run.h"
#include "runtime/core/interp/interp_bridge.h"
#include "support/machine/bridge_machine.h"
#include "support/machine/machine_outcome.h"

namespace {

using namespace kvtest;

constexpr uint32_t kArmCode = 0x03000000;
constexpr uint32_t kThumbCode = 0x03000100;
constexpr uint32_t kArmFormsCode = 0x03000200;
constexpr uint32_t kThumbFormsCode = 0x03000300;
constexpr uint32_t kRomCode = 0x08000400;
constexpr uint32_t kRomWaitsCode = 0x08000500;
constexpr uint32_t kBiosCode = 0x00000100;
constexpr uint32_t kAfterBiosCode = 0x03000380;
constexpr uint32_t kEwramData = 0x02000100;
constexpr uint32_t kIwramData = 0x03004000;
constexpr uint32_t kRomData = 0x08000100;
constexpr uint32_t kIoReg = 0x04000010;  // BG0HOFS: a device write that changes nothing read here

const uint32_t kArm[] = {
    0xE3A03003,  // mov r3, #3
    0xE2533001,  // subs r3, r3, #1
    0x1AFFFFFD,  // bne (back)
    0xE5904000,  // ldr r4, [r0]
    0xE5814004,  // str r4, [r1, #4]
    0xE5D05001,  // ldrb r5, [r0, #1]
    0xE1D060B2,  // ldrh r6, [r0, #2]
    0xE1D070F3,  // ldrsh r7, [r0, #3]
    0xE5926000,  // ldr r6, [r2]           (cartridge)
    0xE5907001,  // ldr r7, [r0, #1]       (rotated)
    0xE8B000F0,  // ldmia r0!, {r4-r7}
    0xE9210030,  // stmdb r1!, {r4, r5}
    0xE1019094,  // swp r9, r4, [r1]
    0xE0050594,  // mul r5, r4, r5
    0xE08BA594,  // umull r10, r11, r4, r5
    0xE58C4000,  // str r4, [r12]          (I/O)
    0xE3B03000,  // movs r3, #0
    0x0A000000,  // beq (over one)
    0xE3A0C001,  // mov r12, #1            (skipped)
    0x1A000000,  // bne                    (fails)
    0x15904000,  // ldrne r4, [r0]         (fails)
    0xEB000000,  // bl (over one)
    0xE3A0C002,  // mov r12, #2            (skipped)
    0xE28F8001,  // add r8, pc, #1
    0xE12FFF18,  // bx r8                  (to the Thumb code after it)
};

const uint16_t kThumb[] = {
    0x2304,          // mov r3, #4
    0x3B01,          // sub r3, #1
    0xD1FD,          // bne (back)
    0x6804,          // ldr r4, [r0]
    0x604C,          // str r4, [r1, #4]
    0x8845,          // ldrh r5, [r0, #2]
    0x704D,          // strb r5, [r1, #1]
    0xB430,          // push {r4, r5}
    0xBCC0,          // pop {r6, r7}
    0x4E01,          // ldr r6, [pc, #4]
    0xC830,          // ldmia r0!, {r4, r5}
    0xC130,          // stmia r1!, {r4, r5}
    0xF000, 0xF800,  // bl (next)
    0xE7FE,          // b (itself)
};

// Every address form of the single transfers, at aligned and misaligned addresses in work RAM,
// the code, palette and video memory, the cartridge and the I/O registers.
const uint32_t kArmForms[] = {
    0xE3A03008,  // mov r3, #8
    0xE5B04008,  // ldr r4, [r0, #8]!
    0xE4014004,  // str r4, [r1], #-4
    0xE4905004,  // ldr r5, [r0], #4
    0xE5615003,  // strb r5, [r1, #-3]!
    0xE15060D5,  // ldrsb r6, [r0, #-5]
    0xE17070B2,  // ldrh r7, [r0, #-2]!
    0xE1C170B6,  // strh r7, [r1, #6]      (odd)
    0xE05080F6,  // ldrsh r8, [r0], #-6
    0xE7904103,  // ldr r4, [r0, r3, lsl #2]
    0xE7014003,  // str r4, [r1, -r3]      (misaligned)
    0xE7F05003,  // ldrb r5, [r0, r3]!
    0xE6415083,  // strb r5, [r1], -r3, lsl #1
    0xE5906000,  // ldr r6, [r0]
    0xE5B00004,  // ldr r0, [r0, #4]!      (the loaded value wins over the write-back)
    0xE59F7004,  // ldr r7, [pc, #4]
    0xE3A09405,  // mov r9, #0x05000000
    0xE1C970B2,  // strh r7, [r9, #2]      (palette)
    0xE1D9A0B2,  // ldrh r10, [r9, #2]
    0xE3A09406,  // mov r9, #0x06000000
    0xE4896004,  // str r6, [r9], #4       (video memory)
    0xE519B004,  // ldr r11, [r9, #-4]
    0xE7924003,  // ldr r4, [r2, r3]       (cartridge)
    0xE1DC50B0,  // ldrh r5, [r12]         (I/O)
    0xE5516001,  // ldrb r6, [r1, #-1]
    0xE5814001,  // str r4, [r1, #1]
    0xE1C150B3,  // strh r5, [r1, #3]
    0xE1D180F0,  // ldrsh r8, [r1]         (odd)
    0xEAFFFFFE,  // b (itself)
};

const uint16_t kThumbForms[] = {
    0x2304,  // mov r3, #4
    0x58C4,  // ldr r4, [r0, r3]
    0x50CC,  // str r4, [r1, r3]
    0x5CC5,  // ldrb r5, [r0, r3]
    0x54CD,  // strb r5, [r1, r3]
    0x5AC6,  // ldrh r6, [r0, r3]
    0x52CE,  // strh r6, [r1, r3]
    0x56C7,  // ldrsb r7, [r0, r3]
    0x5EC7,  // ldrsh r7, [r0, r3]
    0x68C4,  // ldr r4, [r0, #12]
    0x71CC,  // strb r4, [r1, #7]
    0x7FC5,  // ldrb r5, [r0, #31]
    0x814D,  // strh r5, [r1, #10]
    0x8FC6,  // ldrh r6, [r0, #62]
    0x9602,  // str r6, [sp, #8]
    0x9F02,  // ldr r7, [sp, #8]
    0x4C02,  // ldr r4, [pc, #8]
    0x58D5,  // ldr r5, [r2, r3]       (cartridge)
    0x2305,  // mov r3, #5
    0x5AC6,  // ldrh r6, [r0, r3]      (odd)
    0x58C5,  // ldr r5, [r0, r3]       (rotated)
    0x5ECF,  // ldrsh r7, [r1, r3]     (odd)
    0x6840,  // ldr r0, [r0, #4]
    0xE7FE,  // b (itself)
};

// Branches from the cartridge, where a taken one pays the wait of a first access at its target.
const uint32_t kRomBranches[] = {
    0xE3A03002,  // mov r3, #2
    0xE2533001,  // subs r3, r3, #1
    0x1AFFFFFD,  // bne (back)
    0xEB000000,  // bl (over one)
    0xE3A0C002,  // mov r12, #2            (skipped)
    0x0A000000,  // beq (over one)
    0xE3A0C001,  // mov r12, #1            (skipped)
    0x1A000000,  // bne                    (fails)
    0xE28F8001,  // add r8, pc, #1
    0xE12FFF18,  // bx r8                  (to the Thumb code after it)
    0x3B012302,  // mov r3, #2 / sub r3, #1
    0xF000D1FD,  // bne (back) / bl ...
    0xE7FFF800,  // ... (next) / b (next)
    0x46C04778,  // bx pc (to the ARM code after it) / nop (skipped)
    0xEAFFFFFE,  // b (itself)
};

// A store to WAITCNT from the cartridge: its own fetch waits as before, the next ones do not.
const uint32_t kRomWaits[] = {
    0xE28CCF7D,  // add r12, r12, #0x1F4   (WAITCNT)
    0xE3A04C43,  // mov r4, #0x4300
    0xE3844017,  // orr r4, r4, #0x17
    0xE1CC40B0,  // strh r4, [r12]         (I/O)
    0xE59C5000,  // ldr r5, [r12]          (I/O)
    0xE5926000,  // ldr r6, [r2]           (cartridge)
    0xE1A00000,  // mov r0, r0
    0xEAFFFFFE,  // b (itself)
};

// BIOS code, which leaves the latch and the last word the BIOS gave behind each instruction; it
// ends in code that reads the BIOS from outside, which gives the latch.
const uint32_t kBios[] = {
    0xE3A03003,  // mov r3, #3
    0xE2533001,  // subs r3, r3, #1
    0x1AFFFFFD,  // bne (back)
    0xE5904000,  // ldr r4, [r0]
    0xE5814004,  // str r4, [r1, #4]
    0xE92D0030,  // push {r4, r5}
    0xE8BD00C0,  // pop {r6, r7}
    0xE28F8001,  // add r8, pc, #1
    0xE12FFF18,  // bx r8                  (to the Thumb code after it)
    0x3B012302,  // mov r3, #2 / sub r3, #1
    0x4801D1FD,  // bne (back) / ldr r0, [pc, #4]  (a BIOS word)
    0x46C04700,  // bx r0 (to the ARM code in IWRAM) / nop
    kAfterBiosCode,
};

const uint32_t kAfterBios[] = {
    0xE3A09C01,  // mov r9, #0x100
    0xE5995000,  // ldr r5, [r9]
    0xE5D96001,  // ldrb r6, [r9, #1]
    0xEAFFFFFE,  // b (itself)
};

struct Case {
    const char* name;
    uint32_t start;
    bool thumb;
    uint64_t steps;
    bool irq_pending = false;  // an enabled interrupt raised, which the CPSR masks throughout
    uint16_t waitcnt = 0;
    bool bios = false;  // a BIOS image holding kBios
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"arm_loop", kArmCode, false, 8},
    {"arm_transfers", kArmCode, false, 22},
    {"arm_to_thumb", kArmCode, false, 40},
    {"thumb_whole", kThumbCode, true, 40},
    {"arm_with_a_masked_interrupt", kArmCode, false, 40, true},
    {"thumb_with_a_masked_interrupt", kThumbCode, true, 40, true},
    {"arm_transfer_forms", kArmFormsCode, false, 32},
    {"thumb_transfer_forms", kThumbFormsCode, true, 28},
    {"rom_branches", kRomCode, false, 40},
    {"rom_branches_with_prefetch", kRomCode, false, 40, false, 0x4317},
    {"rom_wait_control", kRomWaitsCode, false, 20},
    {"bios_into_iwram", kBiosCode, false, 24, false, 0, true},
    {"bios_stopping_in_thumb", kBiosCode, false, 17, false, 0, true},
    {"bios_stopping_in_arm", kBiosCode, false, 4, false, 0, true},
};

std::vector<uint8_t> rom_image() {
    std::vector<uint8_t> rom(0x1000);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 7 + 3);
    for (size_t i = 0; i < std::size(kRomBranches); ++i)
        gba::le_store<4>(rom.data() + (kRomCode & 0xFFFF) + i * 4, kRomBranches[i]);
    for (size_t i = 0; i < std::size(kRomWaits); ++i)
        gba::le_store<4>(rom.data() + (kRomWaitsCode & 0xFFFF) + i * 4, kRomWaits[i]);
    return rom;
}

std::vector<uint8_t> bios_image() {
    std::vector<uint8_t> bios(gba::kBiosSize);
    for (size_t i = 0; i < std::size(kBios); ++i) gba::le_store<4>(bios.data() + kBiosCode + i * 4, kBios[i]);
    return bios;
}

struct Outcome {
    MachineOutcome machine;
    std::vector<uint8_t> ewram;
    std::vector<uint8_t> video;  // the start of palette and video memory
    uint32_t bios_latch;
    uint32_t last_bios_word;
    bool bios_readable;
    bool operator==(const Outcome& o) const {
        return machine == o.machine && ewram == o.ewram && video == o.video && bios_latch == o.bios_latch &&
               last_bios_word == o.last_bios_word && bios_readable == o.bios_readable;
    }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << o.machine << std::hex << " bios_latch=0x" << o.bios_latch << " last_bios_word=0x" << o.last_bios_word
              << std::dec << " bios_readable=" << o.bios_readable;
}

// The code and data in place and the registers pointing at them, then the case's steps run.
Outcome run(const Case& c, bool batched) {
    BridgeMachine machine;
    machine.load(rom_image(), c.bios ? bios_image() : std::vector<uint8_t>{});
    BridgeMachine::boot_cartridge();
    gba::GbaBus& bus = machine.bus();
    for (size_t i = 0; i < std::size(kArm); ++i) gba::le_store<4>(bus.iwram + i * 4, kArm[i]);
    for (size_t i = 0; i < std::size(kThumb); ++i)
        gba::le_store<2>(bus.iwram + (kThumbCode - kArmCode) + i * 2, kThumb[i]);
    for (size_t i = 0; i < std::size(kArmForms); ++i)
        gba::le_store<4>(bus.iwram + (kArmFormsCode - kArmCode) + i * 4, kArmForms[i]);
    for (size_t i = 0; i < std::size(kThumbForms); ++i)
        gba::le_store<2>(bus.iwram + (kThumbFormsCode - kArmCode) + i * 2, kThumbForms[i]);
    for (size_t i = 0; i < std::size(kAfterBios); ++i)
        gba::le_store<4>(bus.iwram + (kAfterBiosCode - kArmCode) + i * 4, kAfterBios[i]);
    for (uint32_t i = 0; i < 0x40; ++i) bus.ewram[(kEwramData & 0xFFFF) + i] = static_cast<uint8_t>(0xA0 + i * 5);
    for (uint32_t& r : g_cpu.r) r = 0;
    g_cpu.r[0] = kEwramData;
    g_cpu.r[1] = kIwramData;
    g_cpu.r[2] = kRomData;
    g_cpu.r[12] = kIoReg;
    g_cpu.r[13] = 0x03007E00;
    g_cpu.r[15] = c.start;
    g_cpu.cpsr = 0x9F | (c.thumb ? kelvarune::kCpsrT : 0);  // System mode, interrupts off
    if (c.waitcnt != 0) bus.write16(0x04000204, c.waitcnt);
    if (c.irq_pending) {
        bus.write16(0x04000200, 0x0001);  // IE: VBlank
        bus.write16(0x04000208, 0x0001);  // IME
        bus.io.request_irq(0x0001);
    }
    const uint64_t cycles = g_runtime_cycles;
    const uint64_t instructions = kelvarune::g_machine.bridge.interp_insns;
    if (batched) {
        EXPECT_EQ(kelvarune::force_interp_run(machine.ppu(), c.steps), c.steps);
    } else {
        for (uint64_t i = 0; i < c.steps; ++i) runtime_force_interp_step();
    }
    Outcome out{machine_outcome(machine, cycles, instructions), {}, {}, bus.bios_latch, bus.last_bios_word,
                bus.bios_readable};
    out.ewram.assign(bus.ewram, bus.ewram + 0x400);
    out.video.assign(bus.palette, bus.palette + 0x40);
    out.video.insert(out.video.end(), bus.vram, bus.vram + 0x40);
    return out;
}

class QuietSpan : public ::testing::TestWithParam<Case> {};

TEST_P(QuietSpan, EndsAsTheGeneralStepsEnd) {
    const Outcome batched = run(GetParam(), true);
    const Outcome stepped = run(GetParam(), false);
    EXPECT_EQ(stepped.machine.instructions, GetParam().steps);
    EXPECT_EQ(batched, stepped) << "\n  batched: " << batched << "\n  stepped: " << stepped;
}

INSTANTIATE_TEST_SUITE_P(Code, QuietSpan, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

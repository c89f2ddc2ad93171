/*
 * Fixes how the global guest record g_cpu changes when the CPU mode does: through CPSR writes,
 * exception returns, SPSR transfers and accesses to the user registers. The live registers of the
 * current mode sit in g_cpu.r while the sets of other modes wait in the bank arrays, and a switch
 * saves one set and loads another. Tests put g_cpu in a state by hand, call one runtime function
 * and read g_cpu and g_machine back, which is why the fixture resets that shared state before each
 * test. The last ones cover the refill cost of a return and what runtime_init and runtime_shutdown
 * reset.
 */
#include "runtime/core/cpu/arm_cpu_state.h"
#include "gba/io/gba_io_capture.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "support/machine/runtime_state.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

using kelvarune::g_machine;

using namespace kelvarune;

namespace {

constexpr uint32_t kModes[] = {kModeUser, kModeFiq, kModeIrq, kModeSupervisor, kModeAbort, kModeUndefined, kModeSystem};

class CpuModes : public ::testing::Test {
protected:
    void SetUp() override { kvtest::reset_runtime_state(); }
};

// Enter `mode` from any privileged mode; from User the only way out is an exception.
void enter(uint32_t mode) {
    // In User mode runtime_msr_cpsr ignores the mode field, so the mode bits are changed directly.
    // That is sound only because System shares all its registers with User and no bank has to
    // move.
    if ((g_cpu.cpsr & kCpsrModeMask) == kModeUser) g_cpu.cpsr = (g_cpu.cpsr & ~kCpsrModeMask) | kModeSystem;
    // Mask 1 selects the control byte alone: the flags stay, while I, F and T are cleared because
    // a bare mode value does not contain them.
    runtime_msr_cpsr(mode, 1);
}

// Which physical registers a mode sees as R8-R12 and as R13-R14, as the architecture banks them.
int group_r8_r12(uint32_t mode) { return mode == kModeFiq ? 1 : 0; }
// The result is a map key, not a bank index. System is folded into User because both see the same
// R13 and R14.
int group_r13_r14(uint32_t mode) { return mode == kModeSystem ? kModeUser : static_cast<int>(mode); }

}  // namespace

// Every ordered pair of modes, visited in one long walk: each mode must always see its own
// R8-R14 and the shared R0-R7, whatever path led there.
TEST_F(CpuModes, BankedRegistersSurviveEveryModePair) {
    // These maps are the model to compare with: what each physical set held when it was last
    // marked.
    std::map<int, std::array<uint32_t, 5>> r8_r12;  // by group
    std::map<int, std::array<uint32_t, 2>> r13_r14;
    uint32_t stamp = 0x1000;
    // Every register gets a stamp not used before, so a value from the wrong bank, or from an
    // earlier visit to the right one, cannot pass as correct.
    auto mark = [&](uint32_t mode) {
        std::array<uint32_t, 5> low{};
        for (int i = 0; i < 5; ++i) g_cpu.r[8 + i] = low[i] = ++stamp;
        r8_r12[group_r8_r12(mode)] = low;
        g_cpu.r[13] = ++stamp;
        g_cpu.r[14] = ++stamp;
        r13_r14[group_r13_r14(mode)] = {g_cpu.r[13], g_cpu.r[14]};
    };
    for (int i = 0; i < 8; ++i) g_cpu.r[i] = 0xC0DE0000u + i;
    g_cpu.r[15] = 0x08000100;
    g_cpu.cpsr = kModeSystem;
    // Every set needs a known content before the first comparison. The modes other than FIQ
    // overwrite each other's R8-R12 here, and the map follows, as they share one group.
    for (uint32_t mode : kModes) {
        enter(mode);
        mark(mode);
    }
    // 7 x 7 = 49 pairs, from equal to to included, where the second switch must move nothing.
    for (uint32_t from : kModes) {
        for (uint32_t to : kModes) {
            enter(from);
            enter(to);
            SCOPED_TRACE(::testing::Message() << std::hex << "0x" << from << " -> 0x" << to);
            ASSERT_EQ(g_cpu.cpsr & kCpsrModeMask, to);
            for (int i = 0; i < 5; ++i) ASSERT_EQ(g_cpu.r[8 + i], r8_r12[group_r8_r12(to)][i]);
            ASSERT_EQ(g_cpu.r[13], r13_r14[group_r13_r14(to)][0]);
            ASSERT_EQ(g_cpu.r[14], r13_r14[group_r13_r14(to)][1]);
            for (int i = 0; i < 8; ++i) ASSERT_EQ(g_cpu.r[i], 0xC0DE0000u + i);
            ASSERT_EQ(g_cpu.r[15], 0x08000100u);
            // New stamps after each visit mean that the next switch has to save the live
            // registers; keeping what was loaded would be noticed.
            mark(to);
        }
    }
}

TEST_F(CpuModes, SupervisorToIrqSavesBankThreeAndLoadsBankTwo) {
    g_cpu.cpsr = kModeSupervisor;
    g_cpu.r[13] = 0x03007FE0;
    g_cpu.r[14] = 0x080001F1;
    g_cpu.r13_bank[2] = 0x03007FA0;
    g_cpu.r14_bank[2] = 0x00000138;
    runtime_msr_cpsr(0x92, 1);
    EXPECT_EQ(g_cpu.cpsr, 0x92u);
    EXPECT_EQ(g_cpu.r13_bank[3], 0x03007FE0u);
    EXPECT_EQ(g_cpu.r14_bank[3], 0x080001F1u);
    EXPECT_EQ(g_cpu.r[13], 0x03007FA0u);
    EXPECT_EQ(g_cpu.r[14], 0x00000138u);
}

TEST_F(CpuModes, UserAndSystemShareEverything) {
    g_cpu.cpsr = kModeSystem;
    for (int i = 8; i < 15; ++i) g_cpu.r[i] = 0x100u + i;
    // The banks are compared with this copy afterwards. A switch that saved to bank 0 and loaded
    // it again would leave R13 looking right but change r13_bank[0].
    const ArmCpuState before = g_cpu;
    runtime_msr_cpsr(kModeUser, 1);
    EXPECT_EQ(g_cpu.cpsr, kModeUser);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g_cpu.r13_bank[i], before.r13_bank[i]);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g_cpu.user_r8_r12[i], before.user_r8_r12[i]);
    for (int i = 8; i < 15; ++i) EXPECT_EQ(g_cpu.r[i], 0x100u + i);
}

TEST_F(CpuModes, FiqSwapsRegistersEightToTwelve) {
    g_cpu.cpsr = kModeSupervisor;
    for (int i = 0; i < 5; ++i) {
        g_cpu.r[8 + i] = 0xAAA0u + i;
        g_cpu.fiq_r8_r12[i] = 0xF1F0u + i;
    }
    runtime_msr_cpsr(kModeFiq, 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g_cpu.user_r8_r12[i], 0xAAA0u + i);
        EXPECT_EQ(g_cpu.r[8 + i], 0xF1F0u + i);
        // Changed while FIQ is current, so leaving FIQ must save the live registers; the values
        // first put in fiq_r8_r12 are out of date.
        g_cpu.r[8 + i] = 0xF2F0u + i;
    }
    // FIQ to IRQ, not back to Supervisor: the non-FIQ R8-R12 belong to all the other modes, so IRQ
    // sees the values Supervisor left.
    runtime_msr_cpsr(kModeIrq, 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g_cpu.fiq_r8_r12[i], 0xF2F0u + i);
        EXPECT_EQ(g_cpu.r[8 + i], 0xAAA0u + i);
    }
}

TEST_F(CpuModes, MsrCpsrFieldMasks) {
    struct Case {
        // mask has one bit for each byte of the CPSR, from bit 0 for bits 0-7 to bit 3 for bits
        // 24-31. With value 0xA1B2C3F3 and mask 0x9 the bytes 0xA1 and 0xF3 are taken; bits 24-27
        // are not held, so the result is 0xA00000F3.
        uint32_t cpsr, value, mask, expected;
    };
    const Case cases[] = {
        // User mode: only the flags byte, and only when selected.
        {0x000000B0, 0xF00000DF, 0xF, 0xF00000B0},
        {0x000000B0, 0xF00000DF, 0x8, 0xF00000B0},
        {0x000000B0, 0xFFFFFFDF, 0x7, 0x000000B0},
        {0x00000010, 0x50000013, 0x1, 0x00000010},
        // Privileged: each selected byte lane is replaced, T and mode included; bits 8-27 are
        // not held, so the extension and status bytes read back as zero, as interpreted.
        {0x000000D3, 0xA1B2C3F3, 0x1, 0x000000F3},
        {0x000000D3, 0xA1B2C3F3, 0x2, 0x000000D3},
        {0x000000D3, 0xA1B2C3F3, 0x4, 0x000000D3},
        {0x000000D3, 0xA1B2C3F3, 0x8, 0xA00000D3},
        {0x000000D3, 0xA1B2C3F3, 0x9, 0xA00000F3},
        {0x000000DF, 0x0FFFFF00, 0xF, 0x00000000},
        {0x0000001F, 0x9000003F, 0xF, 0x9000003F},
        // User mode drops the value's bits 24-27 with the flags byte.
        {0x00000010, 0xFF000010, 0x8, 0xF0000010},
    };
    for (const Case& c : cases) {
        // Set directly, without a bank switch. Only the CPSR is compared here, so it does not
        // matter what R8-R14 hold between cases.
        g_cpu.cpsr = c.cpsr;
        runtime_msr_cpsr(c.value, c.mask);
        EXPECT_EQ(g_cpu.cpsr, c.expected) << std::hex << c.cpsr << " " << c.value << " " << c.mask;
    }
}

// 0x15 names no mode, yet the write is not refused: R13 is saved to the Supervisor bank as usual
// and bank 0, which User and System use, is loaded. SPSR reads fall back to slot 0 in the same
// way.
TEST_F(CpuModes, MsrToAnUnlistedModeIsStoredAndUsesBankZero) {
    g_cpu.cpsr = kModeSupervisor;
    g_cpu.r[13] = 0x03007FE0;
    g_cpu.r13_bank[0] = 0x03007F00;
    runtime_msr_cpsr(0x15, 1);
    EXPECT_EQ(g_cpu.cpsr, 0x15u);
    EXPECT_EQ(g_cpu.r[13], 0x03007F00u);
    EXPECT_EQ(g_cpu.r13_bank[3], 0x03007FE0u);
    EXPECT_EQ(runtime_mrs_spsr(), g_cpu.spsr[0]);
}

TEST_F(CpuModes, SpsrTransferPerMode) {
    struct Case {
        uint32_t mode;
        uint32_t bank;  // 0 = no SPSR of its own
    };
    const Case cases[] = {{kModeUser, 0}, {kModeFiq, 1},   {kModeIrq, 2},    {kModeSupervisor, 3},
                          {kModeAbort, 4}, {kModeUndefined, 5}, {kModeSystem, 0}};
    for (const Case& c : cases) {
        kvtest::reset_runtime_state();
        // A different value in each slot, 0x11111110 to 0x66666660, so that a read or write of the
        // wrong slot shows.
        for (uint32_t i = 0; i < 6; ++i) g_cpu.spsr[i] = 0x11111110u * (i + 1);
        g_cpu.cpsr = c.mode;
        EXPECT_EQ(runtime_mrs_cpsr(), c.mode);
        // User and System have no SPSR; a read there gives slot 0, while the write below must
        // change no slot.
        EXPECT_EQ(runtime_mrs_spsr(), g_cpu.spsr[c.bank]);
        runtime_msr_spsr(0xF000003F, 0x9);
        for (uint32_t i = 0; i < 6; ++i) {
            const uint32_t untouched = 0x11111110u * (i + 1);
            // Mask 0x9 replaces the top and bottom bytes and keeps the middle two: slot 1 goes
            // from 0x22222220 to 0xF022223F.
            const uint32_t written = (untouched & 0x00FFFF00u) | 0xF000003Fu;
            EXPECT_EQ(g_cpu.spsr[i], c.bank != 0 && i == c.bank ? written : untouched)
                << "mode 0x" << std::hex << c.mode << " slot " << i;
        }
    }
}

TEST_F(CpuModes, ExceptionReturnFromIrqRestoresSystemAndRecordsTheReturn) {
    g_cpu.cpsr = kModeSystem | 0x20000000u;
    g_cpu.r[13] = 0x03007F00;
    g_cpu.r[14] = 0x08000455;
    runtime_msr_cpsr(0x92, 1);  // as the IRQ entry leaves it
    // Set after the switch, since a CPSR write does not fill in an SPSR as a real interrupt would.
    // Z, C and T differ from the CPSR before, so the restored flags can only come from here.
    g_cpu.spsr[2] = kModeSystem | 0x60000020u;
    g_cpu.r[13] = 0x03007FA0;
    g_cpu.r[14] = 0x08000304;
    g_machine.irq.nest_depth = 2;
    runtime_exception_return(0x08000300);
    EXPECT_EQ(g_cpu.cpsr, kModeSystem | 0x60000020u);
    EXPECT_EQ(g_cpu.r[13], 0x03007F00u);
    EXPECT_EQ(g_cpu.r[14], 0x08000455u);
    EXPECT_EQ(g_cpu.r[15], 0x08000300u);
    EXPECT_EQ(g_cpu.r13_bank[2], 0x03007FA0u);
    // The return records the nest depth it was made at; 0 stands for no IRQ return.
    EXPECT_EQ(g_machine.irq.iret_depth, 2u);
}

TEST_F(CpuModes, ExceptionReturnFromSupervisorRecordsNoIrqReturn) {
    g_cpu.cpsr = kModeSupervisor;
    // The return leads into IRQ mode, but what decides whether it is recorded is the mode being
    // left. nest_depth is 1 so that a wrong record would not look like the expected 0.
    g_cpu.spsr[3] = kModeIrq;
    g_cpu.r13_bank[2] = 0x03007FA0;
    g_machine.irq.nest_depth = 1;
    runtime_exception_return(0x00000138);
    EXPECT_EQ(g_cpu.cpsr, kModeIrq);
    EXPECT_EQ(g_cpu.r[13], 0x03007FA0u);
    EXPECT_EQ(g_machine.irq.iret_depth, 0u);
}

TEST_F(CpuModes, ExceptionReturnInUserOrSystemOnlySetsPc) {
    for (uint32_t mode : {kModeUser, kModeSystem}) {
        kvtest::reset_runtime_state();
        g_cpu.cpsr = mode | 0x80000000u;
        // A valid mode in slot 0 makes a return that wrongly used it visible as a switch to IRQ.
        g_cpu.spsr[0] = kModeIrq;
        g_cpu.r[13] = 0x1234;
        runtime_exception_return(0x08000200);
        EXPECT_EQ(g_cpu.cpsr, mode | 0x80000000u);
        EXPECT_EQ(g_cpu.r[13], 0x1234u);
        EXPECT_EQ(g_cpu.r[15], 0x08000200u);
    }
}

TEST_F(CpuModes, ExceptionReturnWithinTheSameBankKeepsTheRegisters) {
    g_cpu.cpsr = kModeSupervisor;
    // Only T changes and the mode stays, so the live R13 and R14 are already the right ones. They
    // were never saved to bank 3, so a reload from it would lose them.
    g_cpu.spsr[3] = kModeSupervisor | kCpsrT;
    g_cpu.r[13] = 0x03007FE0;
    g_cpu.r[14] = 0x0000AAAA;
    g_cpu.r[8] = 0x88;
    runtime_exception_return(0x00000200);
    EXPECT_EQ(g_cpu.cpsr, kModeSupervisor | kCpsrT);
    EXPECT_EQ(g_cpu.r[13], 0x03007FE0u);
    EXPECT_EQ(g_cpu.r[14], 0x0000AAAAu);
    EXPECT_EQ(g_cpu.r[8], 0x88u);
}

TEST_F(CpuModes, ExceptionReturnFromFiqBringsBackUserRegisters) {
    g_cpu.cpsr = kModeSupervisor;
    for (int i = 0; i < 5; ++i) g_cpu.r[8 + i] = 0x800u + i;
    // This switch puts 0x800-0x804 away in user_r8_r12, from where the return to User has to fetch
    // them.
    runtime_msr_cpsr(kModeFiq, 1);
    for (int i = 0; i < 5; ++i) g_cpu.r[8 + i] = 0xF00u + i;
    g_cpu.spsr[1] = kModeUser;
    runtime_exception_return(0x08000000);
    EXPECT_EQ(g_cpu.cpsr, kModeUser);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g_cpu.r[8 + i], 0x800u + i);
        EXPECT_EQ(g_cpu.fiq_r8_r12[i], 0xF00u + i);
    }
}

// An SPSR keeps the bits 8-27 written to it; the CPSR that either return copies it into does not.
TEST_F(CpuModes, ReturnsFromAnSpsrDropItsReservedBits) {
    for (const bool with_pc : {true, false}) {
        kvtest::reset_runtime_state();
        g_cpu.cpsr = kModeIrq;
        g_cpu.spsr[2] = 0x6FFFFF1Fu;
        if (with_pc) {
            runtime_exception_return(0x08000200);
        } else {
            runtime_restore_cpsr_from_spsr();
        }
        EXPECT_EQ(g_cpu.cpsr, 0x6000001Fu) << "with pc " << with_pc;
        EXPECT_EQ(g_cpu.spsr[2], 0x6FFFFF1Fu) << "with pc " << with_pc;
    }
}

TEST_F(CpuModes, RestoreCpsrFromSpsrSwitchesWithoutRecordingAReturn) {
    g_cpu.cpsr = kModeIrq;
    g_cpu.spsr[2] = kModeUser | 0x40000000u;
    g_cpu.r13_bank[0] = 0x03007F00;
    g_cpu.r[15] = 0x1234;
    g_machine.irq.nest_depth = 1;
    runtime_restore_cpsr_from_spsr();
    EXPECT_EQ(g_cpu.cpsr, kModeUser | 0x40000000u);
    EXPECT_EQ(g_cpu.r[13], 0x03007F00u);
    EXPECT_EQ(g_cpu.r[15], 0x1234u);
    EXPECT_EQ(g_machine.irq.iret_depth, 0u);
    // The first call left the CPU in User mode, which has no SPSR, so the second must change
    // nothing.
    runtime_restore_cpsr_from_spsr();
    EXPECT_EQ(g_cpu.cpsr, kModeUser | 0x40000000u);
}

// The mode argument decides, not g_cpu.cpsr, which is the same for both calls.
TEST_F(CpuModes, InterpretedExceptionReturnRecordsOnlyIrq) {
    g_machine.irq.nest_depth = 3;
    runtime_note_interpreted_exception_return(kModeSupervisor);
    EXPECT_EQ(g_machine.irq.iret_depth, 0u);
    runtime_note_interpreted_exception_return(kModeIrq);
    EXPECT_EQ(g_machine.irq.iret_depth, 3u);
}

TEST_F(CpuModes, UserRegisterAccessFromEachMode) {
    struct Case {
        uint32_t mode;
        uint32_t reg;
        uint32_t* storage;  // where the user register lives while `mode` is current
    };
    // Only FIQ displaces the user R8-R12, so from IRQ or Supervisor they are still live in
    // g_cpu.r, while R13 and R14 wait in bank 0. R0-R7 and R15 have no banks and are live in every
    // mode.
    const Case cases[] = {
        {kModeSupervisor, 13, &g_cpu.r13_bank[0]}, {kModeSupervisor, 14, &g_cpu.r14_bank[0]},
        {kModeSupervisor, 8, &g_cpu.r[8]},         {kModeIrq, 12, &g_cpu.r[12]},
        {kModeFiq, 8, &g_cpu.user_r8_r12[0]},      {kModeFiq, 12, &g_cpu.user_r8_r12[4]},
        {kModeFiq, 13, &g_cpu.r13_bank[0]},        {kModeSystem, 13, &g_cpu.r[13]},
        {kModeUser, 14, &g_cpu.r[14]},             {kModeFiq, 7, &g_cpu.r[7]},
        {kModeIrq, 15, &g_cpu.r[15]},              {kModeUndefined, 0, &g_cpu.r[0]},
    };
    for (const Case& c : cases) {
        // storage was taken before this reset, so the reset has to refill g_cpu in place for the
        // pointers to stay good.
        kvtest::reset_runtime_state();
        g_cpu.cpsr = c.mode;
        *c.storage = 0x5EED0000u | c.reg;
        EXPECT_EQ(runtime_read_user_reg(c.reg), 0x5EED0000u | c.reg) << "mode 0x" << std::hex << c.mode << " r" << std::dec << c.reg;
        runtime_write_user_reg(c.reg, 0xBEEF0000u | c.reg);
        EXPECT_EQ(*c.storage, 0xBEEF0000u | c.reg) << "mode 0x" << std::hex << c.mode << " r" << std::dec << c.reg;
    }
}

TEST_F(CpuModes, ExceptionReturnRefillUsesTheReturnState) {
    struct Case {
        // expected is the wait for the two refill fetches, the first nonsequential and the second
        // sequential, in the width of the state returned to: 4 + 2 for Thumb in ROM, 7 + 5 for
        // ARM. The last two cases start in System mode, which has no SPSR, so spsr_irq is ignored
        // and the current T bit decides.
        uint32_t cpsr, spsr_irq, pc, expected;
    };
    // Power-on waits: EWRAM 2/2 (16-bit) and 5/5 (32-bit); ROM wait state 0 is 4/2 and 7/5.
    const Case cases[] = {
        {kModeIrq, kModeSystem | kCpsrT, 0x08000100, 4 + 2},
        {kModeIrq, kModeSystem, 0x08000100, 7 + 5},
        {kModeIrq, kModeSystem | kCpsrT, 0x02000000, 2 + 2},
        {kModeIrq, kModeSystem, 0x03000000, 0},
        {kModeIrq, kModeSystem | kCpsrT, 0x10000000, 0},
        {kModeSystem | kCpsrT, kModeSystem, 0x08000000, 4 + 2},
        {kModeSystem, kModeSystem | kCpsrT, 0x08000000, 7 + 5},
    };
    for (const Case& c : cases) {
        g_cpu.cpsr = c.cpsr;
        g_cpu.spsr[2] = c.spsr_irq;
        EXPECT_EQ(runtime_exception_return_refill(c.pc), c.expected) << std::hex << c.cpsr << " " << c.pc;
    }
}

TEST_F(CpuModes, InitAndShutdownResetTheCallReturnStack) {
    runtime_call_push_return(0x08000100);
    runtime_call_push_return(0x08000200);
    // Made nonzero so that runtime_init has something to clear besides the two pushed returns.
    g_machine.calls.hostless = 1;
    auto* bus = reinterpret_cast<gba::GbaBus*>(&g_cpu);  // only compared, never used
    runtime_init(bus);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(g_machine.calls.hostless, 0u);
    EXPECT_EQ(runtime_bus_handle(), bus);
    // runtime_init has emptied the stack, so it needs a new entry for the check after shutdown to
    // mean anything.
    runtime_call_push_return(0x08000300);
    runtime_shutdown();
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(runtime_bus_handle(), nullptr);
}

TEST_F(CpuModes, InitPlacesIoCapturesByTheGuestClockAndShutdownTakesItBack) {
    runtime_init(nullptr);
    // Both values are set after runtime_init, so the capture clock must read them when asked and
    // cannot pass with a copy taken at init.
    g_runtime_cycles = 5000;
    g_cpu.r[15] = 0x08000200;
    EXPECT_EQ(gba::io_capture_clock().cycles(), 5000u);
    EXPECT_EQ(gba::io_capture_clock().pc(), 0x08000200u);
    runtime_shutdown();
    EXPECT_EQ(gba::io_capture_clock().cycles(), 0u);
    EXPECT_EQ(gba::io_capture_clock().pc(), 0u);
}

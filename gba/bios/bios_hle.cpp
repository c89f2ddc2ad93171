#include "gba/bios/bios_hle.h"

#include "armv4t/interpreter.h"
#include "gba/bios/bios_hle_calls.h"

namespace gba {

namespace {

struct HleCall {
    uint8_t number;
    uint32_t (*run)(const BiosHleContext& m);
};

// Calls 0-5 (resets, halt, stop, interrupt waits), 26-30 (sound engine) and everything past 31
// stay with the BIOS code: they wait on the machine or drive state this layer does not keep.
constexpr HleCall kHleCalls[] = {
    {0x06, hle::div},
    {0x07, hle::div_arm},
    {0x08, hle::square_root},
    {0x09, hle::arctan},
    {0x0A, hle::arctan2},
    {0x0B, hle::cpu_set},
    {0x0C, hle::cpu_fast_set},
    {0x0D, hle::get_bios_checksum},
    {0x0E, hle::bg_affine_set},
    {0x0F, hle::obj_affine_set},
    {0x10, hle::bit_unpack},
    {0x11, hle::lz77_wram},
    {0x12, hle::lz77_vram},
    {0x13, hle::huffman},
    {0x14, hle::rl_wram},
    {0x15, hle::rl_vram},
    {0x16, hle::diff8_wram},
    {0x17, hle::diff8_vram},
    {0x18, hle::diff16},
    {0x19, hle::sound_bias},
    {0x1F, hle::midi_key_to_freq},
};

// Stacks and the interrupt handler pointer as the BIOS boot code leaves them.
constexpr uint32_t kUserStack = 0x03007F00;
constexpr uint32_t kIrqStack = 0x03007FA0;
constexpr uint32_t kSupervisorStack = 0x03007FE0;
constexpr uint32_t kIrqHandlerPointer = 0x03007FFC;

BiosHleMode g_mode = BiosHleMode::kLle;

}  // namespace

void bios_hle_set_mode(BiosHleMode mode) { g_mode = mode; }

BiosHleMode bios_hle_mode() { return g_mode; }

const char* bios_hle_mode_name(BiosHleMode mode) {
    switch (mode) {
    case BiosHleMode::kLle: return "LLE (recompiled BIOS)";
    case BiosHleMode::kHle: return "HLE (with LLE fallback)";
    }
    return "unknown";
}

bool bios_hle_swi(uint32_t number, const BiosHleContext& m) {
    for (const HleCall& call : kHleCalls) {
        if (call.number != number) continue;
        m.tick(call.run(m));
        return true;
    }
    return false;
}

void bios_hle_boot_skip(uint32_t entry, const BiosHleContext& m) {
    using namespace armv4t;
    ArmCpuState& cpu = m.cpu;
    for (int i = 0; i < 13; ++i) cpu.r[i] = 0;
    cpu.r[13] = kUserStack;
    cpu.r[14] = 0;
    cpu.r[15] = entry;
    cpu.cpsr = kModeSystem;
    cpu.r13_bank[bank_index(kModeSystem)] = kUserStack;
    cpu.r13_bank[bank_index(kModeIrq)] = kIrqStack;
    cpu.r13_bank[bank_index(kModeSupervisor)] = kSupervisorStack;
    cpu.r14_bank[bank_index(kModeIrq)] = 0;
    cpu.r14_bank[bank_index(kModeSupervisor)] = 0;
    m.memory.write32(kIrqHandlerPointer, 0);
}

}  // namespace gba

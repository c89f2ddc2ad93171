#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "armv4t/bus.h"
#include "armv4t/interpreter.h"

namespace kvtest {

// A GBA memory map as plain arrays, with just enough I/O for test programs: DISPCNT and the
// other registers read back what was written, KEYINPUT reads "no key pressed", and VCOUNT
// (with the VBlank flag of DISPSTAT) follows the cycles handed to advance(), so that VBlank
// waits terminate. No interrupts, DMA or timers.
class FlatBus : public armv4t::Bus {
public:
    static constexpr uint32_t kCyclesPerLine = 1232;
    static constexpr uint32_t kLinesPerFrame = 228;

    FlatBus(std::vector<uint8_t> rom, std::vector<uint8_t> bios);

    uint8_t read8(uint32_t addr) override;
    uint16_t read16(uint32_t addr) override;
    uint32_t read32(uint32_t addr) override;
    void write8(uint32_t addr, uint8_t value) override;
    void write16(uint32_t addr, uint16_t value) override;
    void write32(uint32_t addr, uint32_t value) override;

    void advance(uint32_t cycles);
    uint64_t frames() const { return cycles_ / (uint64_t{kCyclesPerLine} * kLinesPerFrame); }

private:
    uint8_t* map(uint32_t addr, uint32_t width);
    uint32_t read(uint32_t addr, uint32_t width);
    void write(uint32_t addr, uint32_t width, uint32_t value);
    void refresh_video_status();

    std::vector<uint8_t> rom_;
    std::vector<uint8_t> bios_;
    std::vector<uint8_t> ewram_ = std::vector<uint8_t>(0x40000);
    std::vector<uint8_t> iwram_ = std::vector<uint8_t>(0x8000);
    std::vector<uint8_t> io_ = std::vector<uint8_t>(0x400);
    std::vector<uint8_t> palette_ = std::vector<uint8_t>(0x400);
    std::vector<uint8_t> vram_ = std::vector<uint8_t>(0x18000);
    std::vector<uint8_t> oam_ = std::vector<uint8_t>(0x400);
    std::vector<uint8_t> sram_ = std::vector<uint8_t>(0x10000);
    uint64_t cycles_ = 0;
};

struct RunResult {
    enum class Stop { PcLoop, Budget, Unsupported, Breakpoint };
    Stop stop = Stop::Budget;
    uint64_t instructions = 0;
    uint64_t cycles = 0;
    uint32_t pc = 0;  // the looping, unsupported or breakpoint instruction, else the next one
};

inline constexpr uint32_t kNoBreakpoint = 0xFFFFFFFF;

// The state a skipped BIOS intro leaves: System mode at 0x08000000 with the BIOS stacks.
armv4t::CPUState cartridge_entry_state();

// Runs guest code instruction by instruction on any bus: fetch, decode, step, and entry of
// the SWI and undefined-instruction vectors, so that BIOS calls run as the BIOS's own code.
// The tick receives each instruction's cycles (a flat bus advances VCOUNT with it).
class InterpHarness {
public:
    using Tick = std::function<void(uint32_t cycles)>;

    explicit InterpHarness(armv4t::Bus& bus, Tick tick = {});

    // Starts from cartridge_entry_state().
    void boot_cartridge() { cpu_ = cartridge_entry_state(); }
    // Stops at a branch to itself, before the instruction at `breakpoint`, or after
    // max_instructions.
    RunResult run(uint64_t max_instructions, uint32_t breakpoint = kNoBreakpoint);

    // Asked with the immediate of every SWI, R15 already at the next instruction; true means the
    // call was answered here and the SWI vector is not entered.
    using SwiHook = std::function<bool(uint32_t imm)>;
    void set_swi_hook(SwiHook hook) { swi_hook_ = std::move(hook); }

    armv4t::CPUState& cpu() { return cpu_; }
    // The last instructions executed, oldest first, one disassembled line each.
    std::string recent_trace() const;

private:
    struct Executed {
        uint32_t addr;
        uint32_t raw;
        bool thumb;
    };

    armv4t::Instr fetch_decode(uint32_t pc);
    void enter_undefined(uint32_t return_addr);
    bool swi_answered(uint32_t imm, uint32_t next);

    armv4t::Bus& bus_;
    Tick tick_;
    SwiHook swi_hook_;
    armv4t::CPUState cpu_;
    std::array<Executed, 32> recent_{};
    uint64_t executed_ = 0;
};

std::string replacement_bios_path();

// A flat bus with the replacement BIOS and a harness that ticks its VCOUNT, booted into the
// cartridge.
struct FlatMachine {
    explicit FlatMachine(std::vector<uint8_t> rom);
    FlatMachine(const FlatMachine&) = delete;
    FlatMachine& operator=(const FlatMachine&) = delete;

    FlatBus bus;
    InterpHarness harness;
};

}  // namespace kvtest

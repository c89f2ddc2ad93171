#pragma once
// A small machine for the savestate tests: a bus and PPU with recognisable contents, the guest
// CPU and call-return stack set, and the three session counters.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "debug/savestate/savestate.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"

namespace savestate_test {

constexpr char kRomSha1[] = "0123456789abcdef0123456789abcdef01234567";

struct Machine {
    Machine();

    kelvarune::debug::SnapshotContext context(kelvarune::debug::ModStateRegistry* mods = nullptr);
    // The state as the container writes it: equal bytes mean an equal machine.
    std::vector<uint8_t> bytes();
    // Changes memory, registers, the stack, devices and counters.
    void scramble(uint32_t seed);

    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    uint64_t steps = 0, cycles = 0, sync_frames = 0;
};

}  // namespace savestate_test

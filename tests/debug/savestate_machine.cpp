/*
 * Builds a bus, a PPU and guest CPU state with repeatable contents and turns them into savestate
 * bytes. The constructor pins the clock and scrambles with seed 1, and context() lends out
 * pointers into the machine, so it must outlive the context. The guest CPU and the call-return
 * stack are process globals: scrambling one machine also replaces what another had there.
 */
#include "savestate_machine.h"

#include <gtest/gtest.h>

#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/runtime_arm.h"

namespace savestate_test {

Machine::Machine() {
    bus->save.configure_sram(32768);
    // The clock reads the host's time unless pinned, and the state carries what it reads.
    bus->rtc.pinned = true;
    bus->rtc.pinned_seconds = 1000;
    scramble(1);
}

kelvarune::debug::SnapshotContext Machine::context(kelvarune::debug::ModStateRegistry* mods) {
    kelvarune::debug::SnapshotContext ctx;
    ctx.bus = bus.get();
    ctx.ppu = ppu.get();
    ctx.rom_sha1 = kRomSha1;
    ctx.steps = &steps;
    ctx.cycles = &cycles;
    ctx.sync_frames = &sync_frames;
    ctx.mods = mods;
    return ctx;
}

std::vector<uint8_t> Machine::bytes() {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(kelvarune::debug::save_state_bytes(&out, context(), &error)) << error;
    return out;
}

void Machine::scramble(uint32_t seed) {
    uint32_t x = seed * 2654435761u + 1;
    auto next = [&x] { return x = x * 1103515245u + 12345u; };
    for (uint8_t& b : bus->ewram) b = static_cast<uint8_t>(next() >> 24);
    for (size_t i = 0; i < sizeof bus->iwram; i += 7) bus->iwram[i] = static_cast<uint8_t>(next() >> 24);
    bus->vram[seed % sizeof bus->vram] = static_cast<uint8_t>(seed);
    bus->io.regs[0x10] = static_cast<uint8_t>(seed);
    bus->save.sram_write(seed % 32768, static_cast<uint8_t>(next()));
    for (uint32_t i = 0; i < 16; ++i) g_cpu.r[i] = next();
    g_cpu.cpsr = 0x1F;  // System mode
    const uint32_t stack[] = {next(), next(), next()};
    // The depth runs from 1 to 3 entries: seed 1 restores 1 + 1 = 2 of them, seed 2 restores 3,
    // seed 3 just 1.
    runtime_call_stack_restore(stack, 1 + seed % 3);
    steps = next();
    cycles = next();
    sync_frames = seed;
}

}  // namespace savestate_test

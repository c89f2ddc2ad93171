// The audio_tone guest program run headless through the execution core: interpreted through
// the bus bridge, whose device ticks drive the sound chip, timer 0 and the FIFO's DMA. The host
// side drains the samples once per frame as the session's audio pump does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../guest/audio_tone/audio_tone.h"
#include "gba/audio/gba_m4a.h"
#include "base/sha1.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "support/machine/bridge_machine.h"
#include "support/files/paths.h"

namespace {

constexpr int kFrames = 40;
constexpr size_t kPumpSamples = 2048;
constexpr uint64_t kSliceInstructions = 2000;

struct Stream {
    std::vector<int16_t> samples;
    std::string guest_state;  // digest of the CPU registers, work RAM, I/O registers and video memory
    uint64_t shadow_hooks = 0;
    bool engine_seen = false;
    uint32_t ready = 0;
    uint64_t refills = 0;
};

uint32_t ewram_word(gba::GbaBus& bus, uint32_t offset) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{bus.ewram[offset + i]} << (8 * i);
    return v;
}

void pump(gba::GbaAudio& audio, std::vector<int16_t>& out) {
    int16_t buffer[kPumpSamples];
    const size_t n = audio.drain_samples(buffer, kPumpSamples);
    out.insert(out.end(), buffer, buffer + n);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A SoundInfo record in EWRAM with one voice playing a wave from ROM, for the shadow to read.
void plant_engine(gba::GbaBus& bus, uint32_t wave) {
    put32(bus.iwram + 0x7FF0, 0x02030000);
    uint8_t* info = bus.ewram + 0x30000;
    put32(info, 0x68736D54);
    info[6] = 1;
    info[7] = 0x0F;
    put32(info + 16, 224);
    put32(info + 20, 13379);
    uint8_t* ch = info + 80;
    ch[0] = 0x80;
    ch[2] = ch[3] = 200;
    ch[4] = 255;
    put32(ch + 32, 0x10000);
    put32(ch + 36, wave);
}

std::string guest_state(gba::GbaBus& bus) {
    std::vector<uint8_t> all(bus.ewram, bus.ewram + sizeof bus.ewram);
    all.insert(all.end(), bus.iwram, bus.iwram + sizeof bus.iwram);
    all.insert(all.end(), bus.io.regs, bus.io.regs + sizeof bus.io.regs);
    all.insert(all.end(), bus.vram, bus.vram + sizeof bus.vram);
    const auto* cpu = reinterpret_cast<const uint8_t*>(g_cpu.r);
    all.insert(all.end(), cpu, cpu + sizeof g_cpu.r);
    return gba::sha1(all.data(), all.size()).hex();
}

// With `engine`, a SoundInfo record is planted before the run, and with `shadow` the shadow is
// armed on it.
Stream play(const std::vector<uint8_t>& rom, bool engine = false, bool shadow = false) {
    kvtest::BridgeMachine m;
    m.load(rom);
    gba::GbaBus& bus = m.bus();
    if (engine) plant_engine(bus, 0x08000000);
    if (shadow) {
        bus.audio.configure_shadow(gba::mp2k_detect(bus.rom, bus.rom_size), bus.rom, bus.rom_size, bus.ewram,
                                   sizeof bus.ewram, bus.iwram, sizeof bus.iwram, true);
    }
    kvtest::BridgeGuest guest(m);
    Stream s;
    uint64_t frame = m.ppu().frame_counter();
    bool parked = false;
    while (m.ppu().frame_counter() < static_cast<uint64_t>(kFrames)) {
        // Once the program waits in its final loop, time passes as it would around that loop.
        if (!parked) parked = guest.run(kSliceInstructions).stop == kvtest::RunResult::Stop::PcLoop;
        if (parked) runtime_tick(1000);
        if (m.ppu().frame_counter() != frame) {
            frame = m.ppu().frame_counter();
            pump(m.bus().audio, s.samples);
        }
    }
    s.ready = ewram_word(m.bus(), 0x3FF00 + 4 * AUDIO_TONE_R_READY);
    s.refills = m.bus().io.dma_runs[1];
    s.guest_state = guest_state(m.bus());
    s.shadow_hooks = m.bus().audio.shadow().hooks_run;
    s.engine_seen = m.bus().audio.shadow().engine_seen != 0;
    return s;
}

TEST(AudioGuest, ToneAndFifoStreamHaveAGoldenHash) {
    const std::vector<uint8_t> rom = kvtest::read_bytes(kvtest::guest("audio_tone"));
    ASSERT_FALSE(rom.empty());
    const Stream first = play(rom);
    ASSERT_EQ(first.ready, AUDIO_TONE_READY);
    // Four words of four samples per refill at 16,384 samples per second: about 17 refills a
    // frame once the program has filled its stream (which takes it nine frames).
    EXPECT_GT(first.refills, 17u * (kFrames - 12));
    // About 549 samples per frame at 32,768 per second.
    ASSERT_GT(first.samples.size(), 548u * (kFrames - 2));
    size_t stream_samples = 0;
    for (int16_t v : first.samples) stream_samples += v != 0;
    EXPECT_GT(stream_samples, first.samples.size() / 2) << "the tone and the stream are heard";
    const std::string hash = gba::sha1(first.samples.data(), first.samples.size() * 2).hex();
    EXPECT_EQ(hash, "ddbdb400ff0833f41f24f550036b64d451c3f662");
    const Stream second = play(rom);
    EXPECT_EQ(second.samples, first.samples) << "a second run plays the same stream";
}

// The shadow reads guest memory and may replace what is heard; the guest never sees it.
TEST(AudioGuest, TheShadowLeavesTheGuestAlone) {
    std::vector<uint8_t> rom = kvtest::read_bytes(kvtest::guest("audio_tone"));
    ASSERT_FALSE(rom.empty());
    rom.resize((rom.size() + 3) & ~size_t{3});
    const uint32_t record[5] = {0x03007FF0, 0x68736D53, 0x03000001, 0x04000006, 0x350};
    for (uint32_t w : record) {
        rom.resize(rom.size() + 4);
        put32(&rom[rom.size() - 4], w);
    }
    ASSERT_EQ(gba::mp2k_detect(rom.data(), rom.size()).size(), 1u);
    const Stream off = play(rom, true, false);
    const Stream on = play(rom, true, true);
    EXPECT_EQ(off.shadow_hooks, 0u);
    EXPECT_GT(on.shadow_hooks, 30u) << "about 60 frame hooks a second";
    EXPECT_TRUE(on.engine_seen);
    EXPECT_EQ(on.guest_state, off.guest_state);

}

}  // namespace

// The audio_tone guest program run headless through the execution core: interpreted through
// the bus bridge, whose device ticks drive the sound chip, timer 0 and the FIFO's DMA. The host
// side drains the samples once per frame as the session's audio pump does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../guest/audio_tone/audio_tone.h"
#include "gba/sha1.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "support/bridge_machine.h"
#include "support/paths.h"

namespace {

constexpr int kFrames = 40;
constexpr size_t kPumpSamples = 2048;
constexpr uint64_t kSliceInstructions = 2000;

struct Stream {
    std::vector<int16_t> samples;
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

Stream play(const std::vector<uint8_t>& rom) {
    kvtest::BridgeMachine m;
    m.load(rom);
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

}  // namespace

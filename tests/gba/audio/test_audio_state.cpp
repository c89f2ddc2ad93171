// The AUD0 payload: what it stores, how a load resumes the stream, and the payloads it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "audio_test_support.h"
#include "base/snapshot.h"

namespace {

using audiotest::Chip;
using audiotest::Write;
using kelvarune::debug::SnapshotReader;
using kelvarune::debug::SnapshotWriter;

// Checks the audio chip's saved state through its bytes. The tests drive a chip with register
// writes, turn it into bytes with payload() and hand them to another chip with load(); the result
// is judged by serializing again, by comparing output samples or by reading the chip's fields. The
// offsets below find single fields so that the refusal test can spoil one at a time. They follow
// the order of serialization and must move with it.
constexpr size_t kPayloadSize = 33042;
// Sections of 36, 28 and 8 bytes, two FIFOs of 60 bytes each and 10 more bytes come first, which
// puts this field at byte 202.
constexpr size_t kCyclesPerSampleAt = 36 + 28 + 8 + 120 + 8 + 2;
// Two 32-bit words lie between: the cycles per sample and the accumulator.
constexpr size_t kRingLengthAt = kCyclesPerSampleAt + 8;
constexpr size_t kRingAt = kRingLengthAt + 4;
// The ring holds 16384 samples of two bytes, so this is 214 + 32768 = 32982, which leaves 60 bytes
// to the end of the payload.
constexpr size_t kWritePosAt = kRingAt + 2 * 16384;

std::vector<uint8_t> payload(const gba::GbaAudio& a) {
    SnapshotWriter w;
    a.serialize(w);
    return w.data;
}

bool load(gba::GbaAudio& a, const std::vector<uint8_t>& bytes) {
    SnapshotReader r(bytes.data(), bytes.size());
    return a.deserialize(r);
}

// Square channels, FIFOs and the wave channel all sounding, stopped in the middle of an event
// with samples left unread.
void play_everything(Chip& c) {
    c.write_all(audiotest::kLoudPsg);
    c.write_all({{0x60, 0x17, 1}, {0x62, 0xF3A0, 2}, {0x64, 0x8500, 2}, {0x68, 0xB1C0, 2}, {0x6C, 0xC650, 2},
                 {0x70, 0x80, 1}, {0x72, 0x2000, 2}, {0x74, 0x8700, 2}, {0x82, 0x9A0E, 2},
                 {0xA0, 0x10F020E0, 4}, {0xA0, 0x7F80407F, 4}, {0xA4, 0x01020304, 4}});
    c.run(1024 * 37);
    c.chip->timer_overflow(0);
    c.chip->timer_overflow(1);
    // At 512 cycles a sample this is one whole sample and 188 cycles over, so the accumulator is
    // not zero when the state is saved.
    c.chip->tick(700);
    c.write({0x80, 0xFF57, 2});  // catches up one sample of the event
}

TEST(AudioState, PayloadHasItsSizeAndRoundTrips) {
    Chip c;
    play_everything(c);
    const std::vector<uint8_t> saved = payload(*c.chip);
    ASSERT_EQ(saved.size(), kPayloadSize);
    EXPECT_EQ(saved[10], 0) << "reserved bytes are zero";

    Chip copy;
    ASSERT_TRUE(load(*copy.chip, saved));
    // Holds although the load left channel 3 silent in the copy: the payload does not record that
    // the channel was playing.
    EXPECT_EQ(payload(*copy.chip), saved);

    // Both continue with the same stream from the same ring positions, except that channel 3
    // was silenced by the load.
    c.write({0x70, 0x00, 1});
    // The run inside play_everything already filled this buffer, while the copy has produced
    // nothing yet.
    c.out.clear();
    for (Chip* k : {&c, &copy}) k->run(1024 * 300);
    EXPECT_EQ(copy.out, c.out);
    EXPECT_EQ(payload(*copy.chip), payload(*c.chip));
}

TEST(AudioState, ALoadHandsBackTheUnreadSamplesUntagged) {
    Chip c;
    play_everything(c);
    c.chip->tick(1024 * 10);
    Chip reference;
    // Saved before c is drained, because draining takes the samples out of the ring.
    ASSERT_TRUE(load(*reference.chip, payload(*c.chip)));
    std::vector<int16_t> expected(64);
    expected.resize(c.chip->drain_samples(expected.data(), expected.size()));
    ASSERT_GT(expected.size(), 10u);

    Chip plain;
    // Loaded from a chip that was itself restored, so a second save must still carry the unread
    // samples.
    ASSERT_TRUE(load(*plain.chip, payload(*reference.chip)));
    std::vector<int16_t> got(64);
    got.resize(plain.chip->drain_samples(got.data(), got.size()));
    EXPECT_EQ(got, expected);

    Chip blocks;
    ASSERT_TRUE(load(*blocks.chip, payload(*reference.chip)));
    int16_t buffer[64];
    uint32_t rate = 0;
    EXPECT_EQ(blocks.chip->drain_sample_block(buffer, 64, &rate), 0u) << "restored samples carry no tag";
    // Two samples of 512 cycles each. Only these new ones carry a rate, so the block counts two
    // and leaves the restored ones out.
    blocks.chip->tick(1024);
    EXPECT_EQ(blocks.chip->drain_sample_block(buffer, 64, &rate), 2u);
    EXPECT_EQ(rate, 32768u);
}

TEST(AudioState, ALoadSilencesTheWaveChannel) {
    // Nothing is written to this chip, so its payload brings initial values, with the master
    // switch off.
    Chip saved;
    Chip c;
    c.write_all(audiotest::kLoudPsg);
    // The last write, 0x44 to the upper byte of the side enables, sets bits 2 and 6: channel 3 on
    // both sides, checked below as enables[4] and enables[5].
    c.write_all({{0x90, 0xFFFFFFFF, 4}, {0x70, 0x80, 1}, {0x74, 0x8700, 2}, {0x81, 0x44, 1}});
    c.chip->ch4.playing = 1;
    ASSERT_EQ(c.chip->ch3.playing, 1);
    ASSERT_TRUE(load(*c.chip, payload(*saved.chip)));
    EXPECT_EQ(c.chip->ch3.playing, 0);
    EXPECT_EQ(c.chip->ch3.length, 256);
    EXPECT_EQ(c.chip->ch3.ram[16], 0) << "wave RAM back to zero";
    EXPECT_EQ(c.chip->ch4.playing, 0);
    EXPECT_EQ(c.chip->ch4.lfsr, 0x7FFF);
    EXPECT_EQ(c.chip->master.enables[4], 1) << "channel 3 keeps its side enables";
    EXPECT_EQ(c.chip->master.enables[5], 1);
    EXPECT_EQ(c.chip->master.enabled, 0) << "the stored master state applies";
}

// Payloads a chip could not run from, each refused with the chip left as it was.
TEST(AudioState, ImpossiblePayloadsAreRefused) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // Copies bytes because fields such as the one at 210 are not word aligned.
    const auto put32 = [](std::vector<uint8_t>& p, size_t at, uint32_t v) { std::memcpy(&p[at], &v, 4); };
    const Case cases[] = {
        {"ring length 16383", [&](auto& p) { put32(p, kRingLengthAt, 16383); }},
        {"ring length 0", [&](auto& p) { put32(p, kRingLengthAt, 0); }},
        {"cycles per sample 0", [&](auto& p) { put32(p, kCyclesPerSampleAt, 0); }},
        {"cycles per sample 300", [&](auto& p) { put32(p, kCyclesPerSampleAt, 300); }},
        {"accumulator past the event", [&](auto& p) { put32(p, kCyclesPerSampleAt + 4, 5000); }},
        {"write position outside the ring", [&](auto& p) { put32(p, kWritePosAt, 16384); }},
        {"duty row 4", [](auto& p) { p[1] = 4; }},
        {"frequency 0x800", [](auto& p) { p[9] = 0x08; }},
        {"sweep shift 9", [](auto& p) { p[28] = 9; }},
        {"FIFO count 9", [](auto& p) { p[36 + 28 + 8 + 34] = 9; }},
        {"FIFO read index 8", [](auto& p) { p[36 + 28 + 8 + 60 + 33] = 8; }},
        {"PSG volume code 4", [](auto& p) { p[36 + 28 + 7] = 4; }},
        {"cut inside the ring", [](auto& p) { p.resize(kRingAt + 100); }},
        {"cut before the produced count", [](auto& p) { p.resize(p.size() - 2); }},
        {"empty", [](auto& p) { p.clear(); }},
    };
    Chip source;
    play_everything(source);
    const std::vector<uint8_t> good = payload(*source.chip);
    for (const Case& k : cases) {
        Chip c;
        play_everything(c);
        // Makes this chip differ from the source of the payload. Without it, a load that stored
        // some fields before refusing could go unnoticed.
        c.write({0xA4, 0x55, 4});
        const std::vector<uint8_t> before = payload(*c.chip);
        std::vector<uint8_t> bad = good;
        k.spoil(bad);
        EXPECT_FALSE(load(*c.chip, bad)) << k.name;
        EXPECT_EQ(payload(*c.chip), before) << k.name;
    }
}

}  // namespace

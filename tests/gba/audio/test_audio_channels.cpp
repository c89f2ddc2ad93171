// The four tone channels: pitch by counted zero crossings, where envelopes, lengths and the
// sweep end, triggers, wave banks and the PSG mix, and golden hashes of scripted sequences.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio_test_support.h"

namespace {

using audiotest::Chip;
using audiotest::kCyclesPerSecond;
using audiotest::kLoudPsg;
using audiotest::with_bias;
using audiotest::Write;

// Sets up a sound chip by register writes, runs it for a computed number of cycles and checks the
// drained samples or the channel state. Each test builds its own chips, so no state carries over.
// Lists of writes are joined with concat, kLoudPsg going first so that the master is on before a
// channel is set up. Sample positions are worked out from the output rate, and the timed scripts
// at the end compare a hash of the whole stream.
struct Rate {
    uint16_t bias;
    uint32_t samples_per_second;
};
constexpr Rate kRates[] = {{0x0200, 32768}, {0x4200, 65536}, {0x8200, 131072}};

// Takes the first list by value, so shared constants such as kLoudPsg stay unchanged. Order is
// kept: the writes of b reach the chip after those of a.
std::vector<Write> concat(std::vector<Write> a, const std::vector<Write>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Wave RAM bank 0 filled with 16 samples at 15 and 16 at 0, then bank 0 played at full volume.
const std::vector<Write> kWaveHalfHigh = {
    {0x70, 0x40, 1},  // bank 1 selected: the CPU writes bank 0
    {0x90, 0xFFFFFFFF, 4}, {0x94, 0xFFFFFFFF, 4}, {0x98, 0, 4}, {0x9C, 0, 4},
    {0x70, 0x80, 1},     // DAC on, bank 0
    {0x72, 0x2000, 2},   // full volume
    {0x74, 0x8600, 2},   // X = 1536, trigger
};

// The expected count is two crossings per period of the tone. The tolerance is a fraction of that
// count, and the test allows two more crossings for the ends of the run.
struct Tone {
    const char* name;
    std::vector<Write> writes;
    double crossings_per_second;
    double tolerance;
};

// The low 11 bits of the frequency register are X, and the period is 2048 - X. For 0x876C, X is
// 1900, so 131072 / 148 is about 886 Hz, or 1,771 crossings. This table copies kWaveHalfHigh
// during start-up, so it has to stay below it.
const Tone kTones[] = {
    {"square1_x1900", {{0x60, 0, 2}, {0x62, 0xF080, 2}, {0x64, 0x876C, 2}}, 2 * 131072.0 / 148, 0.005},
    {"square2_x1750", {{0x68, 0xF080, 2}, {0x6C, 0x86D6, 2}}, 2 * 131072.0 / 298, 0.005},
    {"wave_x1536", kWaveHalfHigh, 2 * 65536.0 / 512, 0.005},
    // The noise clock runs at 8,192 Hz; its output bit changes on about half the clocks.
    {"noise_r0_s6", {{0x78, 0xF000, 2}, {0x7C, 0x8060, 2}}, 4096, 0.03},
};

TEST(AudioChannels, TonesHaveTheirPitchAtEveryRate) {
    for (const Tone& t : kTones) {
        for (const Rate& r : kRates) {
            Chip c;
            c.write_all(with_bias(concat(kLoudPsg, t.writes), r.bias));
            // Exactly one second, so the sample count equals the rate and the crossings need no
            // scaling.
            c.run(kCyclesPerSecond);
            ASSERT_EQ(c.out.size(), r.samples_per_second) << t.name;
            const double n = audiotest::zero_crossings(c.out, 0, c.out.size());
            EXPECT_NEAR(n, t.crossings_per_second, t.crossings_per_second * t.tolerance + 2)
                << t.name << " at " << r.samples_per_second;
        }
    }
}

// Magnitude of sample i: 600 per volume step at full PSG scale.
int level(const Chip& c, size_t i) { return std::abs(c.out.at(i)) / 600; }

// A step takes effect on the last sample of its period, hence the pairs of indexes ending in - 2
// and - 1. At 32,768 samples per second an envelope step is 512 samples: sample 510 is still at 15
// and sample 511 is at 14.
TEST(AudioChannels, EnvelopeLengthAndSweepEndOnTheirSample) {
    for (const Rate& r : kRates) {
        const uint32_t per_env = r.samples_per_second >> 6;  // 64 Hz
        const uint32_t per_len = r.samples_per_second >> 8;  // 256 Hz
        const uint32_t per_sweep = r.samples_per_second >> 7;  // 128 Hz
        const std::string rate = std::to_string(r.samples_per_second);

        Chip env;  // initial 15, falling one step per 1/64 s
        env.write_all(with_bias(concat(kLoudPsg, {{0x68, 0xF180, 2}, {0x6C, 0x8700, 2}}), r.bias));
        env.run(kCyclesPerSecond / 2);
        EXPECT_EQ(level(env, per_env - 2), 15) << rate;
        EXPECT_EQ(level(env, per_env - 1), 14) << rate;
        EXPECT_EQ(level(env, 15 * per_env - 2), 1) << rate;
        EXPECT_EQ(level(env, 15 * per_env - 1), 0) << rate;

        Chip len;  // four length steps, then silence
        // The low six bits of 0xF0BC are 60, which leaves 64 - 60 = 4 length steps. Bit 14 of
        // 0xC700 makes the length count; without it the tone would go on.
        len.write_all(with_bias(concat(kLoudPsg, {{0x68, 0xF0BC, 2}, {0x6C, 0xC700, 2}}), r.bias));
        len.run(kCyclesPerSecond / 8);
        EXPECT_EQ(level(len, 4 * per_len - 2), 15) << rate;
        EXPECT_EQ(level(len, 4 * per_len - 1), 0) << rate;
        EXPECT_EQ(len.chip->ch2.playing, 0) << rate;

        Chip sweep;  // 1024 -> 1536 at the first step; the second would pass 2047 and stops it
        sweep.write_all(with_bias(concat(kLoudPsg, {{0x60, 0x11, 2}, {0x62, 0xF080, 2}, {0x64, 0x8400, 2}}), r.bias));
        // One sweep period exactly: at 32,768 samples per second, 256 samples of 512 cycles.
        // Stopping here lets the test read the frequency between the two steps, since 1536 + 768 =
        // 2304 ends the channel at the next one.
        sweep.run(static_cast<uint64_t>(per_sweep) * (kCyclesPerSecond / r.samples_per_second));
        EXPECT_EQ(sweep.chip->ch1.square.frequency, 1536) << rate;
        sweep.run(kCyclesPerSecond / 16);
        EXPECT_EQ(level(sweep, 2 * per_sweep - 2), 15) << rate;
        EXPECT_EQ(level(sweep, 2 * per_sweep - 1), 0) << rate;
        EXPECT_EQ(sweep.chip->ch1.square.playing, 0) << rate;
    }
}

// With shift 0 the change is the whole frequency, so one step either reaches 0 or doubles it. A
// doubling that overflows stops the channel and leaves the old frequency in place, as the 1100
// case shows.
TEST(AudioChannels, SweepWithShiftZero) {
    struct Case {
        uint8_t sweep;
        uint16_t frequency;
        uint16_t after;
        uint8_t playing;
    };
    const Case cases[] = {
        {0x18, 1000, 0, 1},    // decrease: frequency - frequency
        {0x10, 1000, 2000, 1},  // increase: doubled
        {0x10, 1100, 1100, 0},  // 2200 passes 2047: stopped
    };
    for (const Case& k : cases) {
        Chip c;
        c.write_all(concat(kLoudPsg, {{0x60, k.sweep, 1}, {0x62, 0xF080, 2}, {0x64, 0x8000u | k.frequency, 2}}));
        c.run(256 * 512);  // one sweep step at 32,768 samples per second
        EXPECT_EQ(c.chip->ch1.square.frequency, k.after) << k.frequency;
        EXPECT_EQ(c.chip->ch1.square.playing, k.playing) << k.frequency;
    }
}

// A trigger at volume 0 keeps the channel alive only if the envelope can rise: 0x0980 sets the
// upward direction in bit 11, 0x0080 does not.
TEST(AudioChannels, TriggerWithSilentEnvelope) {
    Chip down;
    down.write_all(concat(kLoudPsg, {{0x68, 0x0080, 2}, {0x6C, 0x8700, 2}}));
    EXPECT_EQ(down.chip->ch2.playing, 0) << "volume 0 and falling: off at once";
    Chip up;
    up.write_all(concat(kLoudPsg, {{0x68, 0x0980, 2}, {0x6C, 0x8700, 2}}));
    EXPECT_EQ(up.chip->ch2.playing, 1);
    up.run(kCyclesPerSecond / 8);
    EXPECT_EQ(level(up, 510), 0);
    EXPECT_EQ(level(up, 511), 1) << "the first rise after 1/64 s";
    // An eighth of a second holds eight envelope steps of 1/64 s, each adding one from 0.
    EXPECT_EQ(up.chip->ch2.volume, 8);
}

TEST(AudioChannels, WaveRamWritesLandInTheBankNotPlaying) {
    Chip c;
    c.write_all(concat(kLoudPsg, {{0x70, 0x80, 1}, {0x72, 0x2000, 2}, {0x74, 0x8600, 2}}));
    c.write({0x90, 0xFFFFFFFF, 4});
    // Each bank takes 16 bytes of ram, so index 16 is the first byte of bank 1 and index 0 the
    // first of bank 0.
    EXPECT_EQ(c.chip->ch3.ram[16], 0xFF) << "bank 0 plays: the byte went to bank 1";
    EXPECT_EQ(c.chip->ch3.ram[0], 0x00);
    c.run(kCyclesPerSecond / 32);
    // A wave sample of 0 is the lowest output level, not silence, so a playing bank of zeros gives
    // -9000 throughout.
    for (int16_t s : c.out) EXPECT_EQ(s, -15 * 600) << "bank 0 still holds zeros";
    // Selecting bank 1 for playing turns CPU writes over to bank 0.
    c.write({0x70, 0xC0, 1});
    c.write({0x90, 0x12, 1});
    EXPECT_EQ(c.chip->ch3.ram[0], 0x12) << "bank 1 plays now";
}

// The expected values round down at each division, before the factor 600: half volume gives 15 / 2
// = 7, so 4200, and a quarter gives 3, so 1800. For 0xFF33 the side volumes 3 + 3 count against 7
// + 7, so 90 / 14 = 6 and the result is 3600.
TEST(AudioChannels, PsgVolumeCodes) {
    struct Case {
        uint16_t cnt_l;
        uint16_t cnt_h;
        int expected;  // square at volume 15, first step of the 25 % duty: high
    };
    const Case cases[] = {
        {0xFF77, 0x0002, 15 * 600},
        {0xFF77, 0x0001, 15 / 2 * 600},
        {0xFF77, 0x0000, 15 / 4 * 600},
        {0xFF77, 0x0003, 0},
        {0xFF33, 0x0002, 15 * 6 / 14 * 600},
        {0x0077, 0x0002, 0},  // no channel routed
    };
    for (const Case& k : cases) {
        Chip c;
        c.write_all({{0x84, 0x80, 1}, {0x80, k.cnt_l, 2}, {0x82, k.cnt_h, 2}, {0x68, 0xF040, 2}, {0x6C, 0x8000, 2}});
        // At X = 0 a duty step lasts 32,768 cycles, so this short run stays within the first, high
        // step.
        c.run(4096);
        EXPECT_EQ(c.out.at(0), k.expected) << std::hex << k.cnt_l << " " << k.cnt_h;
    }
}

TEST(AudioChannels, MasterOffStopsChannelsAndSilences) {
    Chip c;
    c.write_all(concat(kLoudPsg, {{0x68, 0xF080, 2}, {0x6C, 0x8700, 2}}));
    c.run(4096);
    EXPECT_NE(c.out.back(), 0);
    c.write({0x84, 0x00, 1});
    // The stop happens in the write itself, before another cycle runs.
    EXPECT_EQ(c.chip->ch2.playing, 0);
    EXPECT_EQ(c.chip->ch2.volume, 15) << "other state stays";
    c.run(4096);
    EXPECT_EQ(c.out.back(), 0);
}

// Timed register scripts; the hash covers every drained sample.
struct Step {
    // Cycles from the start of the script, not from the previous step. Times must not decrease,
    // because the player subtracts them as unsigned numbers.
    uint64_t at;
    Write write;
};

struct Script {
    const char* name;
    std::vector<Step> steps;
    uint64_t cycles;
    const char* sha1;
};

std::vector<Step> at_zero(const std::vector<Write>& writes) {
    std::vector<Step> steps;
    for (const Write& w : writes) steps.push_back({0, w});
    return steps;
}

// Appends without sorting by time, so the steps on the right must not be earlier than those on the
// left.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Some writes fall off the sample grid, such as the one at cycle 700001, so the hashes also depend
// on how a change within an event is handled.
const Script kScripts[] = {
    {"four_channels_32k",
     at_zero(concat(kLoudPsg, {{0x62, 0xF740, 2}, {0x64, 0x8600, 2}, {0x68, 0xA2C0, 2}, {0x6C, 0x8690, 2},
                               {0x78, 0x7100, 2}, {0x7C, 0x8035, 2}})) +
         at_zero(kWaveHalfHigh) + std::vector<Step>{{300000, {0x6C, 0x8400, 2}}, {700001, {0x81, 0x5A, 1}}},
     2000000, "ae8d185f7b1d758d10b8ad214c83e0c9e6524720"},
    {"sweep_and_narrow_noise_64k",
     at_zero(with_bias(concat(kLoudPsg, {{0x60, 0x2B, 1}, {0x62, 0xF0BF, 2}, {0x64, 0xC7F0, 2},
                                         {0x78, 0xF300, 2}, {0x7C, 0x8049, 2}}), 0x4200)) +
         std::vector<Step>{{123457, {0x64, 0x8200, 2}}},
     1500000, "336ff6c6f1bb7390c2ac317cf7e5c3a0c46ecbb5"},
    {"wave_two_banks_128k",
     at_zero(with_bias(concat(kLoudPsg, {{0x90, 0x01234567, 4}, {0x94, 0x89ABCDEF, 4}, {0x98, 0xFEDCBA98, 4},
                                         {0x9C, 0x76543210, 4}, {0x70, 0xA0, 1}, {0x72, 0x6000, 2},
                                         {0x74, 0x8700, 2}}), 0x8200)) +
         std::vector<Step>{{250000, {0x73, 0x80, 1}}, {500000, {0x82, 0x0001, 2}}, {750000, {0x80, 0xFF25, 2}}},
     1000000, "d205d627c7e51953cef948f1c9b4bb062bf69849"},
    {"master_toggle_and_rate_change",
     at_zero(concat(kLoudPsg, {{0x68, 0xF380, 2}, {0x6C, 0x8650, 2}})) +
         std::vector<Step>{{100003, {0x84, 0x00, 1}}, {200000, {0x84, 0x80, 1}}, {200000, {0x6C, 0x8650, 2}},
                           {300500, {0x88, 0xC200, 2}}, {400000, {0x88, 0x0200, 2}}},
     600000, "ac8ee57041c55de6975b9497e376f37d0e3208c4"},
};

TEST(AudioChannels, ScriptedSequencesHaveGoldenHashes) {
    for (const Script& s : kScripts) {
        Chip c;
        uint64_t now = 0;
        for (const Step& step : s.steps) {
            // Runs up to the step's time first, so that its write affects only what follows. Steps
            // sharing a time give a difference of 0, which runs nothing and keeps their order.
            c.run(step.at - now);
            now = step.at;
            c.write(step.write);
        }
        c.run(s.cycles - now);
        EXPECT_EQ(c.hash(), s.sha1) << s.name << " (" << c.out.size() << " samples)";
    }
}

}  // namespace

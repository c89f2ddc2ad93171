// The MP2K shadow renderer on synthetic engine state, its self-check and verifier, and the
// switch that arms it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gba/audio/audio_shadow.h"
#include "gba/audio/gba_audio.h"
#include "gba/audio/mp2k_shadow.h"
#include "base/sha1.h"

namespace {

using gba::MemView;
using gba::Mp2kShadow;
using gba::ShadowVerifier;

// Tests a second renderer that plays the MP2K engine's channels from guest memory, and the logic
// that decides whether its sound may replace the chip's own. Engine builds that memory in host
// vectors; a frame hook reads the channel records and render then produces one stereo sample per
// call. The self-check turns pairs of signals into a correlation and a level ratio, and the
// verifier turns those into passes, strikes and pauses. The last tests cover the switch that arms
// it all in GbaAudio.
constexpr uint32_t kInfo = 0x03001000;

// Host copies of guest memory with a SoundInfo record in IWRAM and waves in ROM.
struct Engine {
    // A ROM of 64 KiB, far smaller than its address window, so reads past its end are easy to
    // provoke.
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x10000);
    std::vector<uint8_t> ewram = std::vector<uint8_t>(0x40000);
    std::vector<uint8_t> iwram = std::vector<uint8_t>(0x8000);

    Engine() {
        put(0x03007FF0, kInfo);
        put(kInfo, 0x68736D54);
        put8(kInfo + 5, 0x80);  // reverb off
        // The number of channels in use; records from channel 4 on are to be ignored.
        put8(kInfo + 6, 4);
        put8(kInfo + 7, 0x0F);
        put8(kInfo + 11, 2);
        put(kInfo + 16, 224);
        put(kInfo + 20, 13379);
    }
    // The view holds pointers into the vectors. Later writes through put() show in a view already
    // taken, but the engine must outlive it and the vectors must not be resized.
    MemView view() const {
        return {rom.data(), rom.size(), ewram.data(), ewram.size(), iwram.data(), iwram.size()};
    }
    // Only the address is masked and no size is checked, so callers keep ROM addresses within the
    // first 64 KiB and leave room for all four bytes of a put().
    uint8_t* at(uint32_t a) {
        if ((a >> 24) == 3) return &iwram[a & 0x7FFF];
        if ((a >> 24) == 2) return &ewram[a & 0x3FFFF];
        return &rom[a & 0x1FFFFFF];
    }
    void put(uint32_t a, uint32_t v) { std::memcpy(at(a), &v, 4); }
    void put8(uint32_t a, uint8_t v) { *at(a) = v; }

    // A wave in ROM: a saw of `size` samples, or its bytes as 33-byte DPCM blocks.
    void wave(uint32_t a, bool loops, uint32_t loop, uint32_t size, bool dpcm = false) {
        // A 16-byte header with the loop flag, loop start and size, followed by the sample data.
        put(a, loops ? 0x40000000u : 0);
        put(a + 8, loop);
        put(a + 12, size);
        // The header keeps the full size even when the data is cut: 0x10000 samples at 0x08003000
        // get 53232 bytes of data. That mismatch is what note_on must notice.
        const uint32_t room = static_cast<uint32_t>(rom.size()) - (a & 0x1FFFFFF) - 16;  // a wave too long is cut
        // A DPCM block packs 64 samples into 33 bytes. The sum rounds up, so 64 samples take 2175
        // >> 6 = 33 bytes and 256 samples take 132.
        const uint32_t bytes = std::min(dpcm ? (size * 33 + 63) >> 6 : size, room);
        for (uint32_t i = 0; i < bytes; ++i) put8(a + 16 + i, static_cast<uint8_t>(dpcm ? i * 37 + 11 : i * 5 - 64));
    }

    struct Channel {
        uint8_t status, type, right, left, attack, decay, sustain, release, envelope, echo_volume, echo_length;
        uint32_t count, frequency, wave;
    };
    void channel(int k, const Channel& c) {
        const uint32_t a = kInfo + 80 + 64 * k;
        // Laid out as in the engine's record. Bytes 8, 10 and 11 have no field in Channel and are
        // written as zero.
        const uint8_t bytes[14] = {c.status, c.type,     c.right,       c.left, c.attack,      c.decay, c.sustain,
                                   c.release, 0,         c.envelope,    0,      0,             c.echo_volume,
                                   c.echo_length};
        for (int i = 0; i < 14; ++i) put8(a + i, bytes[i]);
        put(a + 24, c.count);
        put(a + 32, c.frequency);
        put(a + 36, c.wave);
    }
    void status(int k, uint8_t s) { put8(kInfo + 80 + 64 * k, s); }
    // The same byte 9 that channel() fills, so a scene can change the envelope between frames
    // without touching the rest.
    void envelope(int k, uint8_t e) { put8(kInfo + 80 + 64 * k + 9, e); }
};

struct Rendered {
    std::vector<float> samples;  // left, right pairs
    // Hashes the raw bytes of the floats, so a change in the last bit of a single sample changes
    // the result.
    std::string hash() const { return gba::sha1(samples.data(), samples.size() * sizeof(float)).hex(); }
};

// Frames of 1,097 samples, each opened by the frame hook; `between` edits the engine's records
// before the hook of frame f.
template <typename Edit>
Rendered render_frames(Engine& e, Mp2kShadow& s, int frames, Edit between) {
    // The signature names the same code address that each hook passes below.
    s.init({{0x100, 0x03000001}});
    Rendered r;
    // Runs on across frames, because the hook works out the length of its volume ramp from the
    // distance between two calls.
    uint64_t count = 0;
    for (int f = 0; f < frames; ++f) {
        // The edit must come before the hook, which reads the records; after it, the change would
        // not be heard until the next frame.
        between(f);
        s.frame_hook(e.view(), count, 0x03000001);
        for (uint32_t i = 0; i < Mp2kShadow::kFrameSamples; ++i, ++count) {
            float left = 0, right = 0;
            std::string message;
            s.render(e.view(), 0, 0, &left, &right, &message);
            r.samples.push_back(left);
            r.samples.push_back(right);
        }
    }
    return r;
}

struct Scene {
    const char* name;
    void (*build)(Engine&);
    void (*edit)(Engine&, int frame);
    const char* sha1;
};

const Scene kScenes[] = {
    {"envelope_phases",
     [](Engine& e) {
         e.wave(0x08001000, true, 100, 600);
         e.channel(0, {0x80, 0x00, 200, 120, 60, 200, 90, 150, 0, 40, 0, 0, 0x00018000, 0x08001000});
     },
     [](Engine& e, int f) {
         // One entry for each of the nine frames the test renders; a longer run would read past
         // the array.
         const uint8_t phases[] = {0x80, 0x03, 0x03, 0x02, 0x02, 0x01, 0x40, 0x40, 0x40};
         e.status(0, phases[f]);
         // The cast wraps in the last frame: 60 + 25 * 8 = 260 is stored as 4.
         e.envelope(0, static_cast<uint8_t>(60 + 25 * f));
     },
     "86af68aec9b182503a0b2a46446af2cc26e642a8"},
    {"dpcm_and_fixed_pitch_with_reverb",
     [](Engine& e) {
         e.put8(kInfo + 5, 0xA0);
         // Four blocks of 64 samples, with the loop starting exactly at the second block.
         e.wave(0x08002000, true, 64, 256, true);
         e.wave(0x08003000, false, 0, 900);
         e.channel(0, {0x80, 0x20, 180, 180, 255, 230, 100, 200, 0, 0, 0, 0, 0x0000C000, 0x08002000});
         e.channel(1, {0x80, 0x08, 90, 250, 120, 200, 80, 100, 0, 0, 0, 0, 0x00001234, 0x08003000});
         e.channel(2, {0x80, 0x10, 200, 200, 100, 0, 0, 0, 0, 0, 0, 0, 0x00010000, 0x08003000});  // refused
     },
     [](Engine& e, int f) {
         if (f == 1) e.status(0, 0x03);
         if (f == 1) e.status(1, 0x02);
         if (f == 4) e.status(1, 0x04);  // echo with a length of 0: silent
     },
     "5a0dec316f9deeec3f788b9aac76b6172b9c4a45"},
};

TEST(Mp2kShadow, ScenesHaveGoldenSampleHashes) {
    for (const Scene& scene : kScenes) {
        // A new engine and renderer for each scene, so no voice or reverb tail carries over into
        // the next hash.
        Engine e;
        scene.build(e);
        auto s = std::make_unique<Mp2kShadow>();
        const Rendered r = render_frames(e, *s, 9, [&](int f) { scene.edit(e, f); });
        float peak = 0;
        // The peak shows that the hash is not one of silence and that the mix stays within full
        // scale.
        for (float x : r.samples) peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.01f) << scene.name;
        EXPECT_LE(peak, 1.0f) << scene.name;
        EXPECT_EQ(r.hash(), scene.sha1) << scene.name;
        EXPECT_EQ(s->hooks_missed, 0u) << scene.name;
        EXPECT_TRUE(s->engine_seen);
    }
}

TEST(Mp2kShadow, FrameHookReadsTheEngineRecord) {
    Engine e;
    e.wave(0x08001000, false, 0, 64);
    // A frequency of four times the engine rate. The expected step, 13379 * 4 / 65536, is about
    // 0.82 wave samples per output sample.
    e.channel(0, {0x80, 0x00, 255, 128, 255, 128, 100, 0, 0, 0, 0, 0, 13379 * 4, 0x08001000});
    e.channel(1, {0x80, 0x10, 255, 255, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0x08001000});
    e.channel(5, {0x80, 0x00, 255, 255, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0x08001000});  // beyond max channels
    auto s = std::make_unique<Mp2kShadow>();
    s->init({{0, 0x03000000}, {4, 0x02000001}});
    EXPECT_EQ(s->code_addresses[1], 0x02000001u);
    // The first hook has no predecessor, so its ramp length is the whole count of 5000.
    s->frame_hook(e.view(), 5000, 0x02000001);
    EXPECT_EQ(s->signature_count, 1) << "the passed code address is kept alone";
    EXPECT_EQ(s->code_addresses[0], 0x02000001u);
    EXPECT_EQ(s->ramp_length, 5000u);
    // One engine sample lasts about 4.9 output samples at 65,536 a second.
    EXPECT_NEAR(s->hold_period, 65536.0 / 13379, 1e-12);
    EXPECT_EQ(s->reverb_delay, 2);
    const Mp2kShadow::Voice& v = s->voices[0];
    ASSERT_TRUE(v.active);
    EXPECT_EQ(v.length, 64u);
    EXPECT_DOUBLE_EQ(v.step, 13379.0 * 4 / 65536);
    // attack 255: now 255, next max(255 * 128 >> 8, 100) = 127; master 16.
    EXPECT_FLOAT_EQ(v.right_now, static_cast<float>(((255 * 16 >> 4) * 255) >> 8) / 256);
    EXPECT_FLOAT_EQ(v.left_next, static_cast<float>(((127 * 16 >> 4) * 128) >> 8) / 256);
    EXPECT_FALSE(s->voices[1].active);
    EXPECT_FALSE(s->voices[5].active);
    // One, not two: channel 1 is refused for its type, while channel 5 is never looked at and so
    // does not count.
    EXPECT_EQ(s->voices_refused, 1u);

    e.put(kInfo + 20, 0);
    s->frame_hook(e.view(), 5010, 0x02000001);
    EXPECT_EQ(s->hooks_missed, 1u) << "no engine rate";
    EXPECT_EQ(s->ramp_length, 5000u) << "a hook 10 samples later keeps the ramp";
    e.put(0x03007FF0, 0x08000000);
    s->frame_hook(e.view(), 9000, 0);
    EXPECT_EQ(s->hooks_missed, 2u) << "SoundInfo outside RAM";
    // The two missed hooks count as run as well.
    EXPECT_EQ(s->hooks_run, 3u);
}

TEST(Mp2kShadow, VoiceEdges) {
    Engine e;
    auto s = std::make_unique<Mp2kShadow>();
    Mp2kShadow::Voice v;
    // Loop start and size are both 4. The note is accepted, but there is nothing to loop over.
    e.wave(0x08001000, true, 4, 4);
    ASSERT_TRUE(s->note_on(v, e.view(), 0, 0, 0x08001000));
    v.step = 1.0;
    v.position = 3.5;
    EXPECT_NE(s->sample_voice(v, e.view()), 0.0f);
    EXPECT_EQ(s->sample_voice(v, e.view()), 0.0f) << "a loop starting at the end never loops";
    // The first call moved 3.5 to 4.5; the second found the wave at its end and left the position
    // alone.
    EXPECT_DOUBLE_EQ(v.position, 4.5);

    e.wave(0x08002000, true, 2, 10);
    ASSERT_TRUE(s->note_on(v, e.view(), 0, 0, 0x08002000));
    // The loop runs from 2 to 10, so 8 samples are taken off: 12.25 becomes 4.25. The step of 1
    // set above still applies.
    v.position = 12.25;
    s->sample_voice(v, e.view());
    EXPECT_DOUBLE_EQ(v.position, 4.25 + 1.0) << "wrapped into the loop, then stepped";

    // A DPCM wave whose second block lies past the end of the ROM view.
    const uint32_t last = 0x08000000 + static_cast<uint32_t>(e.rom.size()) - 16 - 40;
    e.wave(last, false, 0, 64, true);
    ASSERT_TRUE(s->note_on(v, e.view(), 0x20, 0, last));
    // The bytes of the wave follow i * 37 + 11, so they begin 11, 0x30, 0x55. The first is the
    // starting level itself, and the nibbles after it select differences to add.
    EXPECT_EQ(s->fetch(v, e.view(), 0), 11);
    EXPECT_EQ(s->fetch(v, e.view(), 1), 11) << "low nibble of byte 1 (0x30): + 0";
    EXPECT_EQ(s->fetch(v, e.view(), 2), 11 + 25) << "high nibble of byte 2 (0x55): + 25";
    EXPECT_EQ(v.cached_block, 0);
    EXPECT_EQ(s->fetch(v, e.view(), 64), 0.0f);
    EXPECT_EQ(v.cached_block, 0) << "an unreadable block leaves the cache";

    // Refused although the loop flag is clear, so the loop start is checked for one-shot waves
    // too. Equal to the size, as in the first wave above, is still accepted.
    e.wave(0x08003000, false, 5, 4);
    EXPECT_FALSE(s->note_on(v, e.view(), 0, 0, 0x08003000)) << "loop start past the size";
    e.wave(0x08003000, false, 0, 0x10000);
    EXPECT_FALSE(s->note_on(v, e.view(), 0, 0, 0x08003000)) << "data past the view";
    // With the flag clear, the notes above began at the start of the wave. Now the count passed
    // in, 40, becomes the starting position.
    s->alternate_start = 1;
    e.wave(0x08003000, false, 0, 100);
    ASSERT_TRUE(s->note_on(v, e.view(), 0, 40, 0x08003000));
    EXPECT_DOUBLE_EQ(v.position, 40.0) << "the alternate start begins at the engine's count";
}

TEST(MemView, RegionsAndBounds) {
    Engine e;
    const MemView v = e.view();
    struct Case {
        uint32_t address;
        uint32_t length;
        const uint8_t* expected;
    };
    // RAM mirrors within its region, so 0x02FC0010 is offset 0x10, but a slice that crosses the
    // end gives null and does not wrap. ROM repeats per 32 MiB window, so 0x0A000020 is offset
    // 0x20, while 0x0D000020 is offset 0x1000020 and lies beyond the 64 KiB present.
    const Case cases[] = {
        {0x02000010, 4, &e.ewram[0x10]}, {0x0203FFFC, 4, &e.ewram[0x3FFFC]}, {0x0203FFFD, 4, nullptr},
        {0x02FC0010, 4, &e.ewram[0x10]}, {0x03007FF0, 16, &e.iwram[0x7FF0]}, {0x03007FF1, 16, nullptr},
        {0x08000020, 8, &e.rom[0x20]},   {0x0A000020, 8, &e.rom[0x20]}, {0x0D000020, 8, nullptr},      {0x0800FFFF, 2, nullptr},
        {0x04000000, 1, nullptr},        {0x0E000000, 1, nullptr},           {0x00000000, 1, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(v.slice(c.address, c.length), c.expected) << std::hex << c.address;
    // An odd address: the word is read bytewise from where it stands, not rounded down or rotated.
    // The view was taken before this write and sees it.
    e.put(0x03000101, 0xA1B2C3D4);
    uint32_t w = 0;
    ASSERT_TRUE(v.u32(0x03000101, &w));
    EXPECT_EQ(w, 0xA1B2C3D4u);
    uint8_t b = 0;
    EXPECT_FALSE(v.u8(0x01000000, &b));
}

// ---- self-check and verifier -------------------------------------------------------------

TEST(ShadowSelfCheck, AgreeingAndSilentSignals) {
    gba::ShadowSelfCheck check;
    // Values no verdict would give, so outputs left unwritten fail the comparisons below.
    float corr = -9, ratio = -9;
    int verdicts = 0;
    for (uint32_t i = 0; i < 64 * 1024; ++i) {
        // The level swings slowly between 0.1 and 0.5 while the sign flips with each sample. A
        // level that never moved would give a correlation over levels nothing to measure.
        const float level = 0.3f + 0.2f * std::sin(static_cast<float>(i) / 3000.0f);
        const float x = (i & 1) ? level : -level;
        verdicts += check.push(x, x, x * 0.5f, x * 0.5f, &corr, &ratio);
    }
    EXPECT_EQ(verdicts, 1) << "one verdict per 65,536 calls";
    EXPECT_GT(corr, 0.99f);
    EXPECT_NEAR(ratio, 0.5f, 0.01f);

    gba::ShadowSelfCheck quiet;
    verdicts = 0;
    // The second signal is loud here, so it is the quiet first one that holds the verdict back.
    for (uint32_t i = 0; i < 64 * 1024; ++i) verdicts += quiet.push(0.001f, -0.001f, 0.5f, 0.5f, &corr, &ratio);
    EXPECT_EQ(verdicts, 0) << "hardware below the audible level";
}

struct Verdict {
    float correlation;
    float ratio;
    int expected;
};

TEST(ShadowVerifier, ScriptedVerdicts) {
    struct Script {
        const char* name;
        std::vector<Verdict> verdicts;
        uint8_t in_force;
        uint32_t required;
        uint64_t pauses;
        int32_t strikes;
    };
    // A pass returns 1 and a failure 2. The failing pair misses on both measures; the scripts
    // further down vary one at a time.
    const Verdict pass{0.9f, 1.0f, 1}, fail{0.2f, 3.0f, 2};
    // Being in force starts the strike count; failures before that leave no strikes and cause no
    // pause. In force, a failure adds a strike and a pass takes one away: fail, fail, pass, fail
    // counts 1, 2, 1, 2. The third strike pauses, clears the strikes and doubles the passes
    // needed, from 1 to 2 and then to 4.
    const Script scripts[] = {
        {"first pass puts it in force", {pass}, 1, 1, 0, 0},
        {"a failure resets the passes before force", {fail, fail, pass}, 1, 1, 0, 0},
        {"three strikes pause", {pass, fail, fail, fail}, 0, 2, 1, 0},
        {"a pass between strikes lowers them", {pass, fail, fail, pass, fail}, 1, 1, 0, 2},
        {"after a pause two passes", {pass, fail, fail, fail, pass}, 0, 2, 1, 0},
        {"after two pauses four passes",
         {pass, fail, fail, fail, pass, pass, fail, fail, fail, pass, pass, pass}, 0, 4, 2, 0},
        {"... and the fourth one counts",
         {pass, fail, fail, fail, pass, pass, fail, fail, fail, pass, pass, pass, pass}, 1, 4, 2, 0},
        {"ratio far off fails even correlated", {{0.95f, 6.0f, 2}, {0.95f, 0.1f, 2}}, 0, 1, 0, 0},
        {"uncalibrated low correlation", {{0.6f, 1.0f, 1}}, 1, 1, 0, 0},
        {"correlation too low", {{0.4f, 1.0f, 2}}, 0, 1, 0, 0},
    };
    for (const Script& s : scripts) {
        // One verifier per script, since each verdict depends on those before it.
        ShadowVerifier v;
        for (size_t i = 0; i < s.verdicts.size(); ++i)
            EXPECT_EQ(v.decide(s.verdicts[i].correlation, s.verdicts[i].ratio), s.verdicts[i].expected)
                << s.name << " #" << i;
        EXPECT_EQ(v.in_force, s.in_force) << s.name;
        EXPECT_EQ(v.required_passes, s.required) << s.name;
        EXPECT_EQ(v.pauses, s.pauses) << s.name;
        EXPECT_EQ(v.strikes, s.strikes) << s.name;
    }
}

TEST(ShadowVerifier, PausesDoubleUpToSixteenAndSpeakOnce) {
    ShadowVerifier v;
    // Each round ends in a pause, so the required passes go 2, 4, 8, 16, 16, 16. The inner loop
    // ends because enough passes in a row always reach the cap.
    for (int round = 0; round < 6; ++round) {
        while (!v.in_force) v.decide(0.9f, 1.0f);
        for (int k = 0; k < 3; ++k) v.decide(0.3f, 0.9f);
    }
    EXPECT_EQ(v.required_passes, 16u);
    EXPECT_EQ(v.pauses, 6u);
    EXPECT_EQ(v.suspect, 1) << "level right, shape wrong";
    // Six pauses leave a single message, and taking it clears it.
    EXPECT_EQ(v.take_message(),
              "shadow/canon correlation 0.30, level ratio 0.90 (driver variant or unsupported feature)");
    EXPECT_EQ(v.take_message(), "");
}

TEST(ShadowVerifier, CalibrationLearnsTheGainOnce) {
    ShadowVerifier v;
    // A return of 0 means no verdict yet: the ratio is taken as a calibration sample. It lies
    // outside the normal window, but the correlation is good.
    EXPECT_EQ(v.decide(0.8f, 0.5f), 0);
    EXPECT_EQ(v.decide(0.8f, 0.52f), 0);
    EXPECT_EQ(v.calibrated, 0);
    EXPECT_EQ(v.decide(0.8f, 0.48f), 0);
    EXPECT_EQ(v.calibrated, 1);
    // The three ratios centre on 0.5, and the gain is the inverse, 1 / 0.5 = 2.
    EXPECT_NEAR(v.gain, 2.0f, 1e-5f);
    // The verifier does not apply the gain to this ratio itself, so a raw 0.5 now fails.
    EXPECT_EQ(v.decide(0.8f, 0.5f), 2) << "calibrated: the plain window applies";

    ShadowVerifier scattered;
    // Ratios that alternate between 0.3 and 0.6 never agree. After six attempts the calibration is
    // given up and the gain stays 1.
    for (float r : {0.3f, 0.6f, 0.3f, 0.6f, 0.3f, 0.6f}) EXPECT_EQ(scattered.decide(0.8f, r), 0);
    EXPECT_EQ(scattered.calibrated, 0);
    EXPECT_EQ(scattered.decide(0.8f, 0.6f), 1) << "six taken: 0.55-1.6 passes";
    EXPECT_EQ(scattered.decide(0.8f, 0.3f), 2);
    EXPECT_FLOAT_EQ(scattered.gain, 1.0f);
}

// ---- arming ------------------------------------------------------------------------------

TEST(Mp2kShadowSwitch, EnvironmentAndDefault) {
    struct Case {
        const char* env;  // null: unset
        bool default_on;
        bool signature;
        bool armed;
    };
    // Only the exact text "0" switches it off against the default; "00" arms it. A variable that
    // is set to something else arms it even when the default is off, but never without a
    // signature.
    const Case cases[] = {
        {"0", true, true, false},   {"00", false, true, true},  {"1", false, false, false},
        {nullptr, true, true, true}, {nullptr, false, true, false}, {"", false, true, true},
    };
    Engine e;
    for (const Case& c : cases) {
        // Set before the chip is created and configured, so that it applies to this case and not
        // to the next.
        if (c.env)
            setenv("KELVARUNE_AUDIO_SHADOW", c.env, 1);
        else
            unsetenv("KELVARUNE_AUDIO_SHADOW");
        auto a = std::make_unique<gba::GbaAudio>();
        std::vector<gba::Mp2kSig> sigs;
        if (c.signature) sigs.push_back({0x100, 0x03000001});
        a->configure_shadow(sigs, e.rom.data(), e.rom.size(), e.ewram.data(), e.ewram.size(), e.iwram.data(),
                            e.iwram.size(), c.default_on);
        // The text is chosen here because streaming a null character pointer is not allowed.
        EXPECT_EQ(a->shadow_armed(), c.armed) << (c.env ? c.env : "unset") << " " << c.default_on;
    }
    // The next test relies on the default alone to arm one of its two chips, so nothing may be
    // left in the environment.
    unsetenv("KELVARUNE_AUDIO_SHADOW");
}

// Armed, the chip renders the shadow beside the plain mix; until the self-check puts it in
// force the output is the plain mix, sample for sample.
TEST(Mp2kShadowSwitch, ArmedButNotInForceLeavesTheMix) {
    Engine e;
    e.wave(0x08001000, true, 0, 512);
    e.channel(0, {0x80, 0x00, 200, 200, 255, 200, 100, 50, 0, 0, 0, 0, 0x00020000, 0x08001000});
    std::vector<int16_t> streams[2];
    // Both passes make the same writes and ticks; the default passed to configure_shadow is the
    // only difference.
    for (int armed = 0; armed < 2; ++armed) {
        auto a = std::make_unique<gba::GbaAudio>();
        a->configure_shadow({{0x100, 0x03000001}}, e.rom.data(), e.rom.size(), e.ewram.data(), e.ewram.size(),
                            e.iwram.data(), e.iwram.size(), armed == 1);
        // The master switch goes first: on the GBA the PSG control registers cannot be set while
        // it is off.
        a->write_io16(0x84, 0x80);
        a->write_io16(0x82, 0x3B0E);
        a->write_io16(0x80, 0xFF77);
        a->write_io16(0x68, 0xF080);
        a->write_io16(0x6C, 0x8650);
        // 200 rounds of 2048 cycles are about 1,600 samples at 65,536 a second, well short of the
        // 65,536 calls that one self-check verdict takes.
        for (int i = 0; i < 200; ++i) {
            // Four bytes go in and the four timer overflows below take four out, so the FIFO
            // neither fills up nor runs dry.
            a->write_io32(0xA0, 0x10203040u + i);
            for (int k = 0; k < 4; ++k) {
                a->timer_overflow(0);
                a->tick(512);
            }
            int16_t buffer[64];
            // Drained in each round so that the buffer of 64 is enough.
            const size_t n = a->drain_samples(buffer, 64);
            streams[armed].insert(streams[armed].end(), buffer, buffer + n);
        }
        // Shows that the shadow really ran in the second pass. Otherwise equal streams would prove
        // nothing.
        EXPECT_EQ(a->shadow().hooks_run > 0, armed == 1);
        EXPECT_EQ(a->shadow().engine_seen, armed);
    }
    EXPECT_EQ(streams[0], streams[1]);
}

}  // namespace

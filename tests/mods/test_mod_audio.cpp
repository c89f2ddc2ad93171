// Mod audio: clips on eight voices, the plugin stream and its handles, and the mix over the
// game's own samples. The state is process-wide and clips are never freed, so every test starts
// from a reset and registers the few clips it needs (the slot limit has a binary of its own).
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "mods/mod_audio.h"
#include "mods/mod_audio_random.h"
#include "mods/mod_runtime.h"

namespace {

namespace engine = kelvarune::mod_audio_engine_private;

// The tests expect clip sample k at output sample k, so clips are registered at this one rate
// throughout.
constexpr int kRate = 65536;

// One plugin's activation call.
struct Activation {
    // A stream can be registered only between begin and end. Tying the pair to a scope closes the
    // bracket even when an ASSERT leaves the test early.
    Activation() { engine::begin_stream_activation(); }
    ~Activation() { engine::end_stream_activation(); }
};

// An enabled clip of `length` samples, each `value`.
int enabled_clip(int16_t value, uint32_t length = 1) {
    // These samples are gone once the helper returns, while the tests mix the clip later, so the
    // helper depends on registration not holding on to this pointer.
    const std::vector<int16_t> samples(length, value);
    const int clip = gba_mod_audio_register_pcm_s16_mono(samples.data(), length, kRate);
    // ASSERT macros return without a value and so do not compile in a function that has a result;
    // EXPECT records the failure and goes on.
    EXPECT_NE(clip, 0);
    EXPECT_EQ(gba_mod_audio_set_enabled(clip, 1), 1);
    return clip;
}

// The mixer works in place. Taking the vector by value leaves the caller's copy as it was, ready
// to be compared with the result.
std::vector<int16_t> mixed(std::vector<int16_t> native) {
    gba_mod_audio_mix(native.data(), native.size());
    return native;
}

// Each call moves playback on by one sample, so repeated calls hear the same value only from
// constant, looping clips or a constant stream.
int16_t mixed_one(int16_t native) { return mixed({native})[0]; }

// A stream that writes `value` and answers `asked + extra`, noting every length it is asked.
struct Feed {
    int16_t value = 0;
    // Signed, so that a stream can answer too few samples (-1) as well as too many (1).
    int extra = 0;
    std::vector<uint32_t> asked;
};

uint32_t feed_stream(void* user, int16_t* out, uint32_t count) {
    auto* feed = static_cast<Feed*>(user);
    feed->asked.push_back(count);
    // The whole buffer is filled even when the answer is short. A sample past the answered count
    // that comes out as 0 was therefore dropped by the mixer, not left unwritten here.
    for (uint32_t k = 0; k < count; ++k) out[k] = feed->value;
    return static_cast<uint32_t>(static_cast<int>(count) + feed->extra);
}

uint32_t silent_stream(void*, int16_t*, uint32_t count) { return count; }

// Only the registration needs the bracket; the handle works after it has closed. Each call is an
// activation of its own, so a second call while a stream is registered gets 0 unless a reset comes
// between.
uint64_t register_stream(Feed* feed) {
    Activation plugin;
    return gba_mod_audio_stream_register_s16_mono(feed_stream, feed);
}

// A stream that plays `feed` at `volume`.
uint64_t playing_stream(Feed* feed, int volume = 100) {
    // The engine hands the feed's address to the callback on later mixes, so the feed must outlive
    // every mix made while the stream plays.
    const uint64_t handle = register_stream(feed);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(gba_mod_audio_stream_set_enabled(handle, 1), 1);
    EXPECT_EQ(gba_mod_audio_stream_play(handle, volume), 1);
    return handle;
}

class ModAudio : public ::testing::Test {
protected:
    void SetUp() override {
        gba_mod_audio_reset();
        // Stopping all voices also puts the stealing order back to voice 0, which the voice table
        // test counts on.
        gba_mod_audio_stop_all();
    }
    // The word source outlives the test. A scripted one left in place would fail on its empty
    // script and give later tests the handle 0.
    void TearDown() override { engine::set_random_word_source(nullptr); }
};

TEST_F(ModAudio, NothingPlayingLeavesTheGameSoundBitIdentical) {
    std::vector<int16_t> every(65536);
    // Covers each 16-bit value once, from -32768 to 32767, so a change to even one of them shows.
    std::iota(every.begin(), every.end(), int16_t{-32768});
    EXPECT_EQ(mixed(every), every);
    // A null buffer with a count and a buffer with a zero count must both be ignored; the first
    // passes by simply returning.
    gba_mod_audio_mix(nullptr, 16);
    std::vector<int16_t> untouched = {5, -5};
    gba_mod_audio_mix(untouched.data(), 0);
    EXPECT_EQ(untouched, (std::vector<int16_t>{5, -5}));
}

TEST_F(ModAudio, OnlyAnEnabledRegisteredClipPlays) {
    const std::array<int16_t, 1> one = {100};
    const int clip = gba_mod_audio_register_pcm_s16_mono(one.data(), 1, kRate);
    ASSERT_NE(clip, 0);
    EXPECT_EQ(gba_mod_audio_play(clip, 100, 1), 0) << "a new clip starts disabled";
    EXPECT_EQ(mixed_one(0), 0);
    // Clip numbers run from 1 to 64, so these are the values just outside at both ends, and a
    // negative one.
    for (int bad : {0, -1, 65}) {
        EXPECT_EQ(gba_mod_audio_set_enabled(bad, 1), 0) << bad;
        EXPECT_EQ(gba_mod_audio_play(bad, 100, 1), 0) << bad;
    }
    ASSERT_EQ(gba_mod_audio_set_enabled(clip, 1), 1);
    ASSERT_EQ(gba_mod_audio_play(clip, 100, 1), 1);
    EXPECT_EQ(mixed_one(0), 100);
    ASSERT_EQ(gba_mod_audio_set_enabled(clip, 0), 1);
    // Enabled again before listening: a voice that had only been muted would be heard here as 100.
    ASSERT_EQ(gba_mod_audio_set_enabled(clip, 1), 1);
    EXPECT_EQ(mixed_one(0), 0) << "disabling idled the voice at once";
}

// Each voice plays a looping 100 at a volume of its own bit, so the sum names the busy voices.
TEST_F(ModAudio, AFullVoiceTableIsStolenInTurn) {
    const int clip = enabled_clip(100);
    int expected = 0;
    for (int voice = 0; voice < 8; ++voice) {
        // A sample of 100 at volume v adds exactly v, so the eight voices add 1, 2, 4 up to 128
        // and the full table sounds as 255.
        ASSERT_EQ(gba_mod_audio_play(clip, 1 << voice, 1), 1);
        expected += 1 << voice;
    }
    ASSERT_EQ(mixed_one(0), expected);
    // The newcomer is silent, so the sum loses just the bit of the voice it replaced: 255 becomes
    // 254, then 252.
    ASSERT_EQ(gba_mod_audio_play(clip, 0, 1), 1);
    EXPECT_EQ(mixed_one(0), expected - 1) << "the ninth takes voice 0";
    ASSERT_EQ(gba_mod_audio_play(clip, 0, 1), 1);
    EXPECT_EQ(mixed_one(0), expected - 1 - 2) << "the tenth takes voice 1";

    gba_mod_audio_stop_all();
    EXPECT_EQ(mixed_one(0), 0);
    // Had the stealing position survived at voice 2, the ninth play would remove 4 and leave 251
    // instead of 254.
    for (int voice = 0; voice < 9; ++voice) ASSERT_EQ(gba_mod_audio_play(clip, voice < 8 ? 1 << voice : 0, 1), 1);
    EXPECT_EQ(mixed_one(0), expected - 1) << "stop_all starts stealing at voice 0 again";
}

TEST_F(ModAudio, VolumeIsClampedToTwiceFull) {
    const struct {
        int volume;
        int16_t heard;
    } cases[] = {{250, 200}, {-5, 0}, {200, 200}, {0, 0}, {37, 37}};
    const int clip = enabled_clip(100);
    for (const auto& c : cases) {
        // The clips loop, so without this stop the earlier cases would still sound and add to the
        // sum.
        gba_mod_audio_stop_all();
        ASSERT_EQ(gba_mod_audio_play(clip, c.volume, 1), 1);
        EXPECT_EQ(mixed_one(0), c.heard) << c.volume;
    }
}

TEST_F(ModAudio, NativeGainTruncatesTowardZero) {
    const struct {
        unsigned gain;
        int16_t native;
        int16_t heard;
    } cases[] = {{50, -3, -1}, {50, 3, 1}, {0, 12345, 0}, {99, -32768, -32440}, {100, -32768, -32768}};
    Feed feed;
    // The stream is never enabled or played here: its native gain acts on the game's sound from
    // registration on.
    const uint64_t stream = register_stream(&feed);
    ASSERT_NE(stream, 0u);
    for (const auto& c : cases) {
        ASSERT_EQ(gba_mod_audio_stream_set_native_gain_percent(stream, c.gain), 1);
        EXPECT_EQ(mixed_one(c.native), c.heard) << c.gain << " " << c.native;
    }
    EXPECT_EQ(gba_mod_audio_stream_set_native_gain_percent(stream, 101), 0);
    // The last case left the gain at 100, so the refused 101 must leave the sample whole.
    EXPECT_EQ(mixed_one(-32768), -32768) << "a refused gain changes nothing";
}

// Terms are scaled one by one and the sum is clamped once.
TEST_F(ModAudio, TheSumIsClampedToSixteenBits) {
    const struct {
        int16_t native;
        int16_t clip;
        int volume;
        int16_t stream;
        int16_t heard;
    } cases[] = {{20000, 20000, 200, 0, 32767},   {-20000, -20000, 200, 0, -32768},
                 {20000, -20000, 200, 0, -20000}, {-30000, 1, 100, -3000, -32768},
                 {-3, -3, 50, -3, -7}};
    for (const auto& c : cases) {
        // Silences the looping clip of the case before and retires its stream, without which the
        // next registration would be refused. The clip slot is not given back, so each case uses
        // up one more.
        gba_mod_audio_reset();
        const int clip = enabled_clip(c.clip);
        ASSERT_EQ(gba_mod_audio_play(clip, c.volume, 1), 1);
        Feed feed{c.stream, 0, {}};
        playing_stream(&feed);
        EXPECT_EQ(mixed_one(c.native), c.heard) << c.native << " " << c.clip << "@" << c.volume << " " << c.stream;
    }
}

TEST_F(ModAudio, AClipPlaysOnceOrRepeats) {
    std::array<int16_t, 10> ramp{};
    std::iota(ramp.begin(), ramp.end(), int16_t{1});
    const int clip = gba_mod_audio_register_pcm_s16_mono(ramp.data(), ramp.size(), kRate);
    ASSERT_EQ(gba_mod_audio_set_enabled(clip, 1), 1);

    ASSERT_EQ(gba_mod_audio_play(clip, 100, 0), 1);
    std::vector<int16_t> once = mixed(std::vector<int16_t>(1024, 1000));
    // The ramp holds 1 to 10, so sample 0 is 1000 + 1 and sample 9 is 1000 + 10; from sample 10 on
    // only the native 1000 is left.
    for (size_t k = 0; k < once.size(); ++k) EXPECT_EQ(once[k], k < 10 ? 1001 + static_cast<int>(k) : 1000) << k;
    EXPECT_EQ(mixed(std::vector<int16_t>(4, 0)), std::vector<int16_t>(4, 0)) << "idle after its end";

    ASSERT_EQ(gba_mod_audio_play(clip, 100, 1), 1);
    const std::vector<int16_t> looped = mixed(std::vector<int16_t>(1024, 0));
    for (size_t k = 0; k < looped.size(); ++k) ASSERT_EQ(looped[k], ramp[k % 10]) << k;
    // 1024 samples are 102 rounds of ten and four more, so the next one heard is ramp[4], which is
    // 5.
    EXPECT_EQ(mixed_one(0), ramp[1024 % 10]) << "the next block goes on where this one stopped";
}

TEST_F(ModAudio, LongBuffersAreMixedInBlocksOf1024) {
    // At 1500 samples the clip crosses the border at 1024 and ends inside the second block, so
    // both its carried position and its end in mid-block are tested.
    std::vector<int16_t> ramp(1500);
    std::iota(ramp.begin(), ramp.end(), int16_t{0});
    const int clip = gba_mod_audio_register_pcm_s16_mono(ramp.data(), ramp.size(), kRate);
    ASSERT_EQ(gba_mod_audio_set_enabled(clip, 1), 1);
    ASSERT_EQ(gba_mod_audio_play(clip, 100, 0), 1);
    Feed feed{7, 0, {}};
    playing_stream(&feed, 200);

    const std::vector<int16_t> out = mixed(std::vector<int16_t>(2500, 0));
    EXPECT_EQ(feed.asked, (std::vector<uint32_t>{1024, 1024, 452}));
    // The stream adds 7 at volume 200, so 14 throughout: sample 1499 is 1513, and sample 1500,
    // past the clip's end, is 14.
    for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], (k < ramp.size() ? ramp[k] : 0) + 14) << k;
}

TEST_F(ModAudio, AStreamThatAnswersWrongStops) {
    const struct {
        int extra;
        int16_t first;  // what the first block's samples hear
        int16_t last;   // and its last sample
    } cases[] = {{0, 5, 5}, {-1, 5, 0}, {1, 0, 0}};
    for (const auto& c : cases) {
        gba_mod_audio_reset();
        Feed feed{5, c.extra, {}};
        playing_stream(&feed);
        const std::vector<int16_t> out = mixed(std::vector<int16_t>(8, 0));
        EXPECT_EQ(out.front(), c.first) << c.extra;
        EXPECT_EQ(out.back(), c.last) << c.extra;
        mixed(std::vector<int16_t>(8, 0));
        // The second mix asks a stopped stream nothing, so its count of requests stays at 1.
        EXPECT_EQ(feed.asked.size(), c.extra == 0 ? 2u : 1u) << "a wrong answer ends the stream: " << c.extra;
    }
}

TEST_F(ModAudio, OnlyTheFirstPluginOfAnActivationOwnsTheStream) {
    Feed first;
    Feed second;
    EXPECT_EQ(gba_mod_audio_stream_register_s16_mono(feed_stream, &first), 0u) << "outside any activation";
    uint64_t handle = 0;
    {
        Activation plugin;
        // A refused null callback does not use up the activation, as the next registration shows.
        EXPECT_EQ(gba_mod_audio_stream_register_s16_mono(nullptr, &first), 0u);
        handle = gba_mod_audio_stream_register_s16_mono(silent_stream, nullptr);
        ASSERT_GT(handle, 0xFFFFu);
        EXPECT_EQ(gba_mod_audio_stream_register_s16_mono(feed_stream, &first), handle) << "same plugin, new callback";
    }
    {
        Activation later_plugin;
        EXPECT_EQ(gba_mod_audio_stream_register_s16_mono(feed_stream, &second), 0u);
    }
    ASSERT_EQ(gba_mod_audio_stream_set_enabled(handle, 1), 1);
    ASSERT_EQ(gba_mod_audio_stream_play(handle, 100), 1);
    // One mix tells which callback is in force: the first feed replaced silent_stream under the
    // same handle, and the later plugin's refused attempt changed nothing.
    mixed_one(0);
    EXPECT_EQ(first.asked.size(), 1u);
    EXPECT_TRUE(second.asked.empty());
}

TEST_F(ModAudio, ANestedBracketStaysInItsPluginsActivation) {
    Activation plugin;
    const uint64_t handle = gba_mod_audio_stream_register_s16_mono(silent_stream, nullptr);
    ASSERT_NE(handle, 0u);
    {
        Activation nested;
        EXPECT_EQ(gba_mod_audio_stream_register_s16_mono(silent_stream, nullptr), handle);
    }
    // The inner end must not close the outer bracket, nor may the inner begin count as another
    // plugin; either would turn this answer into 0.
    EXPECT_EQ(gba_mod_audio_stream_register_s16_mono(silent_stream, nullptr), handle);
}

TEST_F(ModAudio, AnUnmatchedEndLeavesNoActivationOpen) {
    // An end with nothing open must not be remembered. If it were counted as -1, the next begin
    // would only reach 0 and the registration inside it would be refused.
    engine::end_stream_activation();
    EXPECT_EQ(gba_mod_audio_stream_register_s16_mono(silent_stream, nullptr), 0u);
    {
        Activation plugin;
        EXPECT_NE(gba_mod_audio_stream_register_s16_mono(silent_stream, nullptr), 0u);
    }
    EXPECT_EQ(gba_mod_audio_stream_register_s16_mono(silent_stream, nullptr), 0u);
}

TEST_F(ModAudio, AResetClosesAnActivationLeftOpen) {
    // Called directly, since an Activation object would add its own end after the reset.
    engine::begin_stream_activation();
    gba_mod_audio_reset();
    EXPECT_EQ(gba_mod_audio_stream_register_s16_mono(silent_stream, nullptr), 0u);
}

TEST_F(ModAudio, AStreamPlaysOnlyWhileEnabled) {
    Feed feed{9, 0, {}};
    const uint64_t handle = register_stream(&feed);
    EXPECT_EQ(gba_mod_audio_stream_play(handle, 100), 0) << "a new stream starts disabled";
    ASSERT_EQ(gba_mod_audio_stream_set_enabled(handle, 1), 1);
    ASSERT_EQ(gba_mod_audio_stream_play(handle, 300), 1);
    EXPECT_EQ(mixed_one(0), 18) << "volume clamped to 200";
    ASSERT_EQ(gba_mod_audio_stream_stop(handle), 1);
    EXPECT_EQ(mixed_one(0), 0);
    // Plays again without being enabled again: stopping leaves the enabled state alone, while
    // disabling below also blocks the next play.
    ASSERT_EQ(gba_mod_audio_stream_play(handle, 100), 1);
    ASSERT_EQ(gba_mod_audio_stream_set_enabled(handle, 0), 1);
    EXPECT_EQ(mixed_one(0), 0) << "disabling stops it";
    EXPECT_EQ(gba_mod_audio_stream_play(handle, 100), 0);
}

TEST_F(ModAudio, AResetRetiresTheStreamAndDisablesClips) {
    const int clip = enabled_clip(40);
    Feed feed{3, 0, {}};
    const uint64_t old = playing_stream(&feed);
    // At half gain the native 1000 would come out as 500, so the 1000 expected after the reset
    // proves that the gain went back to 100 as well.
    ASSERT_EQ(gba_mod_audio_stream_set_native_gain_percent(old, 50), 1);
    ASSERT_EQ(gba_mod_audio_play(clip, 100, 1), 1);

    gba_mod_audio_reset();
    EXPECT_EQ(mixed_one(1000), 1000) << "silent, at full native gain";
    EXPECT_EQ(gba_mod_audio_play(clip, 100, 1), 0) << "clips are disabled";
    EXPECT_EQ(gba_mod_audio_stream_set_enabled(old, 1), 0);
    EXPECT_EQ(gba_mod_audio_stream_play(old, 100), 0);
    EXPECT_EQ(gba_mod_audio_stream_stop(old), 0);
    EXPECT_EQ(gba_mod_audio_stream_set_native_gain_percent(old, 10), 0);
    EXPECT_EQ(gba_mod_audio_stream_set_enabled(0, 1), 0);
    const uint64_t fresh = register_stream(&feed);
    EXPECT_NE(fresh, 0u);
    EXPECT_NE(fresh, old);

    ASSERT_EQ(gba_mod_audio_set_enabled(clip, 1), 1);
    ASSERT_EQ(gba_mod_audio_play(clip, 100, 1), 1);
    EXPECT_EQ(mixed_one(0), 40) << "its samples stayed registered";
}

TEST_F(ModAudio, AStateLoadStopsPlaybackButKeepsClipsAndStream) {
    const int clip = enabled_clip(40);
    Feed feed{3, 0, {}};
    const uint64_t handle = playing_stream(&feed);
    // With the game's sound at gain 0, the 1000 vanishes and only 40 from the clip and 3 from the
    // stream remain.
    ASSERT_EQ(gba_mod_audio_stream_set_native_gain_percent(handle, 0), 1);
    ASSERT_EQ(gba_mod_audio_play(clip, 100, 1), 1);
    ASSERT_EQ(mixed_one(1000), 43);

    gba_mod_audio_on_savestate_load();
    EXPECT_EQ(mixed_one(1000), 1000) << "silent, at full native gain";
    EXPECT_EQ(gba_mod_audio_play(clip, 100, 1), 1) << "the clip stays enabled";
    EXPECT_EQ(gba_mod_audio_stream_play(handle, 100), 1) << "the stream stays registered and enabled";
    EXPECT_EQ(mixed_one(1000), 1043);
}

TEST_F(ModAudio, InitialisingTheModRuntimeResetsModAudio) {
    const int clip = enabled_clip(40);
    ASSERT_EQ(gba_mod_audio_play(clip, 100, 1), 1);
    std::string error;
    const std::filesystem::path nowhere = std::filesystem::temp_directory_path() / "mod-audio-no-mods";
    // Initialisation fails for want of a game id, yet the audio must be reset all the same. The
    // refused play below tells a reset from a mere stop, which would leave the clip enabled.
    EXPECT_FALSE(kelvarune::mod_runtime_initialize(nowhere, "", "", &error)) << "no game id";
    EXPECT_EQ(mixed_one(0), 0);
    EXPECT_EQ(gba_mod_audio_play(clip, 100, 1), 0);
}

// Handles from a scripted source: each value is one handle, drawn as its two halves; kFails
// is a draw that fails.
constexpr uint64_t kFails = UINT64_MAX;
// The word source takes no user pointer, so the script and the position within a value have to be
// globals.
std::deque<uint64_t> g_script;
bool g_half_pending = false;

bool scripted_word(uint32_t* word) {
    // An exhausted script counts as a failing source, so a draw more than the test planned gives
    // handle 0 rather than a made-up value.
    if (g_script.empty()) return false;
    if (g_script.front() == kFails) {
        g_script.pop_front();
        return false;
    }
    if (!g_half_pending) {
        *word = static_cast<uint32_t>(g_script.front() >> 32);
    } else {
        *word = static_cast<uint32_t>(g_script.front());
        // The value leaves the script only after its low half. For 0x1234'0000'0001 the words are
        // 0x1234 and then 1.
        g_script.pop_front();
    }
    g_half_pending = !g_half_pending;
    return true;
}

uint64_t scripted_handle(std::deque<uint64_t> script) {
    g_script = std::move(script);
    // A draw cut short could leave a half pending, and the new script would then start with the
    // low half of its first value.
    g_half_pending = false;
    engine::set_random_word_source(scripted_word);
    // This feed dies on return while the stream stays registered, so the handle is for comparing
    // only and must not be played.
    Feed feed;
    return register_stream(&feed);
}

TEST_F(ModAudio, AHandleIsAbove0xFFFFAndDrawnAtMost32Times) {
    // 0 and 0xFFFF are drawn and passed over; 0x10000 is the smallest value accepted.
    EXPECT_EQ(scripted_handle({0, 0xFFFF, 0x10000}), 0x10000u);
    gba_mod_audio_reset();
    EXPECT_EQ(scripted_handle({0x1234'0000'0001}), 0x1234'0000'0001u) << "the high half comes first";
    gba_mod_audio_reset();
    EXPECT_EQ(scripted_handle(std::deque<uint64_t>(32, 5)), 0u) << "32 tries at most";
    // No reset is needed before this script or the next, because an attempt that ends in 0
    // registers no stream. Asking again after the failure would have found 0x30000.
    EXPECT_EQ(scripted_handle({kFails, 0x30000}), 0u) << "a failing source is not asked again";
    std::deque<uint64_t> late(31, 5);
    late.push_back(0x20000);
    EXPECT_EQ(scripted_handle(late), 0x20000u) << "the 32nd try still counts";
}

TEST_F(ModAudio, TheLast64RetiredHandlesAreNotReused) {
    constexpr uint64_t kFirst = 0xABCD'0000;
    ASSERT_EQ(scripted_handle({kFirst}), kFirst);
    gba_mod_audio_reset();
    for (uint64_t i = 1; i < 64; ++i) {
        // Each round offers the first handle before a new one. Getting the new one proves that the
        // first was refused, and the reset then retires one more.
        ASSERT_EQ(scripted_handle({kFirst, kFirst + i}), kFirst + i) << "retired " << i << " handles ago";
        gba_mod_audio_reset();
    }
    // By now 64 handles are retired, kFirst to kFirst + 63, and the oldest still counts. Retiring
    // kFirst + 64 pushes it out, so the last draw may return it.
    EXPECT_EQ(scripted_handle({kFirst, kFirst + 64}), kFirst + 64) << "still among the last 64";
    gba_mod_audio_reset();
    EXPECT_EQ(scripted_handle({kFirst}), kFirst) << "65 handles later it may come back";
}

}  // namespace

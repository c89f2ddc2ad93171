// The sound chip with its master enable clear: no sample events are scheduled, yet every
// output (the drained stream, the capture ring, the AUD0 payload, the FIFOs fed by timer DMA)
// is what a chip stepped through every sample event would give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/sha1.h"
#include "base/snapshot.h"
#include "gba/bus/gba_bus.h"

namespace {

using gba::GbaAudio;

struct Write {
    uint64_t at;
    uint32_t offset;
    uint32_t value;
    int width;  // 2 or 4
};

// FIFO A on timer 0 (every 700 cycles, so overflows land in every slot) refilled by DMA 1
// from a ramp in EWRAM, channel 2 triggered while the master enable is still clear, then the
// chip switched on and off in the middle of events, with a rate change while off and off
// stretches, some without timer events, long enough to wrap the output ring and the capture
// ring.
const std::vector<Write> kScript = {
    {0, 0x080, 0xFF77, 2},
    {0, 0x082, 0x0B06, 2},  // PSG full, FIFO A full volume on both sides, timer 0, queue reset
    {0, 0x0BC, 0x02000000, 4},
    {0, 0x0C0, 0x040000A0, 4},
    {0, 0x0C4, 0xB6400000, 4},  // DMA 1: enable, special timing, 32-bit, repeat, dest fixed
    {0, 0x100, 0x0000FD44, 4},  // timer 0: reload -700, counting every cycle
    {0, 0x102, 0x0080, 2},
    {0, 0x068, 0xF0B0, 2},
    {5000, 0x06C, 0x8650, 2},
    {37001, 0x088, 0x4200, 2},
    {2000333, 0x084, 0x0080, 2},
    {2000333, 0x06C, 0x8650, 2},
    {2500777, 0x084, 0x0000, 2},
    {2500900, 0x080, 0xFF33, 2},
    {2600000, 0x102, 0x0000, 2},  // no timer events: the chip is off for millions of cycles at a time
    {7600000, 0x080, 0xFF77, 2},
    {7650000, 0x084, 0x0080, 2},
    {7650000, 0x06C, 0x8650, 2},
    {7650700, 0x084, 0x0000, 2},  // the event keeps its first samples, the next ones are silent
    {7700000, 0x080, 0xFF33, 2},
    {70000000, 0x102, 0x0080, 2},
    {80000511, 0x084, 0x0080, 2},
    {80000511, 0x068, 0xF7B0, 2},
    {80000511, 0x06C, 0x8600, 2},
};
constexpr uint64_t kScriptEnd = 81000000;

template <typename T> std::string hash(const std::vector<T>& v) {
    return gba::sha1(v.data(), v.size() * sizeof(T)).hex();
}

// A bus whose sound chip is stepped as the device ticker does: up to the next timer event or
// the chip's own next event, whichever comes first.
class Rig {
public:
    // `every_event` ends a step at each sample event whether it is scheduled or not, and arms
    // the MP2K shadow so that every event runs the full mix: the chip before the skip.
    explicit Rig(bool every_event) : every_event_(every_event) {
        bus->io.bus = bus.get();
        for (uint32_t i = 0; i < sizeof bus->ewram; ++i) bus->ewram[i] = static_cast<uint8_t>(i * 7 + 3);
        if (every_event) {
            audio().configure_shadow({{0x100, 0x03000001}}, rom_.data(), rom_.size(), bus->ewram, sizeof bus->ewram,
                                     bus->iwram, sizeof bus->iwram, true);
        }
    }

    GbaAudio& audio() { return bus->audio; }

    // The script's writes in order, with the output drained and the state saved before each.
    void play(const std::vector<Write>& script, uint64_t end) {
        for (const Write& w : script) {
            run_to(w.at);
            drain();
            payloads.push_back(hash(payload()));
            if (w.width == 2) bus->write16(0x04000000 + w.offset, static_cast<uint16_t>(w.value));
            if (w.width == 4) bus->write32(0x04000000 + w.offset, w.value);
        }
        run_to(end);
        drain();
    }

    void run_to(uint64_t t) {
        while (now_ < t) {
            const uint32_t sample =
                every_event_ ? audio().cycles_until_next_sample_event() : audio().cycles_until_next_sample();
            const auto step = static_cast<uint32_t>(
                std::min<uint64_t>({t - now_, sample, bus->io.cycles_until_next_timer_event()}));
            audio().tick(step);
            bus->io.tick_timers(step);
            now_ += step;
            ++steps;
        }
    }

    // Samples and their rates, block by block.
    void drain() {
        int16_t block[2048];
        uint32_t rate = 0;
        size_t n;
        while ((n = audio().drain_sample_block(block, 2048, &rate)) > 0) {
            stream.insert(stream.end(), block, block + n);
            rates.push_back(static_cast<int16_t>(n));
            rates.push_back(static_cast<int16_t>(rate >> 15));
        }
    }

    std::vector<GbaAudio::CapSample> capture() const {
        std::vector<GbaAudio::CapSample> records(GbaAudio::kCaptureSize);
        uint64_t first = 0;
        records.resize(bus->audio.query_capture(0, records.size(), records.data(), &first));
        return records;
    }

    std::vector<uint8_t> payload() const {
        kelvarune::debug::SnapshotWriter w;
        bus->audio.serialize(w);
        return w.data;
    }

    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::vector<int16_t> stream;
    std::vector<int16_t> rates;
    std::vector<std::string> payloads;
    uint64_t steps = 0;

private:
    bool every_event_;
    uint64_t now_ = 0;
    std::vector<uint8_t> rom_ = std::vector<uint8_t>(0x200);
};

// Index of the first element that differs, or the shorter length; the vectors are too long
// to print whole.
template <typename T> size_t first_difference(const std::vector<T>& a, const std::vector<T>& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0) return i;
    }
    return n;
}

void expect_same(const GbaAudio::FifoDebugState& a, const GbaAudio::FifoDebugState& b) {
    EXPECT_EQ(a.write_index, b.write_index);
    EXPECT_EQ(a.read_index, b.read_index);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.current_word, b.current_word);
    EXPECT_EQ(a.bytes_left, b.bytes_left);
    EXPECT_EQ(std::memcmp(a.slots, b.slots, sizeof a.slots), 0);
}

// Off and with no shadow to feed, the chip asks for no events; the boundary stays where it was.
TEST(AudioSoundOff, EventsAreScheduledOnlyWhileTheChipIsOnOrTheShadowArmed) {
    struct Case {
        const char* name;
        std::vector<uint8_t> soundcnt_x;  // written in order after 700 cycles
        bool shadow;
        bool scheduled;
    };
    const Case cases[] = {
        {"power-on", {}, false, false},
        {"switched on", {0x80}, false, true},
        {"switched off again", {0x80, 0x00}, false, false},
        {"off with the shadow armed", {}, true, true},
    };
    const std::vector<uint8_t> rom(0x200);
    for (const Case& k : cases) {
        auto bus = std::make_unique<gba::GbaBus>();
        GbaAudio& a = bus->audio;
        if (k.shadow) {
            a.configure_shadow({{0x100, 0x03000001}}, rom.data(), rom.size(), bus->ewram, sizeof bus->ewram,
                               bus->iwram, sizeof bus->iwram, true);
        }
        a.tick(700);
        EXPECT_EQ(a.samples_emitted(), 2u) << k.name << ": the power-on event runs in any case";
        for (uint8_t v : k.soundcnt_x) a.write_io8(0x84, v);
        EXPECT_EQ(a.cycles_until_next_sample_event(), 1024u - 700) << k.name;
        EXPECT_EQ(a.cycles_until_next_sample(), k.scheduled ? 1024u - 700 : GbaAudio::kNoEvent) << k.name;
        a.tick(5 * 1024 + 10);
        EXPECT_EQ(a.samples_emitted(), 12u) << k.name << ": every event passed is emitted";
        EXPECT_EQ(a.cycle_accumulator(), 710u) << k.name;
    }
}

TEST(AudioSoundOff, SkippedEventsLeaveEveryOutputAsSteppedEvents) {
    Rig skip(false);
    Rig stepped(true);
    ASSERT_TRUE(stepped.audio().shadow_armed());
    for (Rig* r : {&skip, &stepped}) r->play(kScript, kScriptEnd);

    const auto expect_equal = [](const auto& a, const auto& b, const char* what) {
        EXPECT_EQ(a.size(), b.size()) << what;
        EXPECT_EQ(first_difference(a, b), std::min(a.size(), b.size())) << what << " differ from this index";
    };
    expect_equal(skip.stream, stepped.stream, "drained samples");
    expect_equal(skip.rates, stepped.rates, "block lengths and rates");
    EXPECT_EQ(skip.payloads, stepped.payloads) << "AUD0 payloads before each write";
    expect_equal(skip.payload(), stepped.payload(), "final AUD0 payloads");
    const std::vector<GbaAudio::CapSample> capture = skip.capture();
    EXPECT_EQ(capture.size(), GbaAudio::kCaptureSize);
    expect_equal(capture, stepped.capture(), "capture records");
    EXPECT_EQ(skip.audio().samples_emitted(), stepped.audio().samples_emitted());
    expect_same(skip.audio().debug_fifo_state(0), stepped.audio().debug_fifo_state(0));
    EXPECT_EQ(skip.bus->io.dma_source[1], stepped.bus->io.dma_source[1]) << "the same DMA refills";
    EXPECT_GT(skip.bus->io.dma_source[1], 0x02000000u + 4 * 4000) << "the FIFO was fed while the timer ran";
    EXPECT_GT(std::count_if(skip.stream.begin(), skip.stream.end(), [](int16_t v) { return v != 0; }), 5000);
    EXPECT_LT(skip.steps + 70000, stepped.steps) << "no steps end at the events of the off stretch";

    // As the chip gave them before sample events could be skipped.
    EXPECT_EQ(hash(skip.stream), "55109d8f3e141c6dc95ac1d8fbd4f337c6969ff4");
    EXPECT_EQ(hash(skip.payload()), "d7f8018729412137699dd1af650993501a3407e4");
    EXPECT_EQ(hash(capture), "f4da6802f1fa207479d4355442df658aaa8935ec");
}

// The chip left off long enough for the capture ring to wrap over the sound it held: read while
// still off, every record of the off stretch is silence, as written at each event.
TEST(AudioSoundOff, CaptureReadWhileOffShowsTheSilenceOverWhatTheRingHeld) {
    const std::vector<Write> until_off(kScript.begin(), kScript.begin() + 20);  // off from 7,700,000 on
    const uint64_t end = 7700000 + 1024ull * GbaAudio::kCaptureSize / 2 * 3 / 2;
    Rig skip(false);
    Rig stepped(true);
    for (Rig* r : {&skip, &stepped}) r->play(until_off, end);
    const std::vector<GbaAudio::CapSample> capture = skip.capture();
    const std::vector<GbaAudio::CapSample> reference = stepped.capture();
    ASSERT_EQ(capture.size(), GbaAudio::kCaptureSize);
    ASSERT_EQ(reference.size(), GbaAudio::kCaptureSize);
    EXPECT_EQ(first_difference(capture, reference), capture.size());
    EXPECT_TRUE(std::all_of(capture.begin(), capture.end(), [](const GbaAudio::CapSample& c) {
        return c.mixed == 0 && c.channel[1] == 0 && c.fifo_a == 0;
    }));
}

}  // namespace

// The resampling bridge alone: result codes, ring size, the start gate, the rate controller's
// limits, overflow, the length of an underrun stretch, the 3 ms fades, and the fidelity of a
// resampled tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

#include "host/audio/audio_output.h"
#include "host/audio/resampling_bridge.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kIn = 65536.0;

struct Bridge {
    explicit Bridge(const rab_config& c) { code = rab_init(&b, &c); }
    ~Bridge() { rab_free(&b); }
    rab_bridge b{};
    int code = -1;
};

rab_config host(double output_rate = 48000.0) { return kelvarune::host_bridge_config(output_rate); }

std::vector<int16_t> tone(size_t frames, double hz, double amplitude, size_t first = 0, int channels = 1,
                          double right_hz = 0.0) {
    std::vector<int16_t> out(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(first + i) / kIn;
        out[i * channels] = static_cast<int16_t>(std::lrint(amplitude * 32767.0 * std::sin(2 * kPi * hz * t)));
        if (channels == 2) {
            out[i * channels + 1] =
                static_cast<int16_t>(std::lrint(amplitude * 32767.0 * std::sin(2 * kPi * right_hz * t)));
        }
    }
    return out;
}

void push_ms(rab_bridge& b, double ms, double hz = 440.0) {
    const size_t frames = static_cast<size_t>(ms * kIn / 1000.0);
    const std::vector<int16_t> t = tone(frames, hz, 0.5, static_cast<size_t>(b.write_pos));
    rab_push(&b, t.data(), static_cast<int>(frames));
}

std::vector<int16_t> pull(rab_bridge& b, int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * b.cfg.channels);
    EXPECT_EQ(rab_pull(&b, out.data(), frames), frames);
    return out;
}

double rms(const std::vector<int16_t>& v, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, v.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

struct InitCase {
    const char* name;
    std::function<void(rab_config&)> change;
    int code;
};

const InitCase kInitCases[] = {
    {"host_values", [](rab_config&) {}, RAB_OK},
    {"stereo", [](rab_config& c) { c.channels = 2; }, RAB_OK},
    {"three_channels", [](rab_config& c) { c.channels = 3; }, RAB_BAD_CHANNELS},
    {"no_channels", [](rab_config& c) { c.channels = 0; }, RAB_BAD_CHANNELS},
    {"odd_taps", [](rab_config& c) { c.taps = 31; }, RAB_BAD_TAPS},
    {"two_taps", [](rab_config& c) { c.taps = 2; }, RAB_BAD_TAPS},
    {"four_taps", [](rab_config& c) { c.taps = 4; }, RAB_OK},
    {"fifteen_phases", [](rab_config& c) { c.phases = 15; }, RAB_BAD_PHASES},
    {"no_output_rate", [](rab_config& c) { c.output_rate = 0; }, RAB_BAD_RATE},
    {"negative_input_rate", [](rab_config& c) { c.input_rate = -1; }, RAB_BAD_RATE},
    {"nan_rate", [](rab_config& c) { c.output_rate = std::nan(""); }, RAB_BAD_RATE},
};

void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

class BridgeInit : public testing::TestWithParam<InitCase> {};

TEST_P(BridgeInit, ResultCode) {
    rab_config c = host();
    GetParam().change(c);
    Bridge bridge(c);
    EXPECT_EQ(bridge.code, GetParam().code);
    EXPECT_EQ(bridge.b.ring != nullptr, GetParam().code == RAB_OK);
}

INSTANTIATE_TEST_SUITE_P(Cases, BridgeInit, testing::ValuesIn(kInitCases),
                         [](const testing::TestParamInfo<InitCase>& info) { return std::string(info.param.name); });

TEST(BridgeInit, NullPointersAndDefaults) {
    rab_config c = host();
    rab_bridge b{};
    EXPECT_EQ(rab_init(nullptr, &c), RAB_NULL);
    EXPECT_EQ(rab_init(&b, nullptr), RAB_NULL);
    rab_free(nullptr);
    rab_config d{};
    d.start_ms = 123.0;
    rab_config_defaults(&d);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.input_rate, 48000.0);
    EXPECT_EQ(d.taps, 32);
    EXPECT_EQ(d.phases, 512);
    EXPECT_EQ(d.target_ms, 50.0);
    EXPECT_EQ(d.max_stretch_ms, 80.0);
    EXPECT_EQ(d.reserved_b, 105.0);
    EXPECT_EQ(d.start_ms, 123.0) << "the caller's start fill is left alone";
}

TEST(BridgeInit, RingFilterAndStartingPosition) {
    Bridge bridge(host());
    const rab_bridge& b = bridge.b;
    ASSERT_EQ(bridge.code, RAB_OK);
    EXPECT_EQ(b.capacity, 19039);
    EXPECT_EQ(b.half, 16);
    EXPECT_EQ(b.read_pos, 15.0);
    EXPECT_DOUBLE_EQ(b.step, 65536.0 / 48000.0);
    EXPECT_EQ(b.start_fill_ms, 250.0);
    for (int j = 0; j < b.cfg.phases; j += 37) {
        double sum = 0.0;
        for (int t = 0; t < b.cfg.taps; ++t) sum += b.filter[j * b.cfg.taps + t];
        EXPECT_NEAR(sum, 1.0, 1e-5) << "phase " << j;
    }
    // Phase 0 is centred on tap half - 1, the sample at the read position itself.
    EXPECT_GT(b.filter[b.half - 1], 0.6f);
}

TEST(BridgeStart, SilentUntilTheStartFillThenSounding) {
    Bridge bridge(host());
    rab_bridge& b = bridge.b;
    push_ms(b, 240.0);
    std::vector<int16_t> out = pull(b, 480);
    EXPECT_EQ(rms(out), 0.0);
    EXPECT_EQ(b.started, 0);
    EXPECT_EQ(b.underrun_frames, 0u);
    push_ms(b, 20.0);
    out = pull(b, 960);
    EXPECT_EQ(b.started, 1);
    // The 3 ms fade-in: 144 frames at 48 kHz from silence to full level.
    EXPECT_EQ(b.gain_ramp, 1.0);
    EXPECT_LT(rms(out, 0, 48), rms(out, 480, 960) / 2);
    EXPECT_GT(rms(out, 480, 960), 0.5 * 32767 / std::sqrt(2.0) * 0.95);
}

TEST(BridgeController, DeadBandAndLimits) {
    {
        Bridge bridge(host());
        rab_bridge& b = bridge.b;
        b.started = 1;
        // 60.5 ms of input ahead of the read position: inside the 1 ms dead band.
        const int frames = static_cast<int>(60.5 * kIn / 1000.0) + 15;
        const std::vector<int16_t> silence(static_cast<size_t>(frames), 0);
        rab_push(&b, silence.data(), frames);
        for (int i = 0; i < 50; ++i) pull(b, 0);
        EXPECT_NEAR(b.fill_ms_at_pull, 60.5, 0.02);
        EXPECT_EQ(b.smoothed_error, 0.0);
        EXPECT_EQ(b.adjust, 0.0);
    }
    Bridge bridge(host());
    rab_bridge& b = bridge.b;
    const int frames = static_cast<int>(120.0 * kIn / 1000.0) + 15;
    const std::vector<int16_t> silence(static_cast<size_t>(frames), 0);
    rab_push(&b, silence.data(), frames);
    double previous = 0.0;
    for (int i = 0; i < 100; ++i) {
        pull(b, 0);  // steers without consuming
        EXPECT_LE(b.adjust - previous, 0.00009 + 1e-12) << i;
        previous = b.adjust;
    }
    EXPECT_NEAR(b.smoothed_error, 1.0, 0.01);
    EXPECT_DOUBLE_EQ(b.adjust, 0.005);
    rab_stats s{};
    rab_get_stats(&b, &s);
    EXPECT_DOUBLE_EQ(s.adjust, 0.005);
    EXPECT_DOUBLE_EQ(b.step, 65536.0 / 48000.0 * 1.005);
}

TEST(BridgeOverflow, DropsTheOldestFramesOneByOne) {
    Bridge bridge(host());
    rab_bridge& b = bridge.b;
    const int frames = static_cast<int>(b.capacity) + 100;
    std::vector<int16_t> ramp(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) ramp[i] = static_cast<int16_t>(i % 30000);
    rab_push(&b, ramp.data(), frames / 2);
    rab_push(&b, ramp.data() + frames / 2, frames - frames / 2);
    // Dropping starts once capacity - 1 frames lie unread ahead of the read position (15).
    EXPECT_EQ(b.overflow_drops, 100u - 15u + 1u);
    EXPECT_EQ(static_cast<double>(b.write_pos) - b.read_pos, static_cast<double>(b.capacity - 1));
    EXPECT_EQ(b.frames_pushed, static_cast<uint64_t>(frames));
    // The newest frame is still in the ring.
    EXPECT_FLOAT_EQ(b.ring[(frames - 1) % b.capacity], ramp[frames - 1] / 32768.0f);
}

TEST(BridgeStretch, RepeatsAPeriodForAtMost80MsThenFadesOut) {
    Bridge bridge(host());
    rab_bridge& b = bridge.b;
    push_ms(b, 260.0, 200.0);  // 5 ms period, inside the searched 5-25 ms
    // Drain the input, then keep pulling with nothing new.
    while (b.underrun_frames == 0 && b.frames_pulled < 48000) pull(b, 480);
    EXPECT_EQ(b.stretch_events, 1u);
    EXPECT_EQ(b.stretched_frames, 3840u) << "trunc(80 ms x 48 kHz)";
    EXPECT_GE(b.stretch_period, 5 * kIn / 1000.0 - 1);
    EXPECT_LE(b.stretch_period, 25 * kIn / 1000.0);
    // The repeated period of a 200 Hz tone is a whole number of its cycles (327.68 frames each).
    const double cycles = b.stretch_period / (kIn / 200.0);
    EXPECT_NEAR(cycles, std::round(cycles), 0.05);
    const std::vector<int16_t> after = pull(b, 480);
    EXPECT_EQ(rms(after, 144), 0.0) << "silent 3 ms after the stretch ended";
    EXPECT_GT(b.underrun_frames, 480u);
    // New input ends the stretch and sounds again after its own fade-in.
    push_ms(b, 100.0, 200.0);
    const std::vector<int16_t> back = pull(b, 960);
    EXPECT_EQ(b.stretching, 0);
    EXPECT_EQ(b.stretch_frames, 0u);
    EXPECT_GT(rms(back, 480), 10000.0);
}

TEST(BridgeStretch, StretchedOutputKeepsTheToneLevel) {
    Bridge bridge(host());
    rab_bridge& b = bridge.b;
    push_ms(b, 260.0, 200.0);
    std::vector<int16_t> out;
    while (b.stretched_frames == 0) out = pull(b, 48);
    const std::vector<int16_t> stretched = pull(b, 2400);
    EXPECT_EQ(b.underrun_frames, 0u);
    EXPECT_NEAR(rms(stretched), 0.5 * 32767 / std::sqrt(2.0), 1500.0);
}

// The ring read straight where the filter's taps straddle its end: every output frame equals the
// sum over the taps taken slot by slot with the index wrapped, in mono and in stereo.
class BridgeWrap : public testing::TestWithParam<int> {};

double reference_tap_sum(const rab_bridge& b, double p, int ch) {
    const int64_t base = static_cast<int64_t>(std::floor(p));
    const int32_t phase = std::min(static_cast<int32_t>((p - static_cast<double>(base)) * b.cfg.phases),
                                   b.cfg.phases - 1);
    double sum = 0.0;
    for (int32_t t = 0; t < b.cfg.taps; ++t) {
        const int64_t i = (base - b.half + 1 + t) % b.capacity;
        sum += b.filter[phase * b.cfg.taps + t] * b.ring[i * b.cfg.channels + ch];
    }
    return sum;
}

TEST_P(BridgeWrap, OutputAcrossTheRingsEndEqualsTheWrappedTapSum) {
    rab_config c = host();
    c.channels = GetParam();
    Bridge bridge(c);
    rab_bridge& b = bridge.b;
    ASSERT_EQ(bridge.code, RAB_OK);
    const std::vector<int16_t> t = tone(static_cast<size_t>(b.capacity) - 200, 440.0, 0.5, 0, c.channels, 660.0);
    rab_push(&b, t.data(), static_cast<int>(b.capacity) - 200);
    b.started = 1;
    b.gain_ramp = 1.0;
    b.read_pos = static_cast<double>(b.capacity) - 300.25;  // walks on to 40 frames past the ring's end
    rab_push(&b, t.data(), 400);
    int checked = 0;
    while (b.read_pos < static_cast<double>(b.capacity) + 40.0) {
        const double p = b.read_pos;
        int16_t out[2] = {};
        ASSERT_EQ(rab_pull(&b, out, 1), 1);
        for (int ch = 0; ch < c.channels; ++ch) {
            const long want = std::lrint(reference_tap_sum(b, p, ch) * 32768.0);
            ASSERT_EQ(out[ch], static_cast<int16_t>(std::clamp<long>(want, -32768, 32767)))
                << "at " << p << " ch " << ch;
        }
        ++checked;
    }
    EXPECT_GT(checked, 240);
    EXPECT_EQ(b.stretch_events, 0u);
}

INSTANTIATE_TEST_SUITE_P(Channels, BridgeWrap, testing::Values(1, 2));

// The pitch search compares material on both sides of the ring's end: a signal that repeats every
// 400 frames exactly is repeated with that period, not a neighbour, wherever the ring wraps.
TEST(BridgeStretch, ThePeriodSearchReadsAcrossTheRingsEnd) {
    for (int64_t shift : {0, 150, 700, 1500}) {
        Bridge bridge(host());
        rab_bridge& b = bridge.b;
        std::vector<int16_t> signal(static_cast<size_t>(b.capacity) * 2);
        for (size_t i = 0; i < signal.size(); ++i) {
            const size_t k = i % 400;
            signal[i] = static_cast<int16_t>(k < 130 ? 9000 - 50 * k : (k < 300 ? -6000 + 20 * k : 3000));
        }
        // The search's 1,965 frames end 1,700 - shift frames past the ring's end.
        const int64_t frames = b.capacity + b.half + 1 + 1700 - shift;
        rab_push(&b, signal.data(), static_cast<int>(frames));
        b.started = 1;
        b.read_pos = static_cast<double>(frames);  // nothing left to read: the next pull stretches
        int16_t out[64];
        rab_pull(&b, out, 64);
        EXPECT_EQ(b.stretch_events, 1u) << shift;
        EXPECT_EQ(b.stretch_period, 400.0) << shift;
    }
}

struct FidelityCase {
    const char* name;
    double output_rate;
    int channels;
    double hz;
    double right_hz;
};

void PrintTo(const FidelityCase& c, std::ostream* os) { *os << c.name; }

// Signal-to-noise ratio of channel `ch` against the best-fitting sine of `hz`.
double snr_db(const std::vector<int16_t>& out, int channels, int ch, double hz, double rate) {
    // Least squares over a sin + b cos + c.
    double m[3][3] = {};
    double v[3] = {};
    const size_t n = out.size() / channels;
    for (size_t i = 0; i < n; ++i) {
        const double w = 2 * kPi * hz * static_cast<double>(i) / rate;
        const double basis[3] = {std::sin(w), std::cos(w), 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
            v[r] += basis[r] * out[i * channels + ch];
        }
    }
    for (int p = 0; p < 3; ++p) {
        for (int r = p + 1; r < 3; ++r) {
            const double f = m[r][p] / m[p][p];
            for (int c = 0; c < 3; ++c) m[r][c] -= f * m[p][c];
            v[r] -= f * v[p];
        }
    }
    double x[3];
    for (int r = 2; r >= 0; --r) {
        double s = v[r];
        for (int c = r + 1; c < 3; ++c) s -= m[r][c] * x[c];
        x[r] = s / m[r][r];
    }
    double signal = 0.0;
    double noise = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 2 * kPi * hz * static_cast<double>(i) / rate;
        const double fit = x[0] * std::sin(w) + x[1] * std::cos(w) + x[2];
        signal += fit * fit;
        noise += (out[i * channels + ch] - fit) * (out[i * channels + ch] - fit);
    }
    return 10.0 * std::log10(signal / std::max(noise, 1e-9));
}

class BridgeFidelity : public testing::TestWithParam<FidelityCase> {};

// Frames pushed at 60 per second and pulled at the device's pace, with the rate trim held at
// zero so that the tone keeps its exact pitch.
TEST_P(BridgeFidelity, ResampledToneIsClean) {
    const FidelityCase& f = GetParam();
    rab_config c = host(f.output_rate);
    c.channels = f.channels;
    c.gain = 0.0;
    Bridge bridge(c);
    ASSERT_EQ(bridge.code, RAB_OK);
    rab_bridge& b = bridge.b;
    const size_t in_per_push = 1092;
    const int out_per_pull = static_cast<int>(std::lround(in_per_push * f.output_rate / kIn));
    std::vector<int16_t> out;
    for (int i = 0; i < 40; ++i) {
        const std::vector<int16_t> t =
            tone(in_per_push, f.hz, 0.5, static_cast<size_t>(b.write_pos), f.channels, f.right_hz);
        rab_push(&b, t.data(), static_cast<int>(in_per_push));
        const std::vector<int16_t> o = pull(b, out_per_pull);
        if (b.started && b.gain_ramp == 1.0 && i > 30) out.insert(out.end(), o.begin(), o.end());
    }
    ASSERT_GT(out.size(), 8u * out_per_pull * f.channels) << "nine full-level pulls";
    EXPECT_EQ(b.underrun_frames, 0u);
    EXPECT_GT(snr_db(out, f.channels, 0, f.hz, f.output_rate), 70.0);
    if (f.channels == 2) {
        EXPECT_GT(snr_db(out, 2, 1, f.right_hz, f.output_rate), 70.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BridgeFidelity,
                         testing::Values(FidelityCase{"mono_48000_1k", 48000, 1, 1000, 0},
                                         FidelityCase{"mono_65536_unity", 65536, 1, 1000, 0},
                                         FidelityCase{"mono_22050_1k", 22050, 1, 1000, 0},
                                         FidelityCase{"mono_44100_3k", 44100, 1, 3000, 0},
                                         FidelityCase{"mono_96000_440", 96000, 1, 440, 0},
                                         FidelityCase{"stereo_48000", 48000, 2, 1000, 2500}),
                         [](const testing::TestParamInfo<FidelityCase>& info) { return std::string(info.param.name); });

// A device slower than the console gets the filter's cutoff lowered under its own Nyquist
// frequency: a tone between the two would otherwise fold back into the audible band. At 48 kHz the
// cutoff is 0.92 x 48000 / 65536 of the input's Nyquist frequency, 22.1 kHz.
TEST(BridgeFidelity, TonesAboveTheDeviceNyquistFrequencyAreFilteredOut) {
    struct Case {
        double output_rate, hz, max_db;
    };
    // 30 kHz folds to 18 kHz at 48 kHz and to 14.1 kHz at 44.1 kHz; 12 kHz folds to 975 Hz at 11 kHz.
    const Case cases[] = {{48000, 30000, -40}, {44100, 30000, -40}, {11025, 12000, -40}};
    for (const Case& c : cases) {
        rab_config config = host(c.output_rate);
        config.gain = 0.0;
        Bridge bridge(config);
        rab_bridge& b = bridge.b;
        std::vector<int16_t> out;
        const int out_per_pull = static_cast<int>(std::lround(1092 * c.output_rate / kIn));
        for (int i = 0; i < 40; ++i) {
            const std::vector<int16_t> t = tone(1092, c.hz, 0.5, static_cast<size_t>(b.write_pos));
            rab_push(&b, t.data(), 1092);
            const std::vector<int16_t> o = pull(b, out_per_pull);
            if (b.gain_ramp == 1.0 && i > 30) out.insert(out.end(), o.begin(), o.end());
        }
        ASSERT_GT(out.size(), 1000u) << c.output_rate;
        const double level_db = 20.0 * std::log10(std::max(rms(out), 1e-3) / (0.5 * 32767 / std::sqrt(2.0)));
        EXPECT_LT(level_db, c.max_db) << c.output_rate << " Hz device, " << c.hz << " Hz tone";
    }
}

}  // namespace

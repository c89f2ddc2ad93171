/*
 * Turns pushed 16-bit frames into a steady stream at another rate, holding them in a float ring
 * between rab_push and rab_pull. Each pull first measures how much is waiting and nudges the
 * reading step, so the fill drifts toward the target although the two clocks differ. Output frames
 * are then interpolated through a table of windowed sinc filters; when input runs short, a recent
 * period is looped, and after that the last value is faded out. Positions are absolute frame
 * counts that become ring slots by modulo. Push, pull and the statistics share one rab_bridge
 * without locking, so callers on different threads must serialise them.
 */
#include "host/audio/resampling_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFadeSeconds = 0.003;
constexpr double kSlewPerCall = 0.012;  // the slew's percent per second, per pull

// Peaks at r = 0, where 0.42 + 0.5 + 0.08 gives 1, and is zero from -1 outward and from 1 outward.
double blackman(double r) {
    if (r <= -1.0 || r >= 1.0) return 0.0;
    return 0.42 - 0.5 * std::cos(kPi * (r + 1.0)) + 0.08 * std::cos(2.0 * kPi * (r + 1.0));
}

// Windowed sinc phase by phase, each phase scaled to unity gain.
void build_filter(rab_bridge* b) {
    const rab_config& c = b->cfg;
    // The cutoff is a fraction of the input's Nyquist frequency. When the output rate is lower it
    // shrinks with the ratio, to keep out content the output cannot carry: 65536 to 48000 Hz gives
    // 0.92 * 0.732, about 0.674.
    const double fc = c.input_rate > c.output_rate ? 0.92 * c.output_rate / c.input_rate : 0.92;
    for (int32_t j = 0; j < c.phases; ++j) {
        float* row = b->filter + static_cast<size_t>(j) * c.taps;
        double sum = 0.0;
        for (int32_t t = 0; t < c.taps; ++t) {
            // Distance in input frames from the wanted position to tap t. In phase 0 tap half - 1
            // sits exactly on it, matching the first frame interpolate reads.
            const double x = (t + 1 - b->half) - static_cast<double>(j) / c.phases;
            // At x = 0 the quotient would be 0/0; its limit is fc.
            const double s = std::fabs(x * fc) < 1e-9 ? fc : std::sin(kPi * x * fc) / (kPi * x);
            row[t] = static_cast<float>(blackman(x / b->half) * s);
            sum += row[t];
        }
        if (sum <= 1e-12) continue;
        for (int32_t t = 0; t < c.taps; ++t) row[t] = static_cast<float>(row[t] / sum);
    }
}

// The ring must hold more than the fill at which playback starts, or that fill could not be
// reached. A span of 290 ms at 65536 Hz is 19005 frames, and 32 taps plus 2 make it 19039.
int64_t ring_capacity(const rab_config& c) {
    const double span_ms = std::max(40.0 + c.start_ms, std::max(c.target_ms + 40.0, c.max_ms));
    return static_cast<int64_t>(span_ms * c.input_rate / 1000.0) + c.taps + 2;
}

int validate(const rab_bridge* b, const rab_config* c) {
    if (!b || !c) return RAB_NULL;
    if (c->channels != 1 && c->channels != 2) return RAB_BAD_CHANNELS;
    if (c->taps < 4 || c->taps % 2 != 0) return RAB_BAD_TAPS;
    if (c->phases < 16) return RAB_BAD_PHASES;
    // Written as negations so that NaN is rejected as well as zero and negative rates.
    if (!(c->input_rate > 0.0) || !(c->output_rate > 0.0)) return RAB_BAD_RATE;
    return RAB_OK;
}

// Ring slot of a non-negative absolute frame index.
int64_t slot_of(const rab_bridge* b, int64_t index) { return index % b->capacity; }

// The filtered value of channel `ch` at fractional input position p; indexes below 0 read as 0.
// The taps run over one span of the ring, read straight when the span does not wrap.
double interpolate(const rab_bridge* b, double p, int ch) {
    const int64_t base = static_cast<int64_t>(std::floor(p));
    const int32_t taps = b->cfg.taps;
    // The fraction of p picks the filter row: with 512 phases and 32 taps, p = 100.25 uses row 128
    // over frames 85 to 116. The min keeps the row inside the table should the product round up to
    // the phase count.
    const int32_t phase = std::min(static_cast<int32_t>((p - static_cast<double>(base)) * b->cfg.phases),
                                   b->cfg.phases - 1);
    const float* row = b->filter + static_cast<size_t>(phase) * taps;
    const int channels = b->cfg.channels;
    const int64_t first = base - b->half + 1;
    double sum = 0.0;
    // Close to the start of the stream the taps before frame 0 reuse frame 0, since a negative
    // index has no slot.
    if (first < 0) {
        for (int32_t t = 0; t < taps; ++t)
            sum += row[t] * b->ring[slot_of(b, std::max<int64_t>(0, first + t)) * channels + ch];
        return sum;
    }
    const int64_t start = slot_of(b, first);
    const int64_t straight = std::min<int64_t>(taps, b->capacity - start);
    const float* in = b->ring + start * channels + ch;
    for (int32_t t = 0; t < straight; ++t) sum += row[t] * in[t * channels];
    in = b->ring + ch - straight * channels;
    // The pointer was moved back by the frames already read, so t can run on. With 100 slots, a
    // start at 90 and 32 taps, t = 10 reads slot 0.
    for (int32_t t = static_cast<int32_t>(straight); t < taps; ++t) sum += row[t] * in[t * channels];
    return sum;
}

double toward(double value, double target, double u) {
    return value < target ? std::min(value + u, target) : std::max(value - u, target);
}

struct Frame {
    double left = 0.0;
    double right = 0.0;
};

Frame interpolate_frame(const rab_bridge* b, double p) {
    Frame f;
    f.left = interpolate(b, p, 0);
    if (b->cfg.channels == 2) f.right = interpolate(b, p, 1);
    return f;
}

// A feedback loop run once per pull. A fill above the target gives a positive error and a larger
// step, which drains the ring faster; a fill below it slows the reading. Smoothing, the clamp on
// the correction and the slew limit keep the change of pitch gradual.
void update_rate(rab_bridge* b) {
    const rab_config& c = b->cfg;
    const double fill = rab_fill_ms(b);
    b->fill_ms_at_pull = fill;
    // Nothing clears this flag while the bridge runs, so the long initial fill is waited for once,
    // not after each shortage.
    if (!b->started && fill >= b->start_fill_ms) b->started = 1;
    const bool inside = fill > c.target_ms - c.deadband_ms && fill < c.target_ms + c.deadband_ms;
    const double error = inside ? 0.0 : (fill - c.target_ms) / c.target_ms;
    b->smoothed_error += 12.0 / (c.smoothing_ms + 12.0) * (error - b->smoothed_error);
    const double desired = std::clamp(c.gain * b->smoothed_error, -c.max_adjust, c.max_adjust);
    // With a slew of 1 the correction moves by at most 0.00012 in one pull.
    const double limit = c.slew / 100.0 * kSlewPerCall;
    b->adjust += std::clamp(desired - b->adjust, -limit, limit);
    b->adjust_at_pull = b->adjust;
    // Input frames to advance per output frame: 65536 to 48000 Hz gives 1.3653, and a correction
    // of 0.01 makes it about 1.379.
    b->step = c.input_rate / c.output_rate * (1.0 + b->adjust);
}

struct PeriodRange {
    int64_t min_p, max_p;
};

PeriodRange period_range(const rab_config& c) {
    // Kept at one frame or more, and the longest at no less than the shortest, so the search has
    // at least one candidate. Periods of 5 to 25 ms at 65536 Hz become 327 to 1638 frames.
    const int64_t min_p = std::max<int64_t>(1, static_cast<int64_t>(c.stretch_min_period_ms * c.input_rate / 1000.0));
    return {min_p, std::max<int64_t>(min_p, static_cast<int64_t>(c.stretch_max_period_ms * c.input_rate / 1000.0))};
}

// Frames the pitch search compares at most: the longest period and the window before the end.
int64_t history_frames(const rab_config& c) {
    const PeriodRange r = period_range(c);
    return r.max_p + r.min_p;
}

// Sum of x*y over n floats, in eight lanes so the additions do not wait on each other.
double dot(const float* x, const float* y, int64_t n) {
    float lanes[8] = {};
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (int j = 0; j < 8; ++j) lanes[j] += x[i + j] * y[i + j];
    }
    double sum = 0.0;
    for (; i < n; ++i) sum += double{x[i]} * y[i];
    for (float lane : lanes) sum += lane;
    return sum;
}

// Copies channel 0 of the `count` frames that end at `end` into the history, oldest first.
const float* lay_out_history(rab_bridge* b, int64_t end, int64_t count) {
    const int channels = b->cfg.channels;
    // `end` itself is included, hence the + 1. Laying the frames out in a row lets dot run over
    // them without handling the ring's wrap.
    int64_t slot = slot_of(b, end - count + 1);
    for (int64_t k = 0; k < count; ++k) {
        b->history[k] = b->ring[slot * channels];
        if (++slot == b->capacity) slot = 0;
    }
    return b->history;
}

// The period whose material best matches the last minP frames before `end` (channel 0); ties
// keep the shorter period.
int64_t best_period(rab_bridge* b, int64_t end, int64_t min_p, int64_t max_p) {
    const int64_t span = max_p + min_p;
    const float* h = lay_out_history(b, end, span);
    const float* recent = h + span - min_p;
    const double aa = dot(recent, recent, min_p);
    int64_t best = min_p;
    double best_score = -1e300;
    for (int64_t p = min_p; p <= max_p; ++p) {
        const float* earlier = recent - p;
        // Dividing by both energies compares shape and not loudness. In silence the small constant
        // avoids 0/0 and each score is 0, so the strict comparison below keeps min_p.
        const double score = dot(recent, earlier, min_p) / (std::sqrt(aa * dot(earlier, earlier, min_p)) + 1e-9);
        if (score > best_score) {
            best_score = score;
            best = p;
        }
    }
    return best;
}

// Picks the stretch of recent sound to loop while input is short, and puts the cursor at its
// beginning. It needs the amount of input that may_stretch checks for.
void choose_stretch_period(rab_bridge* b) {
    const auto [min_p, longest] = period_range(b->cfg);
    int64_t max_p = longest;
    const int64_t h = b->half;
    // Interpolation reads `half` frames ahead, so the loop must end at least that far before the
    // write position; otherwise the taps would reach frames not yet written.
    const int64_t end = h + 1 < b->write_pos - h - 1 ? b->write_pos - h - 1 : h + 2;
    // Older frames have been overwritten in the ring. The margin of half + 2 also covers the taps
    // that reach back, and the search range shrinks below until it fits what is left.
    const int64_t oldest = std::max<int64_t>(h, b->write_pos - b->capacity + h + 2);
    while (max_p > min_p && end - max_p - min_p < oldest) --max_p;
    const int64_t best = end - max_p - min_p >= oldest ? best_period(b, end, min_p, max_p) : min_p;
    ++b->stretch_events;
    b->stretching = 1;
    b->stretch_start = static_cast<double>(std::max<int64_t>(h, end - best));
    b->stretch_period = static_cast<double>(best);
    b->stretch_cursor = b->stretch_start;
}

// One frame repeated from the chosen period, crossfaded into the material one period earlier
// over its last L frames so the wrap is seamless.
Frame stretch_frame(rab_bridge* b, double crossfade) {
    // The period is chosen once per shortage; next_frame clears the flag when fresh input returns.
    if (!b->stretching) choose_stretch_period(b);
    const double p = b->stretch_period;
    Frame f = interpolate_frame(b, b->stretch_cursor);
    // With a start of 1000, a period of 400 and a crossfade of 100, the blend begins at cursor
    // 1300. By 1400 it has moved wholly to the material around 1000, which is where the cursor
    // then jumps.
    const double d = b->stretch_cursor - (b->stretch_start + p - crossfade);
    if (d > 0.0 && p > crossfade) {
        const double w = std::min(1.0, d / crossfade);
        const Frame earlier = interpolate_frame(b, b->stretch_cursor - p);
        f.left = f.left * (1.0 - w) + earlier.left * w;
        f.right = f.right * (1.0 - w) + earlier.right * w;
    }
    b->stretch_cursor += b->step;
    // Subtracting the period instead of resetting to the start keeps the fractional position, so
    // the loop does not drift in pitch.
    if (b->stretch_cursor >= b->stretch_start + p) b->stretch_cursor -= p;
    ++b->stretched_frames;
    ++b->stretch_frames;
    return f;
}

// A limit of zero or less means no limit. Otherwise 80 ms at 48000 Hz allows 3840 output frames in
// one shortage, after which the held value takes over. The first test makes sure enough has been
// written for the taps on both sides.
bool may_stretch(const rab_bridge* b) {
    const rab_config& c = b->cfg;
    if (!c.stretch || b->write_pos <= 2 * int64_t{b->half} + 4) return false;
    if (c.max_stretch_ms <= 0.0) return true;
    return b->stretch_frames < static_cast<uint64_t>(c.max_stretch_ms * c.output_rate / 1000.0);
}

// The next output frame: fresh input, else a stretched period, else the last value held (the
// caller fades a held value out).
Frame next_frame(rab_bridge* b, double crossfade, bool* sounding) {
    const Frame held{b->last_left, b->cfg.channels == 2 ? b->last_right : 0.0f};
    if (!b->started) return held;
    const int64_t base = static_cast<int64_t>(std::floor(b->read_pos));
    Frame f;
    // The whole span of taps must lie in written input and begin at frame 0 or later. Only this
    // branch advances read_pos, so after a shortage reading resumes where it stopped.
    if (base + b->half < b->write_pos && base - b->half >= -1) {
        b->stretching = 0;
        b->stretch_frames = 0;
        f = interpolate_frame(b, b->read_pos);
        b->read_pos += b->step;
    } else if (may_stretch(b)) {
        f = stretch_frame(b, crossfade);
    } else {
        if (base + b->half >= b->write_pos) ++b->underrun_frames;
        return held;
    }
    b->last_left = static_cast<float>(f.left);
    b->last_right = static_cast<float>(f.right);
    *sounding = true;
    return f;
}

// Full scale rounds to 32768, one more than 16 bits can hold, so it is clamped to 32767.
int16_t to_pcm(double v) {
    const long s = std::lrint(v * 32768.0);
    return static_cast<int16_t>(std::clamp<long>(s, -32768, 32767));
}

}  // namespace

extern "C" {

void rab_config_defaults(rab_config* c) {
    if (!c) return;
    // start_ms is read before the rest is overwritten and is carried over, so the caller must have
    // set it, if only to zero.
    const double start_ms = c->start_ms;
    *c = rab_config{2, 48000.0, 48000.0, 32, 512, 50.0, 150.0, 0.02, 0.005, 75.0, 0.75, 1.0, 12.0, 105.0,
                    start_ms, 1, 5.0, 25.0, 4.0, 80.0};
}

// Clears the struct without releasing anything, so a bridge that already owns buffers needs
// rab_free first. On failure no buffer stays allocated.
int rab_init(rab_bridge* b, const rab_config* c) {
    const int invalid = validate(b, c);
    if (invalid != RAB_OK) return invalid;
    std::memset(b, 0, sizeof *b);
    b->cfg = *c;
    b->half = c->taps / 2;
    b->filter = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(c->phases) * c->taps));
    if (!b->filter) return RAB_NO_FILTER_MEMORY;
    b->capacity = ring_capacity(*c);
    const size_t ring_floats = static_cast<size_t>(b->capacity) * c->channels;
    // The pitch search's history shares this block, lying right behind the ring, so the pull path
    // allocates nothing and rab_free has no separate pointer to release.
    b->ring = static_cast<float*>(std::calloc(ring_floats + static_cast<size_t>(history_frames(*c)), sizeof(float)));
    if (!b->ring) {
        std::free(b->filter);
        b->filter = nullptr;
        return RAB_NO_RING_MEMORY;
    }
    b->history = b->ring + ring_floats;
    build_filter(b);
    // The first position whose taps all fall on frame 0 or later.
    b->read_pos = b->half - 1;
    b->step = c->input_rate / c->output_rate;
    b->start_fill_ms = std::max(c->start_ms, c->target_ms);
    return RAB_OK;
}

// With the ring pointer null, later pushes and pulls return at once, and a second free is
// harmless.
void rab_free(rab_bridge* b) {
    if (!b) return;
    std::free(b->filter);
    std::free(b->ring);
    b->filter = nullptr;
    b->ring = nullptr;
    b->history = nullptr;
}

// Measured in milliseconds of input. It is floored at zero, as the read position can be ahead of
// the write position, as it is right after rab_init.
double rab_fill_ms(const rab_bridge* b) {
    return std::max(0.0, static_cast<double>(b->write_pos) - b->read_pos) * 1000.0 / b->cfg.input_rate;
}

void rab_push(rab_bridge* b, const int16_t* frames, int count) {
    if (!b || !b->ring || !frames || count <= 0) return;
    const int ch = b->cfg.channels;
    for (int k = 0; k < count; ++k) {
        // The index keeps counting up and only the slot wraps, so the distance to read_pos stays a
        // true count of waiting frames.
        const int64_t i = b->write_pos + k;
        // A full ring drops its oldest unread frame rather than wait for the reader.
        if (static_cast<double>(i) - b->read_pos >= static_cast<double>(b->capacity - 1)) {
            b->read_pos += 1.0;
            ++b->overflow_drops;
        }
        float* slot = b->ring + (i % b->capacity) * ch;
        for (int c = 0; c < ch; ++c) slot[c] = static_cast<float>(frames[k * ch + c] / 32768.0);
    }
    b->write_pos += count;
    b->frames_pushed += static_cast<uint64_t>(count);
}

int rab_pull(rab_bridge* b, int16_t* out, int count) {
    if (!b || !b->ring) return 0;
    // Done before the count is checked, so a pull that asks for nothing still updates the rate and
    // the reported fill.
    update_rate(b);
    if (count <= 0 || !out) return 0;
    const rab_config& c = b->cfg;
    // Gain change per output frame: 3 ms at 48000 Hz is 144 frames, so 1/144 each.
    const double u = 1.0 / (kFadeSeconds * c.output_rate);
    const double crossfade = std::max(1.0, c.crossfade_ms * c.input_rate / 1000.0);
    for (int n = 0; n < count; ++n) {
        bool sounding = false;
        const Frame f = next_frame(b, crossfade, &sounding);
        // The same ramp fades sound in after silence and fades a held value out, which avoids a
        // click at either edge.
        b->gain_ramp = toward(b->gain_ramp, sounding ? 1.0 : 0.0, u);
        out[n * c.channels] = to_pcm(f.left * b->gain_ramp);
        if (c.channels == 2) out[n * c.channels + 1] = to_pcm(f.right * b->gain_ramp);
    }
    b->frames_pulled += static_cast<uint64_t>(count);
    return count;
}

// Fill and correction are those of the latest pull, not values worked out at this call.
void rab_get_stats(const rab_bridge* b, rab_stats* s) {
    if (!b || !s) return;
    *s = rab_stats{b->frames_pushed,   b->frames_pulled,  b->underrun_frames, b->overflow_drops,
                   b->stretched_frames, b->stretch_events, b->fill_ms_at_pull, b->adjust_at_pull};
}

}  // extern "C"

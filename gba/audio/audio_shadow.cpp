/*
 * Follows the levels of four sample streams, two from the FIFOs and two from the shadow renderer,
 * and turns each full batch of levels into a correlation and a level ratio. ShadowVerifier passes
 * the pair to decide(), which ends in calibrate(), pass() or fail() and so moves in_force, strikes
 * and passes. Going into force takes enough passes without a failure between them; leaving it
 * takes accumulated strikes.
 */
#include "gba/audio/audio_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace gba {

namespace {

constexpr float kFollowRate = 0.0075f;
// A mean FIFO level below this gives no result, which also keeps the ratio's divisor away from
// zero.
constexpr double kSilentLevel = 0.002;
constexpr double kFlatVariance = 1e-10;
constexpr double kFlatDeviation = 1e-12;
constexpr size_t kLagBase = 56;
// kLagBase + kWindow must not exceed kListLength: 56 + 968 = 1,024 uses every entry.
constexpr size_t kWindow = 968;
constexpr size_t kLagStep = 2;

double mean(const std::vector<float>& v) {
    double s = 0;
    for (float x : v) s += x;
    return s / static_cast<double>(v.size());
}

double squared_deviation(const std::vector<float>& v, double m) {
    double s = 0;
    for (float x : v) s += (x - m) * (x - m);
    return s;
}

// Pearson correlation of two windows, or NaN when either is flat.
double correlation(const float* a, const float* b, size_t n) {
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    if (saa <= kFlatDeviation || sbb <= kFlatDeviation) return std::numeric_limits<double>::quiet_NaN();
    return sab / std::sqrt(saa * sbb);
}

bool within(float x, float lo, float hi) { return x >= lo && x <= hi; }

}  // namespace

ShadowSelfCheck::ShadowSelfCheck() {
    for (std::vector<float>& l : lists_) l.reserve(kListLength);
}

bool ShadowSelfCheck::push(float fifo_a, float fifo_b, float shadow_right, float shadow_left, float* corr,
                           float* ratio) {
    const float in[4] = {fifo_a, fifo_b, shadow_right, shadow_left};
    // Each call closes 0.75% of the gap to the rectified sample, about 38% over the 64 calls
    // between entries. The followers carry on across batches.
    for (int k = 0; k < 4; ++k) followers_[k] += (std::fabs(in[k]) - followers_[k]) * kFollowRate;
    if (++calls_ % kDecimation != 0) return false;
    for (int k = 0; k < 4; ++k) lists_[k].push_back(followers_[k]);
    if (lists_[0].size() < kListLength) return false;
    const bool produced = judge_lists(corr, ratio);
    // Cleared even when the batch was too quiet to judge, so a new one starts every 65,536 calls.
    clear_lists();
    return produced;
}

// The shadow may lag the FIFOs by up to 56 entries: the best of those lags counts.
bool ShadowSelfCheck::judge_lists(float* corr, float* ratio) const {
    const double a = mean(lists_[0]), b = mean(lists_[1]), r = mean(lists_[2]), l = mean(lists_[3]);
    const double hardware = (a + b) / 2;
    if (hardware < kSilentLevel) return false;
    const double variance =
        (squared_deviation(lists_[0], a) + squared_deviation(lists_[1], b)) / static_cast<double>(kListLength);
    double best = 0;
    // Steady FIFO levels have no shape to correlate, so they count as a full match and the ratio
    // alone decides.
    if (variance <= kFlatVariance) {
        best = 1;
    } else {
        bool any = false;
        for (size_t o = 0; o <= kLagBase; o += kLagStep) {
            double sum = 0;
            int counted = 0;
            for (int pair = 0; pair < 2; ++pair) {
                // FIFO A is paired with shadow right, B with shadow left. Only the shadow window
                // moves: at o = 10, FIFO entry 56 meets shadow entry 46.
                const double c = correlation(lists_[pair].data() + kLagBase, lists_[pair + 2].data() + kLagBase - o,
                                             kWindow);
                if (std::isnan(c)) continue;
                sum += c;
                ++counted;
            }
            // If this happens at every lag, as with a flat shadow, best stays 0.
            if (counted == 0) continue;
            const double score = sum / counted;
            if (!any || score > best) best = score;
            any = true;
        }
    }
    *corr = static_cast<float>(best);
    *ratio = static_cast<float>(((r + l) / 2) / hardware);
    return true;
}

void ShadowSelfCheck::clear_lists() {
    for (std::vector<float>& l : lists_) l.clear();
}

int ShadowVerifier::judge(float fifo_a, float fifo_b, float shadow_right, float shadow_left) {
    float corr = 0, ratio = 0;
    if (!check.push(fifo_a, fifo_b, shadow_right, shadow_left, &corr, &ratio)) return kNone;
    return decide(corr, ratio);
}

int ShadowVerifier::decide(float corr, float ratio) {
    last_correlation = corr;
    last_ratio = ratio;
    if (!calibrated && corr >= 0.7f) {
        if (within(ratio, 0.85f, 1.15f)) return pass();
        if (ratio < 0.2f || ratio > 5.0f) return fail(corr, ratio);
        // Six tries give four chances for three successive ratios to agree; after that the wider
        // level range decides.
        if (calibration_count < 6) return calibrate(ratio);
        return within(ratio, 0.55f, 1.6f) ? pass() : fail(corr, ratio);
    }
    return within(ratio, 0.55f, 1.6f) && corr >= 0.5f ? pass() : fail(corr, ratio);
}

// A steady level offset is the engine's own master gain: learnt once from three ratios that agree.
int ShadowVerifier::calibrate(float ratio) {
    calibration[calibration_count % 3] = ratio;
    ++calibration_count;
    if (calibration_count < 3) return kNone;
    const float m = (calibration[0] + calibration[1] + calibration[2]) / 3;
    const bool agree = std::all_of(std::begin(calibration), std::end(calibration),
                                   [m](float x) { return std::fabs(x - m) <= 0.1f * m; });
    if (agree) {
        // Ratios 1.9, 2.0 and 2.1 have mean 2.0 and lie within 0.2 of it, so a gain of 1 becomes
        // 0.5.
        gain = std::clamp(gain / m, 0.25f, 4.0f);
        calibrated = 1;
        strikes = 0;
    }
    return kNone;
}

int ShadowVerifier::pass() {
    if (in_force) {
        // A pass cancels one strike, so occasional failures do not add up to a pause.
        if (strikes > 0) --strikes;
    } else if (++passes >= required_passes) {
        in_force = 1;
        strikes = 0;
    }
    suspect = 0;
    return kPass;
}

int ShadowVerifier::fail(float corr, float ratio) {
    if (in_force) {
        if (++strikes > 2) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)",
                          static_cast<double>(corr), static_cast<double>(ratio));
            pause(text);
        }
    } else {
        passes = 0;
    }
    // Marks a plausible level with the wrong shape; the next pass clears it.
    suspect = within(ratio, 0.55f, 1.6f) && corr < 0.5f ? 1 : 0;
    return kFail;
}

void ShadowVerifier::pause(const std::string& text) {
    // The passes needed to return double with each pause: 1, 2, 4, 8, then 16 at most.
    required_passes = std::min(2 * required_passes, 16u);
    in_force = 0;
    strikes = 0;
    passes = 0;
    ++pauses;
    message = text;
}

std::string ShadowVerifier::take_message() {
    std::string m;
    // The swap empties the member, so each message is handed out once.
    m.swap(message);
    return m;
}

}  // namespace gba

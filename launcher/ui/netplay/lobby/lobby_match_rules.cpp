#include "launcher/ui/netplay/lobby/lobby_match_rules.h"

#include <algorithm>

namespace kelvarune::launcher {
namespace {

struct DelayStep {
    int below_ms;
    int frames;
};

// With rollback the delay only has to cover the round trip's variance, so it climbs slowly.
constexpr DelayStep kRollbackDelay[] = {{50, 4}, {80, 5}, {120, 7}, {160, 8}, {200, 9}};
constexpr int kRollbackDelayCap = 10;
constexpr int kUnknownLatencyDelay = 4;
constexpr int kFrameMs = 33;  // one-way share of a round trip per 60 Hz frame, rounded down
constexpr int kJitterPad = 3;
constexpr int kPredictionLead = 4;
constexpr int kPredictionFloor = 6;

}  // namespace

int lobby_auto_input_delay(int worst_latency_ms, bool rollback) {
    if (rollback) {
        for (const DelayStep& step : kRollbackDelay) {
            if (worst_latency_ms < step.below_ms) return step.frames;
        }
        return kRollbackDelayCap;
    }
    if (worst_latency_ms < 1) return kUnknownLatencyDelay;
    const long long frames = (static_cast<long long>(worst_latency_ms) + kFrameMs - 1) / kFrameMs + kJitterPad;
    return static_cast<int>(std::min<long long>(frames, kInputDelayMax));
}

int lobby_auto_input_prediction(int input_delay) {
    if (input_delay < kInputDelayMin) return kPredictionFloor;
    return std::min(input_delay + kPredictionLead, kInputPredictionMax);
}

int lobby_clamp_input_delay(int frames) { return std::clamp(frames, kInputDelayMin, kInputDelayMax); }

int lobby_clamp_input_prediction(int frames) {
    return std::clamp(frames, kInputPredictionMin, kInputPredictionMax);
}

}  // namespace kelvarune::launcher

#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gba {

// Compares what the shadow renderer expects the engine to write into the FIFOs with what the
// FIFOs carry: envelope followers sampled every 64 calls, judged once per 1,024 entries.
class ShadowSelfCheck {
public:
    static constexpr uint32_t kDecimation = 64;
    static constexpr size_t kListLength = 1024;

    ShadowSelfCheck();

    // True when a correlation and a level ratio were produced.
    bool push(float fifo_a, float fifo_b, float shadow_right, float shadow_left, float* correlation, float* ratio);

private:
    bool judge_lists(float* correlation, float* ratio) const;
    void clear_lists();

    float followers_[4] = {};  // hardware FIFO A, FIFO B, shadow right, shadow left
    std::vector<float> lists_[4];
    uint32_t calls_ = 0;
};

// The verdicts that decide whether the shadow's output replaces the FIFOs.
class ShadowVerifier {
public:
    enum Verdict { kNone = 0, kPass = 1, kFail = 2 };

    int judge(float fifo_a, float fifo_b, float shadow_right, float shadow_left);
    // The state machine alone, for a correlation and level ratio from the self-check.
    int decide(float correlation, float ratio);
    void pause(const std::string& message);
    std::string take_message();

    ShadowSelfCheck check;
    int32_t strikes = 0;
    float gain = 1.0f;
    uint8_t calibrated = 0;
    float calibration[3] = {};
    uint32_t calibration_count = 0;
    uint8_t in_force = 0;
    uint32_t required_passes = 1;
    uint32_t passes = 0;
    uint64_t pauses = 0;
    std::string message;
    float last_correlation = 0.0f;
    float last_ratio = 0.0f;
    uint8_t suspect = 0;

private:
    int calibrate(float ratio);
    int pass();
    int fail(float correlation, float ratio);
};

}  // namespace gba

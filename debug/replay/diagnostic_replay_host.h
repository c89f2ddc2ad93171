#pragma once
// What the diagnostic recorder asks of the machine it records: sixteen hooks that the session
// supplies, one frame's outside input, and the memory ranges it fingerprints.
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kelvarune {

// Everything outside the game code that influences one frame, with the recorder's defaults.
struct DiagnosticFrameInput {
    uint16_t keys = 0x3FF;
    int32_t gyro = 0;
    int32_t solar = -1;
    int64_t rtc_offset = std::numeric_limits<int64_t>::min();  // no clock
    uint16_t width = 240;
    uint16_t height = 160;
    uint16_t left = 0;
    uint16_t right = 0;
    int16_t top = 0;
    int16_t bottom = 0;
};

struct DiagnosticRegion {
    const char* name = nullptr;
    const void* data = nullptr;
    uint64_t size = 0;
    bool bookkeeping = false;  // host bookkeeping: a mismatch is reported, not a divergence
};

struct DiagnosticReplayHost {
    std::function<uint64_t()> frame_counter;
    std::function<uint64_t()> state_epoch;
    std::function<bool(std::vector<uint8_t>&, std::string&)> save_checkpoint;
    std::function<bool(const std::vector<uint8_t>&, std::string&)> load_checkpoint;
    std::function<std::string()> timing_text;
    std::function<bool(const std::string&)> restore_timing;
    std::function<void(std::vector<DiagnosticRegion>&)> regions;
    std::function<void(std::vector<uint8_t>&)> save_bytes;
    std::function<uint64_t()> save_generation;
    std::function<void(DiagnosticFrameInput&)> capture_input;
    std::function<void(const DiagnosticFrameInput&)> apply_input;
    std::function<void()> request_unwind;
    std::function<std::string()> adopt_parked;
    std::function<std::string()> active_keys;
    std::function<void()> resume_adoption;
    std::function<bool(const std::string&, std::string&)> activate_keys;
};

}  // namespace kelvarune

#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gba/audio/audio_shadow.h"
#include "gba/audio/gba_m4a.h"

namespace gba {

// Read-only views of the host copies of guest ROM, EWRAM and IWRAM.
struct MemView {
    const uint8_t* rom = nullptr;
    size_t rom_size = 0;
    const uint8_t* ewram = nullptr;
    size_t ewram_size = 0;
    const uint8_t* iwram = nullptr;
    size_t iwram_size = 0;

    // Null when the address is outside the view or fewer than `length` bytes remain in its region.
    const uint8_t* slice(uint32_t address, uint32_t length) const;
    bool u8(uint32_t address, uint8_t* out) const;
    bool u32(uint32_t address, uint32_t* out) const;
};

// Re-renders the MP2K engine's voices from its own channel records in floating point, with
// volume ramps, interpolation and the engine's reverb, and checks itself against the FIFOs.
class Mp2kShadow {
public:
    static constexpr int kVoices = 12;
    static constexpr uint32_t kFrameSamples = 1097;  // one engine frame at 65,536 samples per second
    static constexpr uint32_t kReverbLength = 16 * kFrameSamples;
    static constexpr uint32_t kReferenceRate = 65536;

    struct Voice {
        uint8_t active = 0;
        uint32_t data_address = 0;
        uint32_t length = 0;
        uint32_t loop_start = 0;
        uint8_t loops = 0;
        uint8_t compressed = 0;  // 33-byte delta blocks of 64 samples
        double position = 0;
        double step = 0;
        float right_now = 0, left_now = 0, right_next = 0, left_next = 0;
        int32_t cached_block = -1;
        int8_t block[64] = {};
        float held_sample = 0;
        double hold_countdown = 0;
    };

    struct Echo {
        float a = 0;
        float b = 0;
    };

    Mp2kShadow();

    void init(const std::vector<Mp2kSig>& sigs);
    // Output samples per second; pitch, hold period and reverb delay follow it.
    void set_output_rate(uint32_t rate) { output_rate = rate; }
    void frame_hook(const MemView& view, uint64_t sample_count, uint32_t code_address);
    void render(const MemView& view, int fifo_a, int fifo_b, float* left, float* right, std::string* message);
    bool note_on(Voice& v, const MemView& view, uint8_t type, uint32_t count, uint32_t wave);
    float sample_voice(Voice& v, const MemView& view);
    float fetch(Voice& v, const MemView& view, uint32_t index);
    bool in_force() const { return initialized && engine_seen && verifier.in_force; }

    uint32_t code_addresses[4] = {};
    uint8_t signature_count = 0;
    uint8_t initialized = 0;
    uint8_t engine_seen = 0;
    uint64_t hooks_run = 0;
    uint64_t hooks_missed = 0;
    uint64_t voices_refused = 0;
    Voice voices[kVoices];
    uint32_t ramp_position = 0;
    uint32_t ramp_length = kFrameSamples;
    uint64_t last_hook_sample = 0;
    uint8_t reverb_level = 0;
    uint8_t reverb_delay = 7;
    std::vector<Echo> reverb;
    uint64_t reverb_write = 0;
    ShadowVerifier verifier;
    uint8_t alternate_start = 0;
    uint32_t alternate_counter = 0;
    double hold_period = 4.898422901562149;
    uint32_t output_rate = kReferenceRate;

private:
    struct Engine {
        uint32_t info;  // guest address of the SoundInfo record
        uint32_t rate;  // the engine's PCM rate
        uint8_t master;
        uint8_t channels;
    };

    const uint8_t* read_sound_info(const MemView& view, uint32_t* info);
    void update_voice(int k, const MemView& view, const Engine& engine);
    float reverb_tap() const;
    void note_verdict(int verdict);
};

}  // namespace gba

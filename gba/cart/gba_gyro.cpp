/*
 * Simulates a serial rotation sensor, enabled by game code. Each port write with pin 0 high takes
 * a fresh sample and puts out its top bit at once; with pin 0 low, falling clock edges move out
 * the rest. The port then collects out_bit through gpio_drive, which leaves pin 2 alone until a
 * first bit has been shifted.
 */
#include "gba/cart/gba_gyro.h"

#include <cstdlib>
#include <cstring>

namespace gba {

namespace {

constexpr uint64_t kGameCodeEnd = 0xB0;
constexpr const char* kGyroGameCodes[] = {"RZWE", "RZWJ", "RZWP"};
// The test sweep is a triangle of 240 samples between -1280 and +1280.
constexpr uint32_t kSweepPeriod = 240;
constexpr int32_t kSweepSpan = 2560;

int32_t clamp_offset(long value) {
    if (value < GbaGyro::kMinOffset) return GbaGyro::kMinOffset;
    if (value > GbaGyro::kMaxOffset) return GbaGyro::kMaxOffset;
    return static_cast<int32_t>(value);
}

bool has_gyro_game_code(const uint8_t* image) {
    for (const char* code : kGyroGameCodes)
        if (std::memcmp(image + 0xAC, code, 4) == 0) return true;
    return false;
}

}  // namespace

void GbaGyro::configure(const uint8_t* image, uint64_t size) {
    // The size test comes before the compare, which reads bytes 0xAC to 0xAF.
    active = image && size >= kGameCodeEnd && has_gyro_game_code(image);
    sample_offset = 0;
    shift = 0;
    sweep_count = 0;
    prev_clock = 0;
    latched = false;
    out_bit = 0;
    motor = 0;
    sweep = false;
    if (!active) return;
    const char* test = std::getenv("KELVARUNE_GYRO_TEST");
    if (!test || !*test) return;
    if (std::strcmp(test, "sweep") == 0) sweep = true;
    else sample_offset = clamp_offset(std::strtol(test, nullptr, 0));
}

void GbaGyro::set_sample_offset(int offset) { sample_offset = clamp_offset(offset); }

uint16_t GbaGyro::next_sample() {
    int32_t offset = sample_offset;
    if (sweep) {
        const uint32_t t = sweep_count++ % kSweepPeriod;
        const int32_t tri = static_cast<int32_t>(t < kSweepPeriod / 2 ? t : kSweepPeriod - 1 - t);
        // Step 0 gives -1280 and step 119 gives 119 * 2560 / 119 - 1280 = 1280. Step 120 mirrors
        // back to 119, so both extremes are held for two samples.
        offset = tri * kSweepSpan / static_cast<int32_t>(kSweepPeriod / 2 - 1) - kSweepSpan / 2;
    }
    // Offsets -1792 to 2303 become 0 to 0xFFF, so the first four of the sixteen bits shifted out
    // are zero.
    return static_cast<uint16_t>(offset + kRest);
}

uint16_t GbaGyro::capture_sample() {
    shift = next_sample();
    return shift;
}

void GbaGyro::shift_out(uint16_t value) {
    out_bit = static_cast<uint8_t>(value >> 15);
    shift = static_cast<uint16_t>(value << 1);
    latched = true;
}

void GbaGyro::gpio_write(uint8_t pins) {
    const uint8_t clock = (pins >> 1) & 1;
    if (pins & 1) shift_out(next_sample());
    else if (prev_clock == 1 && clock == 0) shift_out(shift);
    prev_clock = clock;
    motor = (pins >> 3) & 1;
}

int GbaGyro::gpio_drive(uint8_t pin) const { return pin == 2 && latched ? out_bit : -1; }

}  // namespace gba

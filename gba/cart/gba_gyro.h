#pragma once
#include <cstdint>

#include "gba/cart/gba_gpio.h"

namespace gba {

// The rotation sensor of the cartridges that carry one: a 12-bit sample loaded on pin 0 and
// shifted out most significant bit first on pin 2, one bit per falling edge of pin 1.
class GbaGyro : public GpioDevice {
public:
    static constexpr int32_t kMinOffset = -1792;
    static constexpr int32_t kMaxOffset = 2303;
    static constexpr uint16_t kRest = 0x700;

    void configure(const uint8_t* image, uint64_t size);
    bool gpio_active() const override { return active; }
    void gpio_write(uint8_t pins) override;
    int gpio_drive(uint8_t pin) const override;
    void set_sample_offset(int offset);
    uint16_t capture_sample();

    bool active = false;
    uint8_t prev_clock = 0;
    bool latched = false;
    uint8_t out_bit = 0;
    uint8_t motor = 0;
    bool sweep = false;
    int32_t sample_offset = 0;
    uint16_t shift = 0;
    uint32_t sweep_count = 0;

private:
    uint16_t next_sample();
    void shift_out(uint16_t value);
};

}  // namespace gba

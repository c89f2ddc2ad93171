#pragma once
#include <cstdint>

#include "gba/cart/gba_gpio.h"

namespace gba {

// The light sensor of the cartridges that carry one. The game resets a counter, clocks it, and
// reads on pin 3 when the count reached a threshold that falls as the light grows brighter.
class GbaSolarSensor : public GpioDevice {
public:
    using BrightnessProvider = int (*)(const GbaSolarSensor& sensor);

    void configure(bool present);
    bool gpio_active() const override { return active; }
    void gpio_write(uint8_t pins) override;
    int gpio_drive(uint8_t pin) const override;
    int diagnostic_brightness() const;
    int sample_threshold() const;

    bool active = false;
    BrightnessProvider brightness_provider = nullptr;
    uint16_t counter = 0;
    uint8_t threshold = 0xFF;
    bool clock_low = false;
    bool selected = false;
    bool fixed_pinned = false;
    uint8_t fixed_level = 0;
    int32_t override_level = -1;
};

}  // namespace gba

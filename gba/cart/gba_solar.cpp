/*
 * Models a counting light sensor on the cartridge's GPIO pins. While the chip is selected,
 * gpio_write resets and clocks the counter, and a reset also samples the light into threshold,
 * which gpio_drive then compares with the count. An override level wins over the level pinned by
 * the environment, which wins over the provider.
 */
#include "gba/cart/gba_solar.h"

#include <cstdio>
#include <cstdlib>

namespace gba {

void GbaSolarSensor::configure(bool present) {
    active = present && !std::getenv("RECOMP_SOLAR_OFF");
    counter = 0;
    threshold = 0xFF;
    clock_low = false;
    selected = false;
    fixed_pinned = false;
    fixed_level = 0;
    if (const char* fixed = std::getenv("RECOMP_SOLAR_FIXED")) {
        char* end = nullptr;
        const long level = std::strtol(fixed, &end, 0);
        // Base 0 takes decimal, hex or octal text; with no digits or a value outside 0 to 255
        // nothing is pinned.
        if (end != fixed && level >= 0 && level <= 255) {
            fixed_pinned = true;
            fixed_level = static_cast<uint8_t>(level);
        }
    }
    if (active) std::printf("solar_sensor=ENABLED%s\n", fixed_pinned ? " (RECOMP_SOLAR_FIXED pinned)" : "");
}

// Darkness (no source at all) is -1 here; the threshold then stays at its maximum.
int GbaSolarSensor::diagnostic_brightness() const {
    if (override_level >= 0) return override_level;
    if (fixed_pinned) return fixed_level;
    if (brightness_provider) return brightness_provider(*this) & 0xFF;
    return -1;
}

int GbaSolarSensor::sample_threshold() const {
    const int brightness = diagnostic_brightness();
    return brightness < 0 ? -1 : ~brightness;
}

void GbaSolarSensor::gpio_write(uint8_t pins) {
    selected = !(pins & 4);
    if (!selected) return;
    if (pins & 2) {
        clock_low = true;
        counter = 0;
        threshold = 0xFF;
        // The complement makes brighter light need fewer clocks: level 0x60 gives 0x9F, so pin 3
        // goes high at count 159.
        if (override_level >= 0) threshold = static_cast<uint8_t>(~override_level);
        else if (fixed_pinned) threshold = static_cast<uint8_t>(~fixed_level);
        else if (brightness_provider) threshold = static_cast<uint8_t>(~brightness_provider(*this));
    }
    if ((pins & 1) && clock_low) counter = (counter + 1) & 0xFFF;
    clock_low = !(pins & 1);
}

int GbaSolarSensor::gpio_drive(uint8_t pin) const {
    if (pin != 3 || !selected) return -1;
    return counter >= threshold ? 1 : 0;
}

}  // namespace gba

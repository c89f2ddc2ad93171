/*
 * Runs a four-pin port shared by the attached devices. A data write goes to the active ones, then
 * latch_driven samples the levels they put on the input pins; a direction write samples again.
 * Reads combine that sample with the console's own output bits, without asking the devices.
 */
#include "gba/cart/gba_gpio.h"

namespace gba {

void GpioPort::attach(GpioDevice* device) {
    if (!device || device_count >= kMaxDevices) return;
    for (int i = 0; i < device_count; ++i)
        if (devices[i] == device) return;
    devices[device_count++] = device;
}

bool GpioPort::active() const {
    for (int i = 0; i < device_count; ++i)
        if (devices[i]->gpio_active()) return true;
    return false;
}

uint8_t GpioPort::read_data() const {
    // With direction 1011, data 0010 and driven 0100 in binary, the result is 0110.
    return static_cast<uint8_t>((data & direction) | (driven & ~direction & 0xF));
}

uint8_t GpioPort::read(uint32_t offset) const {
    if (!readable) return 0;
    switch (offset) {
    case kData: return read_data();
    case kDirection: return direction;
    case kControl: return 1;
    default: return 0;
    }
}

void GpioPort::write(uint32_t offset, uint8_t value) {
    switch (offset) {
    case kData:
        data = value & 0xF;
        for (int i = 0; i < device_count; ++i)
            if (devices[i]->gpio_active()) devices[i]->gpio_write(data);
        latch_driven();
        break;
    case kDirection:
        direction = value & 0xF;
        latch_driven();
        break;
    case kControl: readable = value & 1; break;
    default: break;
    }
}

void GpioPort::latch_driven() {
    driven = 0;
    for (uint8_t pin = 0; pin < 4; ++pin) {
        if (direction & (1u << pin)) continue;
        for (int i = 0; i < device_count; ++i) {
            if (!devices[i]->gpio_active()) continue;
            // The first active device in attach order that gives a level owns the pin; an input
            // pin nobody drives stays 0.
            const int level = devices[i]->gpio_drive(pin);
            if (level < 0) continue;
            driven |= static_cast<uint8_t>((level & 1) << pin);
            break;
        }
    }
}

}  // namespace gba

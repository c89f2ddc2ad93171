#pragma once
#include <cstdint>

namespace gba {

// A sensor or clock wired to the cartridge's 4-pin port.
class GpioDevice {
public:
    virtual ~GpioDevice() = default;
    virtual bool gpio_active() const = 0;
    // The four data pins as the game last wrote them (bits 0-3).
    virtual void gpio_write(uint8_t pins) = 0;
    // The level (0 or 1) the device drives on the pin, or -1 when it leaves the pin alone.
    virtual int gpio_drive(uint8_t pin) const = 0;
};

// The cartridge's general-purpose port at cartridge offsets 0xC4 (data), 0xC6 (direction) and
// 0xC8 (control), with the devices attached to it in attach order.
class GpioPort {
public:
    static constexpr int kMaxDevices = 4;
    static constexpr uint32_t kData = 0xC4;
    static constexpr uint32_t kDirection = 0xC6;
    static constexpr uint32_t kControl = 0xC8;

    void attach(GpioDevice* device);
    bool active() const;
    uint8_t read(uint32_t offset) const;
    void write(uint32_t offset, uint8_t value);
    uint8_t read_data() const;
    void latch_driven();

    uint8_t data = 0;
    uint8_t driven = 0;
    // 1 = the console drives the pin, 0 = a device does.
    uint8_t direction = 0;
    bool readable = false;
    GpioDevice* devices[kMaxDevices] = {};
    int32_t device_count = 0;
};

}  // namespace gba

#pragma once
#include <cstdint>

namespace gba {

class GbaIo;

// A link-port partner. While attached it owns SIODATA32/SIOMULTI, SIOCNT, SIODATA8 and RCNT
// (I/O offsets 0x120-0x12B and 0x134-0x135) in place of the I/O block's built-in port.
class GbaSerialDevice {
public:
    virtual ~GbaSerialDevice();

    virtual uint16_t read_register(uint32_t offset) = 0;
    // Byte writes arrive shifted into their lane with mask 0x00FF or 0xFF00.
    virtual void write_register(uint32_t offset, uint16_t value, uint16_t mask) = 0;
    virtual void tick(uint32_t cycles) = 0;
    virtual uint32_t cycles_until_next_event() = 0;
    virtual void connection_changed();

    // Raises the serial interrupt on the block this device is attached to.
    void request_irq();

    GbaIo* owner = nullptr;
};

}  // namespace gba

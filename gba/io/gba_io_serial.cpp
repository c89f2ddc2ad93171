/*
 * Runs the serial port through an attached GbaSerialDevice or, without one, as a countdown that
 * ends with all-ones data. write_siocnt starts the countdown, run_sio spends it, and
 * sio_event_distance reports what is left. The block's serial and the device's owner point at each
 * other and change together here.
 */
#include <stdexcept>

#include "gba/io/gba_io.h"
#include "gba/io/gba_io_regs.h"
#include "gba/io/gba_serial_device.h"

namespace gba {

using namespace io_reg;

namespace {

// Cycles of one built-in transfer by (word mode, fast clock): 8 or 32 bits at 256 KHz or 2 MHz.
constexpr uint32_t kSioCycles[4] = {512, 64, 2048, 256};

}  // namespace

bool GbaIo::is_serial_register(uint32_t offset) {
    return (offset >= kSioData32 && offset <= 0x12B) || offset == kRcnt || offset == kRcnt + 1;
}

void GbaIo::detach_serial() {
    GbaSerialDevice* device = serial;
    if (!device) return;
    // Both pointers are cleared before the callback, so the device already sees itself detached.
    serial = nullptr;
    device->owner = nullptr;
    device->connection_changed();
}

void GbaIo::set_serial_device(GbaSerialDevice* device) {
    if (device == serial) return;
    // Thrown before anything changes, so the current device stays attached.
    if (device && device->owner) throw std::logic_error("serial device already belongs to a GBA");
    detach_serial();
    sio_active = false;
    sio_remaining = 0;
    if (!device) return;
    serial = device;
    device->owner = this;
    device->connection_changed();
}

// With nothing connected an internally clocked transfer still runs to its end; an external
// clock never comes.
void GbaIo::write_siocnt(uint16_t value) {
    // Read before the store: only a rising start bit begins a transfer.
    const bool was_started = decode_sio(reg16(kSioCnt)).start;
    store16(kSioCnt, value);
    const SioControl c = decode_sio(value);
    if (was_started || !c.start || !c.internal_clock || sio_active) return;
    sio_active = true;
    // Word mode on the slow clock picks entry 2, 2048 cycles.
    sio_remaining = kSioCycles[(c.word_mode ? 2 : 0) + (c.fast_clock ? 1 : 0)];
}

void GbaIo::run_sio(uint32_t cycles) {
    if (serial) {
        serial->tick(cycles);
        return;
    }
    if (!sio_active) return;
    if (cycles < sio_remaining) {
        sio_remaining -= cycles;
        return;
    }
    sio_active = false;
    sio_remaining = 0;
    store16(kSioData32, 0xFFFF);
    store16(kSioData32 + 2, 0xFFFF);
    const uint16_t siocnt = reg16(kSioCnt) & static_cast<uint16_t>(~0x0080);
    store16(kSioCnt, siocnt);
    if (decode_sio(siocnt).irq) request_irq(kIrqSerial);
}

uint32_t GbaIo::sio_event_distance() const {
    if (serial) return serial->cycles_until_next_event();
    if (!sio_active) return 0xFFFFFFFF;
    // Never 0, so a ticker stepping by this distance always advances.
    return sio_remaining ? sio_remaining : 1;
}

}  // namespace gba

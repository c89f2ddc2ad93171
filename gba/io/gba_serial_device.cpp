/*
 * Unhooks a dying device so its block keeps no dangling pointer, and forwards interrupt requests
 * while attached.
 */
#include "gba/io/gba_serial_device.h"

#include "gba/io/gba_io.h"

namespace gba {

GbaSerialDevice::~GbaSerialDevice() {
    if (owner) owner->set_serial_device(nullptr);
}

void GbaSerialDevice::connection_changed() {}

void GbaSerialDevice::request_irq() {
    if (owner) owner->request_irq(0x80);
}

}  // namespace gba

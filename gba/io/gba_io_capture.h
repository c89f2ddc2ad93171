#pragma once
#include <cstdint>

namespace gba {

// When and where an I/O access happened in guest terms, for captured writes and unhandled-access
// reports. The CPU that drives the machine installs one; with none the null twin answers 0.
class IoCaptureClock {
public:
    virtual ~IoCaptureClock() = default;
    virtual uint64_t cycles() const = 0;
    virtual uint32_t pc() const = 0;
};

// Null puts the null twin back. The clock must outlive its installation.
void set_io_capture_clock(const IoCaptureClock* clock);
const IoCaptureClock& io_capture_clock();

// Appends one I/O register write to the process-wide capture ring when the capture is on.
void mmio_capture(uint32_t offset, uint32_t value, uint32_t size);

}  // namespace gba

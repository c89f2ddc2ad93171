#pragma once
#include <cstdint>

#include "gba/cart/gba_gpio.h"

namespace kelvarune::debug {
struct SnapshotReader;
struct SnapshotWriter;
}  // namespace kelvarune::debug

namespace gba {

// The cartridge's real-time clock chip on GPIO pins 0 (SCK), 1 (SIO) and 2 (CS). Time comes
// from the host's local clock, a fixed epoch or counted guest cycles; the guest's own setting
// is kept as an offset and never written back to the host.
class GbaRtc : public GpioDevice {
public:
    struct Civil {
        int32_t year = 1970;
        uint8_t month = 1;
        uint8_t day = 1;
        uint8_t weekday = 4;  // 0 = Sunday
        uint8_t hour = 0;
        uint8_t minute = 0;
        uint8_t second = 0;
    };

    enum Phase : uint32_t { kIdle = 0, kCommand = 1, kSending = 2, kReceiving = 3 };
    static constexpr uint8_t kStatus24Hour = 0x40;

    GbaRtc();

    void configure(const uint8_t* image, uint64_t size);
    int64_t current_seconds() const;
    Civil now() const;
    Civil host_now() const;
    static int64_t linear_seconds(const Civil& civil);
    static Civil civil_from_seconds(int64_t seconds);

    bool gpio_active() const override { return active; }
    void gpio_write(uint8_t pins) override;
    int gpio_drive(uint8_t pin) const override;

    void seed_boot_time();
    void reset_clock();
    void set_emulated_clock(int64_t seconds, uint64_t cycles);
    void advance_emulated_clock(uint32_t cycles);
    uint8_t bit_pos() const;

    void serialize(kelvarune::debug::SnapshotWriter& w) const;
    // Reads the clock payload into a copy; a truncated one leaves the clock unchanged (false).
    bool deserialize(kelvarune::debug::SnapshotReader& r);

    bool emulated = false;
    uint64_t emulated_cycles = 0;
    bool active = false;
    uint8_t last_sck = 0;
    bool selected = false;
    uint8_t sio_out = 0;
    uint32_t phase = kIdle;
    uint8_t command = 0;
    uint8_t bit_index = 0;
    uint64_t byte_index = 0;
    uint64_t byte_count = 0;
    uint8_t data[7] = {};
    uint8_t reg = 0;
    bool msb_command = false;
    uint8_t status = 0;
    int64_t offset_seconds = 0;
    bool base_set = false;
    int64_t base_seconds = 0;
    int64_t base_steady = 0;
    bool fixed_epoch = false;
    int64_t epoch_seconds = 0;
    bool pinned = false;
    int64_t pinned_seconds = 0;
    bool trace = false;

private:
    int64_t base_now() const;
    void clock_bit(uint8_t bit);
    void advance_bit();
    void decode_command();
    void fill_read_data();
    void commit_write();
    void set_clock(const Civil& civil);
    uint8_t encode_hour(uint8_t hour) const;
    uint8_t decode_hour(uint8_t value) const;
};

// The host's clocks, supplied by the platform layer.
GbaRtc::Civil rtc_host_local_time();
int64_t rtc_host_steady_seconds();

}  // namespace gba

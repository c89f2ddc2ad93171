/*
 * Checks the devices behind a GBA cartridge's four-pin GPIO port: the port itself, the clock, the
 * gyro and the solar sensor. Bus tests build a Machine, attach a device to its port, toggle pins
 * with 16-bit writes and read the answer back from the data register. Clock and gyro configure
 * themselves from the inserted image, so insertion comes first; the solar sensor is enabled by a
 * flag instead. Control and direction are set up before the device's answer is read. Device fields
 * are also set or inspected directly, to start from a known state or to see what the pins don't
 * show.
 */
#include "../bus_test_support.h"

#include "base/snapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

using bustest::Machine;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // Keeps just the pointer, so the name must outlive the object; the tests pass string literals.
    // An existing value is overwritten.
    ScopedEnv(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
    // Removes the variable rather than putting an earlier value back, so after a nested scope with
    // the same name it is unset for the outer scope too.
    ~ScopedEnv() { ::unsetenv(name_); }

private:
    const char* name_;
};

// A stub that drives one pin at a constant level and records what the port sends it, so the port's
// arbitration can be tested without a real device's protocol.
class FixedDevice : public gba::GpioDevice {
public:
    FixedDevice(int pin, int level) : pin_(pin), level_(level) {}
    bool gpio_active() const override { return active; }
    void gpio_write(uint8_t pins) override { last = pins; }
    // -1 means the pin is left alone, which differs from driving it low with 0; the port needs
    // that difference to pick the device that decides a pin.
    int gpio_drive(uint8_t pin) const override { return pin == pin_ ? level_ : -1; }
    bool active = true;
    // Stays -1 until the first write, a value that no uint8_t from the port can produce.
    int last = -1;

private:
    int pin_, level_;
};

// Builds a 4 KiB zeroed image with the four-character game code at 0xAC and, if given, a signature
// string at `at`. Neither copy checks bounds: the code must have four characters and the text must
// fit below 0x1000. The terminator isn't copied, but the zero fill serves as one.
std::vector<uint8_t> cart_with(const char* code, const char* text = nullptr, size_t at = 0x400) {
    std::vector<uint8_t> image(0x1000, 0);
    std::memcpy(image.data() + 0xAC, code, 4);
    if (text) std::memcpy(image.data() + at, text, std::strlen(text));
    return image;
}

// Lets `device` look at the inserted cartridge and puts it on the GPIO port, as the session does.
template <typename Device>
void wire_to_cart(Machine& m, Device& device) {
    device.configure(m.rom.data(), m.rom.size());
    m.bus->gpio.attach(&device);
}

// Full bus addresses of the port registers, for tests that go through the bus; the direct port
// test uses the port's own register constants.
constexpr uint32_t kData = 0x080000C4;
constexpr uint32_t kDirection = 0x080000C6;
constexpr uint32_t kControl = 0x080000C8;

}  // namespace

// ---- the port ----------------------------------------------------------------------------

TEST(GpioPort, AttachAndLatch) {
    gba::GpioPort port;
    FixedDevice a(1, 1), b(1, 0), c(2, 1), d(3, 1), e(0, 1);
    // Neither a null pointer nor a second attach of the same device takes one of the four places;
    // otherwise d would not fit and pin 3 would stay low below.
    port.attach(nullptr);
    port.attach(&a);
    port.attach(&a);
    port.attach(&b);
    port.attach(&c);
    port.attach(&d);
    port.attach(&e);  // a fifth device is not taken
    EXPECT_EQ(port.device_count, 4);
    EXPECT_TRUE(port.active());
    port.write(gba::GpioPort::kDirection, 0xF0);  // all four pins from the devices
    EXPECT_EQ(port.direction, 0);
    EXPECT_EQ(port.driven, 0x0E);  // pin 1 from the first device that drives it
    EXPECT_EQ(port.read(gba::GpioPort::kData), 0u);  // not readable yet
    port.write(gba::GpioPort::kControl, 3);
    EXPECT_TRUE(port.readable);
    EXPECT_EQ(port.read(gba::GpioPort::kData), 0x0Eu);
    EXPECT_EQ(port.read(gba::GpioPort::kControl), 1u);
    EXPECT_EQ(port.read(0xC5), 0u);
    port.write(gba::GpioPort::kDirection, 0x03);
    // The port passes on the low four bits, so 0xF5 reaches the device as 0x05. The read then
    // mixes sources: 0x5 & 0x3 gives 1 from the data latch, and pins 2 and 3 add 0xC, which makes
    // 0xD.
    port.write(gba::GpioPort::kData, 0xF5);
    EXPECT_EQ(a.last, 0x05);
    EXPECT_EQ(port.read(gba::GpioPort::kData), 0x0Du);  // pins 0-1 from data, 2-3 driven
    EXPECT_EQ(port.read_data(), 0x0Du);
    a.active = false;
    // Changing a device's state doesn't refresh the port by itself here; latch_driven() samples
    // the devices again.
    port.latch_driven();
    EXPECT_EQ(port.driven, 0x0C);  // pin 1 is the console's
    // Pin 1 belongs to the devices again, but with `a` inactive the next one in attach order, b,
    // decides it and holds it low, so the result is still 0x0C.
    port.write(gba::GpioPort::kDirection, 0);
    EXPECT_EQ(port.driven, 0x0C);
    // An offset that is none of the three registers changes nothing.
    port.write(0xCA, 1);
    EXPECT_EQ(port.direction, 0);
}

// ---- real-time clock ---------------------------------------------------------------------

namespace {

// Drives the clock's three pins through the bus the way the game's driver does.
class RtcDriver {
public:
    explicit RtcDriver(gba::GbaBus& bus) : bus_(bus) {
        bus_.write16(kControl, 1);
        bus_.write16(kDirection, 0x7);
        // Select rises in a separate write while the clock line is already high, so starting a
        // transfer doesn't also produce a clock edge.
        bus_.write16(kData, 0x1);
        bus_.write16(kData, 0x5);
    }
    ~RtcDriver() { bus_.write16(kData, 0x1); }

    void send_byte(uint8_t byte, bool msb_first) {
        bus_.write16(kDirection, 0x7);
        for (int i = 0; i < 8; ++i) send_bit((byte >> (msb_first ? 7 - i : i)) & 1);
    }
    // The data bit is set up with the clock low and held while it goes high. For bit 1 the port
    // sees 0x6 and then 0x7; select (0x4) stays up throughout.
    void send_bit(int bit) {
        bus_.write16(kData, static_cast<uint16_t>(0x4 | bit << 1));
        bus_.write16(kData, static_cast<uint16_t>(0x5 | bit << 1));
    }
    uint8_t receive_byte(bool msb_first) {
        // Hands pin 1 over to the device; with direction 0x7 the read would return the console's
        // own latch instead of the clock's output.
        bus_.write16(kDirection, 0x5);
        uint8_t byte = 0;
        for (int i = 0; i < 8; ++i) {
            bus_.write16(kData, 0x4);
            bus_.write16(kData, 0x5);
            const int bit = (bus_.read16(kData) >> 1) & 1;
            // MSB-first pushes earlier bits up as later ones arrive; LSB-first places bit i
            // directly at position i.
            byte = static_cast<uint8_t>(msb_first ? byte << 1 | bit : byte | bit << i);
        }
        return byte;
    }

private:
    gba::GbaBus& bus_;
};

// Register command bytes in the MSB form 0110 rrr d.
uint8_t rtc_command(uint8_t reg, bool read) { return static_cast<uint8_t>(0x60 | reg << 1 | (read ? 1 : 0)); }

// Sends the command MSB first but collects the data LSB first, the pairing the clock uses for this
// form of command. The driver goes out of scope on return, which ends the transfer.
std::vector<uint8_t> rtc_read(gba::GbaBus& bus, uint8_t reg, size_t n) {
    RtcDriver rtc(bus);
    rtc.send_byte(rtc_command(reg, true), true);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; ++i) out.push_back(rtc.receive_byte(false));
    return out;
}

// The payload follows the command in the same selection, again LSB first; its length must match
// what the register expects.
void rtc_write(gba::GbaBus& bus, uint8_t reg, const std::vector<uint8_t>& bytes) {
    RtcDriver rtc(bus);
    rtc.send_byte(rtc_command(reg, false), true);
    for (uint8_t b : bytes) rtc.send_byte(b, false);
}

gba::GbaRtc::Civil civil(int32_t y, uint8_t mo, uint8_t d, uint8_t h, uint8_t mi, uint8_t s) {
    gba::GbaRtc::Civil c;
    c.year = y;
    c.month = mo;
    c.day = d;
    c.hour = h;
    c.minute = mi;
    c.second = s;
    return c;
}

// A cartridge with a clock standing at the given local time.
void clock_cart(Machine& m, const gba::GbaRtc::Civil& at) {
    // The signature in the image is what makes configure() activate the clock, so the cartridge
    // must be in before wire_to_cart(). The fixed epoch stops the time from running, which lets
    // the tests compare exact seconds.
    m.insert(cart_with("BTVE", "SIIRTC_V001"));
    m.bus->rtc.fixed_epoch = true;
    m.bus->rtc.epoch_seconds = gba::GbaRtc::linear_seconds(at);
    wire_to_cart(m, m.bus->rtc);
}

}  // namespace

TEST(GbaRtc, Calendar) {
    EXPECT_EQ(gba::GbaRtc::linear_seconds(civil(1970, 1, 1, 0, 0, 0)), 0);
    // 1 March 2000 lies just behind a leap day in a century year that is divisible by 400: 11017
    // days times 86400 seconds.
    EXPECT_EQ(gba::GbaRtc::linear_seconds(civil(2000, 3, 1, 0, 0, 0)), 951868800);
    const gba::GbaRtc::Civil epoch = gba::GbaRtc::civil_from_seconds(0);
    // Weekdays count from Sunday as 0, so the epoch, a Thursday, is 4.
    EXPECT_EQ(epoch.weekday, 4);
    EXPECT_EQ(gba::GbaRtc::civil_from_seconds(gba::GbaRtc::linear_seconds(civil(2024, 3, 9, 14, 5, 7))).weekday, 6);
    // One second before the epoch must borrow through every field, which catches division that
    // rounds toward zero instead of down.
    const gba::GbaRtc::Civil before = gba::GbaRtc::civil_from_seconds(-1);
    EXPECT_EQ(before.year, 1969);
    EXPECT_EQ(before.month, 12);
    EXPECT_EQ(before.day, 31);
    EXPECT_EQ(before.second, 59);
    EXPECT_EQ(before.weekday, 3);
    // Against the C library's UTC calendar, which uses the same proleptic rules.
    std::mt19937_64 rng(5);
    // The fixed seed repeats the same 2000 instants on each run. They span about 317 years either
    // side of 1970, and every one must also convert back to the same second count.
    for (int i = 0; i < 2000; ++i) {
        const int64_t s = static_cast<int64_t>(rng() % 20'000'000'000ull) - 10'000'000'000ll;
        const std::time_t t = static_cast<std::time_t>(s);
        std::tm tm{};
        ASSERT_NE(gmtime_r(&t, &tm), nullptr);
        const gba::GbaRtc::Civil c = gba::GbaRtc::civil_from_seconds(s);
        ASSERT_EQ(c.year, tm.tm_year + 1900) << s;
        ASSERT_EQ(c.month, tm.tm_mon + 1) << s;
        ASSERT_EQ(c.day, tm.tm_mday) << s;
        ASSERT_EQ(c.weekday, tm.tm_wday) << s;
        ASSERT_EQ(c.hour, tm.tm_hour) << s;
        ASSERT_EQ(c.minute, tm.tm_min) << s;
        ASSERT_EQ(c.second, tm.tm_sec) << s;
        ASSERT_EQ(gba::GbaRtc::linear_seconds(c), s);
    }
}

TEST(GbaRtc, NoSignatureNoClock) {
    Machine m;
    m.insert(cart_with("BTVE"));
    wire_to_cart(m, m.bus->rtc);
    EXPECT_FALSE(m.bus->rtc.active);
    // Even with its output level forced high, an inactive clock must not drive the pin.
    m.bus->rtc.sio_out = 1;
    m.bus->write16(kData, 0x5);
    EXPECT_EQ(m.bus->gpio.driven, 0);
    EXPECT_EQ(m.bus->unmapped_count, 1u);  // an inactive port takes no writes
    m.bus->rtc.configure(nullptr, 0);
    EXPECT_FALSE(m.bus->rtc.active);
}

TEST(GbaRtc, SioShowsOnPinOne) {
    Machine m;
    clock_cart(m, civil(2024, 3, 9, 14, 5, 7));
    ASSERT_TRUE(m.bus->rtc.active);
    m.bus->write16(kControl, 1);
    m.bus->write16(kDirection, 0x5);
    // Pin 1 is an input here, so the read combines the latched 0x5 with the clock's 0x2 to give
    // 0x7.
    m.bus->rtc.sio_out = 1;
    m.bus->write16(kData, 0x5);
    EXPECT_EQ(m.bus->read16(kData), 0x7u);
    m.bus->write16(kControl, 0);  // hidden again: the image shows
    EXPECT_EQ(m.bus->read16(kData), 0u);
}

TEST(GbaRtc, DateAndTimeIn24And12HourModes) {
    Machine m;
    clock_cart(m, civil(2024, 3, 9, 14, 5, 7));
    // Status 0x40 selects 24-hour mode. The seven data bytes are BCD: two-digit year, month, day,
    // weekday, hour, minute, second; register 3 returns the last three of them.
    rtc_write(*m.bus, 1, {0x40});
    EXPECT_EQ(m.bus->rtc.status, 0x40);
    EXPECT_EQ(rtc_read(*m.bus, 1, 1), (std::vector<uint8_t>{0x40}));
    EXPECT_EQ(rtc_read(*m.bus, 2, 7), (std::vector<uint8_t>{0x24, 0x03, 0x09, 0x06, 0x14, 0x05, 0x07}));
    EXPECT_EQ(rtc_read(*m.bus, 3, 3), (std::vector<uint8_t>{0x14, 0x05, 0x07}));
    rtc_write(*m.bus, 1, {0x00});
    // In 12-hour mode bit 7 marks the afternoon: 14 becomes 2, so the byte is 0x80 | 0x02.
    EXPECT_EQ(rtc_read(*m.bus, 2, 7)[4], 0x82);
}

TEST(GbaRtc, TwelveHourEncodingOfMidnightAndNoon) {
    // Hours 0 and 12 both show as 12 and differ only in the afternoon bit, 0x12 against 0x92. The
    // other pairs pin down the first and last hour of each half.
    const std::pair<uint8_t, uint8_t> cases[] = {{0, 0x12}, {12, 0x92}, {1, 0x01}, {11, 0x11}, {13, 0x81}, {23, 0x91}};
    for (auto [hour, byte] : cases) {
        Machine m;
        clock_cart(m, civil(2024, 1, 1, hour, 0, 0));
        EXPECT_EQ(rtc_read(*m.bus, 3, 1)[0], byte) << int(hour);
    }
}

TEST(GbaRtc, LsbFirstCommandGetsMsbFirstData) {
    Machine m;
    clock_cart(m, civil(2024, 3, 9, 14, 5, 7));
    m.bus->rtc.status = 0x40;
    RtcDriver rtc(*m.bus);
    // Reversing 01100101 gives 10100110. The 0110 marker then sits in the low nibble, which tells
    // the clock to decode the command from the other end and to send its data MSB first.
    rtc.send_byte(0x65, false);  // arrives as 0xA6
    EXPECT_EQ(m.bus->rtc.command, 0xA6);
    EXPECT_FALSE(m.bus->rtc.msb_command);
    EXPECT_EQ(m.bus->rtc.reg, 2);
    EXPECT_EQ(m.bus->rtc.byte_count, 7u);
    std::vector<uint8_t> got;
    for (int i = 0; i < 7; ++i) got.push_back(rtc.receive_byte(true));
    EXPECT_EQ(got, (std::vector<uint8_t>{0x24, 0x03, 0x09, 0x06, 0x14, 0x05, 0x07}));
}

TEST(GbaRtc, GuestSetsTheTime) {
    Machine m;
    clock_cart(m, civil(2024, 3, 9, 14, 5, 7));
    m.bus->rtc.status = 0x40;
    // Writing register 3 changes the time of day and leaves the date standing.
    rtc_write(*m.bus, 3, {0x23, 0x59, 0x59});
    EXPECT_EQ(rtc_read(*m.bus, 2, 7), (std::vector<uint8_t>{0x24, 0x03, 0x09, 0x06, 0x23, 0x59, 0x59}));
    // The weekday written, 2, is not kept: it reads back as 3 because it is worked out from the
    // date.
    rtc_write(*m.bus, 2, {0x31, 0x12, 0x31, 0x02, 0x08, 0x30, 0x00});
    EXPECT_EQ(rtc_read(*m.bus, 2, 7), (std::vector<uint8_t>{0x31, 0x12, 0x31, 0x03, 0x08, 0x30, 0x00}));
    // Out-of-range fields are clamped; the hour tens use only bits 4-5.
    rtc_write(*m.bus, 2, {0x05, 0x00, 0x45, 0x00, 0x39, 0x99, 0x77});
    EXPECT_EQ(rtc_read(*m.bus, 2, 7), (std::vector<uint8_t>{0x05, 0x01, 0x31, 0x01, 0x23, 0x59, 0x59}));
    // The guest's time is held as an offset from the time source, not by moving the source itself.
    EXPECT_NE(m.bus->rtc.offset_seconds, 0);
    // Register 0 clears the status and the guest's setting, as a read or as a write.
    for (bool read : {false, true}) {
        m.bus->rtc.status = 0x40;
        m.bus->rtc.offset_seconds = 100;
        RtcDriver rtc(*m.bus);
        // The command byte alone triggers the reset; no payload follows.
        rtc.send_byte(rtc_command(0, read), true);
        EXPECT_EQ(m.bus->rtc.status, 0);
        EXPECT_EQ(m.bus->rtc.offset_seconds, 0);
    }
}

TEST(GbaRtc, FixedEpochFromTheEnvironment) {
    ScopedEnv epoch("RECOMP_RTC_EPOCH", "0");
    // The epoch variable must be set before this, because the clock picks it up on construction.
    Machine m;
    EXPECT_TRUE(m.bus->rtc.fixed_epoch);
    EXPECT_EQ(m.bus->rtc.epoch_seconds, 0);
    m.insert(cart_with("BTVE", "SIIRTC_V001", 0x401));  // any byte offset
    wire_to_cart(m, m.bus->rtc);
    ASSERT_TRUE(m.bus->rtc.active);
    // Status is still 0, so midnight reads as 0x12 in 12-hour mode rather than 0x00.
    EXPECT_EQ(rtc_read(*m.bus, 2, 7), (std::vector<uint8_t>{0x70, 0x01, 0x01, 0x04, 0x12, 0x00, 0x00}));
    EXPECT_EQ(m.bus->rtc.current_seconds(), 0);
    {
        // Text that isn't a number leaves a new clock on the host's time.
        ScopedEnv bad("RECOMP_RTC_EPOCH", "soon");
        EXPECT_FALSE(gba::GbaRtc().fixed_epoch);
    }
    ScopedEnv off("RECOMP_RTC_OFF", "");
    // The off switch is looked at in configure(), so a clock that was active goes inactive on the
    // second call with the same image.
    m.bus->rtc.configure(m.rom.data(), m.rom.size());
    EXPECT_FALSE(m.bus->rtc.active);
}

TEST(GbaRtc, TraceLines) {
    ScopedEnv trace("RECOMP_TRACE_RTC", "1");
    Machine m;
    clock_cart(m, civil(2024, 3, 9, 14, 5, 7));
    m.bus->rtc.status = 0x40;
    testing::internal::CaptureStderr();
    rtc_read(*m.bus, 3, 3);
    rtc_write(*m.bus, 3, {0x01, 0x02, 0x03});
    const std::string text = testing::internal::GetCapturedStderr();
    // The offset is the new time minus the clock's own: 01:02:03 is 3723 s and 14:05:07 is 50707
    // s, so -46984. Exact text is compared, so any change to the trace format shows up here.
    EXPECT_EQ(text, "rtc: cmd reg=3 read len=3 msb\nrtc: cmd reg=3 write len=3 msb\n"
                    "rtc: clock set to 2024-03-09 01:02:03 (offset -46984 s)\n");
}

TEST(GbaRtc, SnapshotContinuesFromTheSavedTime) {
    Machine a;
    clock_cart(a, civil(2024, 3, 9, 12, 0, 0));
    a.bus->rtc.status = 0x40;
    a.bus->rtc.offset_seconds = 0;
    kelvarune::debug::SnapshotWriter w;
    a.bus->rtc.serialize(w);
    ASSERT_EQ(w.data.size(), 42u);

    gba::GbaRtc live;  // the host clock, an hour or a year later
    kelvarune::debug::SnapshotReader r(w.data.data(), w.data.size());
    ASSERT_TRUE(live.deserialize(r));
    EXPECT_TRUE(live.active);
    EXPECT_EQ(live.status, 0x40);
    EXPECT_EQ(live.offset_seconds, 0);
    const gba::GbaRtc::Civil now = live.now();
    EXPECT_EQ(now.hour, 12);
    EXPECT_EQ(now.minute, 0);
    // The restored clock runs on with host time, so one second may pass between loading and
    // reading.
    EXPECT_LE(now.second, 1);

    // Positions are kept inside the 7 data bytes.
    std::vector<uint8_t> corrupt = w.data;
    corrupt[6] = 200;                           // bit index
    for (int i = 0; i < 8; ++i) corrupt[7 + i] = 0xFF;  // byte index
    kelvarune::debug::SnapshotReader r2(corrupt.data(), corrupt.size());
    ASSERT_TRUE(live.deserialize(r2));
    EXPECT_EQ(live.bit_index, 7);
    EXPECT_EQ(live.byte_index, 7u);
    // One byte short of the full 42: the load must fail and leave the object as it was, which the
    // marker value 9 shows.
    kelvarune::debug::SnapshotReader r3(w.data.data(), 41);
    live.status = 9;
    EXPECT_FALSE(live.deserialize(r3));
    EXPECT_EQ(live.status, 9);
}

// ---- gyro --------------------------------------------------------------------------------

namespace {

// Bits on pin 2: load once, then one per falling edge of pin 1.
std::vector<int> gyro_bits(gba::GbaBus& bus, int count) {
    bus.write16(kControl, 1);
    bus.write16(kDirection, 0x0B);
    bus.write16(kData, 0x1);  // load
    std::vector<int> bits = {(bus.read16(kData) >> 2) & 1};
    for (int i = 1; i < count; ++i) {
        bus.write16(kData, 0x2);
        bus.write16(kData, 0x0);
        bits.push_back((bus.read16(kData) >> 2) & 1);
    }
    return bits;
}

}  // namespace

TEST(GbaGyro, ShiftsTheSampleOutMsbFirst) {
    Machine m;
    m.insert(cart_with("RZWE"));
    wire_to_cart(m, m.bus->gyro);
    ASSERT_TRUE(m.bus->gyro.active);
    m.bus->gyro.set_sample_offset(0);
    // At offset 0 the sample is the centre value 0x700, sent as 16 bits: five zeros, three ones,
    // eight zeros. The two further bits show that zeros follow once the word is used up.
    const std::vector<int> expect = {0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(gyro_bits(*m.bus, 18), expect);
    m.bus->gyro.set_sample_offset(-5000);
    // The offset is limited to -0x700, so centre plus offset never drops below 0.
    EXPECT_EQ(m.bus->gyro.sample_offset, -1792);
    m.bus->gyro.set_sample_offset(0x123 - 0x700);
    const std::vector<int> bits = gyro_bits(*m.bus, 16);
    int value = 0;
    for (int b : bits) value = value << 1 | b;
    EXPECT_EQ(value, 0x123);
}

TEST(GbaGyro, GameCodesAndTestSwitch) {
    for (const char* code : {"RZWE", "RZWJ", "RZWP"}) {
        ScopedEnv test("KELVARUNE_GYRO_TEST", "5000");
        gba::GbaGyro gyro;
        const auto image = cart_with(code);
        gyro.configure(image.data(), image.size());
        EXPECT_TRUE(gyro.active) << code;
        // 0x700 + 5000 is 6792, so the sample is held at the 12-bit maximum.
        EXPECT_EQ(gyro.capture_sample(), 4095) << code;
    }
    {
        ScopedEnv test("KELVARUNE_GYRO_TEST", "0x10");
        gba::GbaGyro gyro;
        const auto image = cart_with("RZWJ");
        gyro.configure(image.data(), image.size());
        EXPECT_EQ(gyro.sample_offset, 16);
    }
    ScopedEnv test("KELVARUNE_GYRO_TEST", "7");
    gba::GbaGyro gyro;
    const auto image = cart_with("RZWX");
    gyro.configure(image.data(), image.size());
    EXPECT_FALSE(gyro.active);
    // For a code that isn't accepted, the test variable isn't applied either.
    EXPECT_EQ(gyro.sample_offset, 0);
    EXPECT_EQ(gyro.gpio_drive(2), -1);
    gyro.configure(image.data(), 0xAF);
    EXPECT_FALSE(gyro.active);
}

TEST(GbaGyro, SweepIsATriangle) {
    ScopedEnv test("KELVARUNE_GYRO_TEST", "sweep");
    gba::GbaGyro gyro;
    const auto image = cart_with("RZWE");
    gyro.configure(image.data(), image.size());
    ASSERT_TRUE(gyro.sweep);
    // The first half spreads 2560 over 119 steps with integer division: step 1 adds 2560 / 119 =
    // 21 and step 2 adds 5120 / 119 = 43. Each capture moves the sweep on by one.
    const int first[] = {-1280, -1259, -1237};
    for (int v : first) EXPECT_EQ(gyro.capture_sample(), v + 0x700);
    gyro.sweep_count = 119;
    EXPECT_EQ(gyro.capture_sample(), 1280 + 0x700);
    EXPECT_EQ(gyro.capture_sample(), 1280 + 0x700);  // t = 120 mirrors t = 119
    // Step 239 mirrors step 0, which closes a period of 240.
    gyro.sweep_count = 239;
    EXPECT_EQ(gyro.capture_sample(), -1280 + 0x700);
    // The pins load the sweep too.
    gyro.sweep_count = 1;
    gyro.gpio_write(1);
    // The load leaves the register one place to the left, as the top bit is already on the pin:
    // (1792 - 1259) << 1 = 1066.
    EXPECT_EQ(gyro.shift, static_cast<uint16_t>((-1259 + 0x700) << 1));
}

// ---- solar sensor ------------------------------------------------------------------------

namespace {

// The provider receives nothing but the sensor, so the test hands it the level through this
// variable.
int s_brightness = 0;
int host_brightness(const gba::GbaSolarSensor&) { return s_brightness; }

}  // namespace

TEST(GbaSolar, CountsToTheThreshold) {
    Machine m;
    gba::GbaSolarSensor& solar = m.bus->solar;
    testing::internal::CaptureStdout();
    solar.configure(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "solar_sensor=ENABLED\n");
    solar.brightness_provider = host_brightness;
    s_brightness = 200;
    m.bus->gpio.attach(&solar);
    m.bus->write16(kControl, 1);
    m.bus->write16(kDirection, 0x7);
    m.bus->write16(kData, 0x2);  // reset while selected (pin 2 low)
    // Brighter light means a lower threshold: 255 - 200 = 55 pulses until pin 3 goes high.
    EXPECT_EQ(solar.threshold, 55);
    EXPECT_EQ(solar.counter, 0);
    int pulses = 0;
    // The limit of 100 ends the loop if the sensor never raises pin 3.
    while ((m.bus->read16(kData) & 8) == 0 && pulses < 100) {
        m.bus->write16(kData, 0x1);
        m.bus->write16(kData, 0x0);
        ++pulses;
    }
    EXPECT_EQ(pulses, 55);
    // Deselected, the counter stands and the sensor leaves pin 3 alone.
    m.bus->write16(kData, 0x5);
    m.bus->write16(kData, 0x4);
    EXPECT_EQ(solar.counter, 55);
    EXPECT_EQ(solar.gpio_drive(3), -1);
    // A reset and a clock in one write count the first pulse at once.
    m.bus->write16(kData, 0x3);
    EXPECT_EQ(solar.counter, 1);
    EXPECT_EQ(solar.diagnostic_brightness(), 200);
    // As an int, ~200 is -201; its low byte is the 55 that the reset stored.
    EXPECT_EQ(solar.sample_threshold(), ~200);
    solar.override_level = 10;
    // Pin 1 was already high from the write before, so reset acts on the level, not on an edge.
    // The override beats the provider: 255 - 10 = 245.
    m.bus->write16(kData, 0x2);
    EXPECT_EQ(solar.threshold, 245);
}

TEST(GbaSolar, EnvironmentSwitches) {
    struct Case {
        const char* fixed;
        bool pinned;
        uint8_t level;
    };
    // A level is pinned only if the text is a number from 0 to 255, in decimal or hex. Anything
    // else is ignored rather than clamped, so 300 doesn't become 255.
    const Case cases[] = {{"300", false, 0}, {"abc", false, 0}, {"0x20", true, 32}, {"255", true, 255}, {"-1", false, 0}};
    for (const Case& c : cases) {
        ScopedEnv fixed("RECOMP_SOLAR_FIXED", c.fixed);
        gba::GbaSolarSensor solar;
        testing::internal::CaptureStdout();
        solar.configure(true);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(solar.fixed_pinned, c.pinned) << c.fixed;
        EXPECT_EQ(solar.fixed_level, c.level) << c.fixed;
        EXPECT_EQ(out, c.pinned ? "solar_sensor=ENABLED (RECOMP_SOLAR_FIXED pinned)\n" : "solar_sensor=ENABLED\n");
    }
    gba::GbaSolarSensor dark;
    dark.configure(false);
    EXPECT_FALSE(dark.active);
    EXPECT_EQ(dark.diagnostic_brightness(), -1);
    dark.gpio_write(0x2);
    EXPECT_EQ(dark.threshold, 0xFF);  // no light source at all
    ScopedEnv off("RECOMP_SOLAR_OFF", "1");
    dark.configure(true);
    EXPECT_FALSE(dark.active);
}

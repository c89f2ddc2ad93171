/*
 * Emulates a serial clock chip: pin writes become bits, bits become an 8-bit command, and the
 * command moves a register through the shared `data` buffer. gpio_write finds rising clock edges,
 * clock_bit handles one bit according to `phase`, and decode_command either fills `data` for a
 * read or prepares a write that commit_write applies after its last bit. Time is kept as linear
 * seconds, a base from the host, a fixed epoch or counted cycles plus the guest's offset, and is
 * split into calendar fields only when needed. configure activates the device only for an image
 * that carries the signature.
 */
#include "gba/cart/gba_rtc.h"

#include "base/snapshot.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gba {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr char kRtcSignature[] = "SIIRTC_V";
constexpr size_t kRtcSignatureLength = sizeof(kRtcSignature) - 1;
// 2^24 cycles are one second of guest time.
constexpr unsigned kCyclesPerSecondShift = 24;
constexpr uint8_t kRegReset = 0, kRegStatus = 1, kRegDateTime = 2, kRegTime = 3;

// Clock sums wrap rather than overflow: an epoch or a restored time may be any 64-bit value.
int64_t add_wrap(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Rounds toward negative infinity where C++ division truncates toward zero. floor_div(-1, 86400)
// is -1, so the second before 1970 falls on the previous day rather than on day 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

uint8_t to_bcd(unsigned v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }
// Nibbles above 9 are not rejected: 0xFF gives 165. That is why commit_write clamps month, day,
// minute and second after decoding.
unsigned from_bcd(uint8_t b) { return (b >> 4) * 10u + (b & 0xFu); }
uint8_t clamp_field(unsigned v, unsigned lo, unsigned hi) { return static_cast<uint8_t>(std::clamp(v, lo, hi)); }

// Days since 1970-01-01 in the proleptic Gregorian calendar (eras of 400 years).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the last months of the previous year, which puts the leap day
    // at the very end of a year.
    y -= m <= 2;
    const int64_t era = floor_div(y, 400);
    const int64_t yoe = y - era * 400;
    // (153 * m + 2) / 5 counts the days before month m of a year that starts in March: April (1)
    // gives 31, May (2) gives 61.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

bool has_rtc_signature(const uint8_t* image, uint64_t size) {
    // The length is added to i rather than subtracted from size, because size is unsigned and
    // would wrap for an image shorter than the signature.
    for (uint64_t i = 0; i + kRtcSignatureLength <= size; ++i)
        if (std::memcmp(image + i, kRtcSignature, kRtcSignatureLength) == 0) return true;
    return false;
}

}  // namespace

GbaRtc::GbaRtc() {
    if (const char* epoch = std::getenv("RECOMP_RTC_EPOCH")) {
        char* end = nullptr;
        const long long seconds = std::strtoll(epoch, &end, 10);
        // strtoll leaves `end` at the start when it finds no number, so such a value keeps the
        // host's time. Text after the digits is ignored.
        if (end != epoch) {
            fixed_epoch = true;
            epoch_seconds = seconds;
        }
    }
    trace = std::getenv("RECOMP_TRACE_RTC") != nullptr;
}

// ---- calendar --------------------------------------------------------------------------

int64_t GbaRtc::linear_seconds(const Civil& c) {
    const int64_t days = days_from_civil(c.year, c.month, c.day);
    return add_wrap(static_cast<int64_t>(static_cast<uint64_t>(days) * kSecondsPerDay),
                    c.hour * 3600 + c.minute * 60 + c.second);
}

GbaRtc::Civil GbaRtc::civil_from_seconds(int64_t seconds) {
    const int64_t days = floor_div(seconds, kSecondsPerDay);
    // The second modulo brings negative remainders into 0..86399: -1 becomes 86399, which is
    // 23:59:59.
    const int64_t of_day = (seconds % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
    const int64_t z = days + 719468;
    const int64_t era = floor_div(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes out the leap days so that dividing by 365 stays within 0..399. On the era's last day,
    // 146096 - 100 + 4 - 1 = 145999, which gives 399 and not 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month formula of days_from_civil: day 30 gives 0 (March), day 31 gives 1
    // (April).
    const int64_t mp = (5 * doy + 2) / 153;
    Civil c;
    c.day = static_cast<uint8_t>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<uint8_t>(mp < 10 ? mp + 3 : mp - 9);
    c.year = static_cast<int32_t>(yoe + era * 400 + (c.month <= 2));
    // Day 0 was a Thursday, hence the 4. The extra + 7 keeps days before 1970 in 0..6.
    c.weekday = static_cast<uint8_t>(((days + 4) % 7 + 7) % 7);
    c.hour = static_cast<uint8_t>(of_day / 3600);
    c.minute = static_cast<uint8_t>(of_day / 60 % 60);
    c.second = static_cast<uint8_t>(of_day % 60);
    return c;
}

// ---- time keeping ----------------------------------------------------------------------

void GbaRtc::configure(const uint8_t* image, uint64_t size) {
    active = false;
    if (std::getenv("RECOMP_RTC_OFF") || !image || size <= 7) return;
    if (!has_rtc_signature(image, size)) return;
    active = true;
    // A base that is already set is kept, so configuring again does not restart the clock.
    if (!base_set) seed_boot_time();
}

void GbaRtc::seed_boot_time() {
    base_seconds = fixed_epoch ? epoch_seconds : linear_seconds(rtc_host_local_time());
    // Taken together with base_seconds: base_now adds the steady time elapsed since this point, so
    // a change to the host's wall clock does not move the guest's time.
    base_steady = rtc_host_steady_seconds();
    status &= 0x7F;
    offset_seconds = 0;
    base_set = true;
}

void GbaRtc::reset_clock() {
    // Clearing the status also drops kStatus24Hour, so hours are in 12-hour form until the guest
    // sets it again.
    status = 0;
    offset_seconds = 0;
}

void GbaRtc::set_emulated_clock(int64_t seconds, uint64_t cycles) {
    emulated = true;
    base_seconds = seconds;
    // `cycles` replaces the running total; advance_emulated_clock then adds to it. base_now counts
    // whole seconds only, so 3 << 24 cycles add 3.
    emulated_cycles = cycles;
}

void GbaRtc::advance_emulated_clock(uint32_t cycles) {
    if (emulated) emulated_cycles += cycles;
}

GbaRtc::Civil GbaRtc::host_now() const {
    return fixed_epoch ? civil_from_seconds(epoch_seconds) : rtc_host_local_time();
}

// The clock's time before the guest's own offset is added.
int64_t GbaRtc::base_now() const {
    // Counted cycles take precedence over both the fixed epoch and the host clock.
    if (emulated) return add_wrap(static_cast<int64_t>(emulated_cycles >> kCyclesPerSecondShift), base_seconds);
    if (!base_set) return linear_seconds(host_now());
    // With a fixed epoch nothing is added, so the base stands still.
    return add_wrap(base_seconds, fixed_epoch ? 0 : rtc_host_steady_seconds() - base_steady);
}

int64_t GbaRtc::current_seconds() const {
    return add_wrap(pinned ? pinned_seconds : base_now(), offset_seconds);
}

GbaRtc::Civil GbaRtc::now() const { return civil_from_seconds(current_seconds()); }

void GbaRtc::set_clock(const Civil& civil) {
    // Keeping the difference lets the clock run on from the new setting: with a base of 1000 and a
    // setting of 1600 the offset is 600, and ten seconds later the sum is 1610.
    offset_seconds = add_wrap(linear_seconds(civil), -base_now());
    if (trace)
        std::fprintf(stderr, "rtc: clock set to %04d-%02u-%02u %02u:%02u:%02u (offset %lld s)\n", civil.year,
                     civil.month, civil.day, civil.hour, civil.minute, civil.second,
                     static_cast<long long>(offset_seconds));
}

// ---- serial protocol -------------------------------------------------------------------

void GbaRtc::gpio_write(uint8_t pins) {
    const uint8_t sck = pins & 1;
    const uint8_t sio = (pins >> 1) & 1;
    const bool cs = pins & 4;
    if (!selected) {
        if (!cs) {
            // The clock level is tracked while deselected too, so that the first edge after
            // selection is judged against the real previous level.
            last_sck = sck;
            return;
        }
        // Selection starts a fresh command and does not return, so a rising clock in the same
        // write already delivers the first bit.
        phase = kCommand;
        command = 0;
        bit_index = 0;
    } else if (!cs) {
        // Deselecting drops an unfinished transfer; a partly received write never reaches
        // commit_write.
        phase = kIdle;
        last_sck = sck;
        selected = false;
        return;
    }
    if (last_sck != 1 && sck) clock_bit(sio);
    last_sck = sck;
    selected = cs;
}

int GbaRtc::gpio_drive(uint8_t pin) const { return pin == 1 ? sio_out : -1; }

// An MSB-first command (0x6X) is followed by data least significant bit first, and the
// other way round.
uint8_t GbaRtc::bit_pos() const { return msb_command ? bit_index : static_cast<uint8_t>(7 - bit_index); }

void GbaRtc::advance_bit() {
    if (++bit_index < 8) return;
    bit_index = 0;
    ++byte_index;
}

void GbaRtc::clock_bit(uint8_t bit) {
    switch (phase) {
    case kCommand:
        command = static_cast<uint8_t>(command << 1 | bit);
        if (++bit_index == 8) decode_command();
        break;
    case kSending:
        // Clocks past the last byte are ignored and SIO holds its last bit. The check also keeps
        // the index inside `data`.
        if (byte_index >= byte_count) break;
        sio_out = (data[byte_index] >> bit_pos()) & 1;
        advance_bit();
        break;
    case kReceiving:
        if (byte_index >= byte_count) break;
        data[byte_index] = static_cast<uint8_t>((data[byte_index] & ~(1u << bit_pos())) | (bit << bit_pos()));
        advance_bit();
        // The write takes effect on its last bit, not on deselection. The guard above then ignores
        // further bits, so it is applied once.
        if (byte_index == byte_count) commit_write();
        break;
    default: break;
    }
}

void GbaRtc::decode_command() {
    std::memset(data, 0, sizeof(data));
    msb_command = (command >> 4) == 6;
    uint8_t c = command;
    // A command sent least significant bit first is turned round before decoding: 0xC6 becomes
    // 0x63, which is register 1 (status) with the read bit set.
    if (!msb_command) {
        c = 0;
        for (int i = 0; i < 8; ++i) c = static_cast<uint8_t>(c << 1 | ((command >> i) & 1));
    }
    reg = (c >> 1) & 7;
    const bool read = c & 1;
    byte_index = 0;
    bit_index = 0;
    switch (reg) {
    case kRegDateTime: byte_count = 7; break;
    case kRegTime: byte_count = 3; break;
    case kRegStatus: byte_count = 1; break;
    case kRegReset:
        byte_count = 0;
        reset_clock();
        break;
    default: byte_count = 0; break;
    }
    // The time is captured once for the whole transfer, so a second passing between bytes cannot
    // mix two moments.
    if (read) fill_read_data();
    phase = read ? kSending : kReceiving;
    if (trace)
        std::fprintf(stderr, "rtc: cmd reg=%u %s len=%zu %s\n", reg, read ? "read" : "write",
                     static_cast<size_t>(byte_count), msb_command ? "msb" : "lsb");
}

uint8_t GbaRtc::encode_hour(uint8_t hour) const {
    if (status & kStatus24Hour) return to_bcd(hour);
    const unsigned h12 = hour % 12;
    // In 12-hour form midnight is 0x12 and noon 0x92, with bit 7 marking the afternoon; 15:00
    // becomes 0x83.
    if (h12 == 0) return hour < 12 ? 0x12 : 0x92;
    return static_cast<uint8_t>(to_bcd(h12) | (hour >= 12 ? 0x80 : 0));
}

uint8_t GbaRtc::decode_hour(uint8_t value) const {
    const unsigned h = ((value >> 4) & 3) * 10u + (value & 0xFu);
    if (status & kStatus24Hour) return static_cast<uint8_t>(std::min(h, 23u));
    // `% 12` turns 12 into 0 before the afternoon's 12 is added: 0x92 gives 12 and 0x12 gives 0.
    return static_cast<uint8_t>(h % 12 + ((value & 0x80) ? 12 : 0));
}

void GbaRtc::fill_read_data() {
    if (reg == kRegStatus) {
        data[0] = status;
        return;
    }
    if (reg != kRegDateTime && reg != kRegTime) return;
    const Civil t = now();
    uint8_t* time = data;
    if (reg == kRegDateTime) {
        data[0] = to_bcd(static_cast<unsigned>((t.year % 100 + 100) % 100));
        data[1] = to_bcd(t.month);
        data[2] = to_bcd(t.day);
        data[3] = t.weekday & 7;
        time = data + 4;
    }
    time[0] = encode_hour(t.hour);
    time[1] = to_bcd(t.minute);
    time[2] = to_bcd(t.second);
}

void GbaRtc::commit_write() {
    if (reg == kRegStatus) {
        status = data[0];
        return;
    }
    if (reg != kRegDateTime && reg != kRegTime) return;
    // Starting from the current time lets a time-only write keep the date.
    Civil t = now();
    const uint8_t* time = data;
    if (reg == kRegDateTime) {
        t.year = 2000 + static_cast<int32_t>(from_bcd(data[0]));
        t.month = clamp_field(from_bcd(data[1]), 1, 12);
        // The limit is 31 in every month; linear_seconds carries the excess over, so April 31
        // becomes May 1.
        t.day = clamp_field(from_bcd(data[2]), 1, 31);
        t.weekday = data[3] & 7;
        time = data + 4;
    }
    t.hour = decode_hour(time[0]);
    t.minute = clamp_field(from_bcd(time[1]), 0, 59);
    t.second = clamp_field(from_bcd(time[2]), 0, 59);
    set_clock(t);
}

// ---- snapshot --------------------------------------------------------------------------

void GbaRtc::serialize(kelvarune::debug::SnapshotWriter& w) const {
    w.u8(active);
    w.u8(last_sck);
    w.u8(selected);
    w.u8(sio_out);
    w.u8(static_cast<uint8_t>(phase));
    w.u8(command);
    w.u8(bit_index);
    w.u64(byte_index);
    w.u64(byte_count);
    w.bytes(data, sizeof(data));
    w.u8(reg);
    w.u8(msb_command);
    w.u8(status);
    // The base and the offset are saved as one sum, which is why loading sets the offset to zero.
    w.u64(static_cast<uint64_t>(current_seconds()));
    w.u8(base_set);
}

bool GbaRtc::deserialize(kelvarune::debug::SnapshotReader& r) {
    // Settings that are not in the payload, such as `trace` and the fixed epoch, carry over
    // through the copy.
    GbaRtc next = *this;
    next.active = r.boolean();
    next.last_sck = r.u8();
    next.selected = r.boolean();
    next.sio_out = r.u8();
    next.phase = r.u8();
    next.command = r.u8();
    next.bit_index = r.u8();
    next.byte_index = r.u64();
    next.byte_count = r.u64();
    r.bytes(next.data, sizeof(next.data));
    next.reg = r.u8();
    next.msb_command = r.boolean();
    next.status = r.u8();
    const int64_t saved_now = static_cast<int64_t>(r.u64());
    next.base_set = r.boolean();
    if (!r.ok) return false;
    // The clock goes on from the saved time.
    next.base_seconds = saved_now;
    next.offset_seconds = 0;
    // Elapsed time is measured from the load, so host time that passed since the snapshot is not
    // added.
    next.base_steady = rtc_host_steady_seconds();
    // Bit and byte positions index `data` and shift by the bit position.
    next.bit_index = std::min<uint8_t>(next.bit_index, 7);
    // An index equal to the size is allowed: it means the transfer is complete, and clock_bit
    // stops there.
    next.byte_index = std::min<uint64_t>(next.byte_index, sizeof(data));
    next.byte_count = std::min<uint64_t>(next.byte_count, sizeof(data));
    *this = next;
    return true;
}

}  // namespace gba

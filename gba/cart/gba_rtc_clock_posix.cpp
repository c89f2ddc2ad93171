// Host clocks of the real-time clock on POSIX systems.
#include "gba/cart/gba_rtc.h"

#include <chrono>
#include <ctime>

namespace gba {

GbaRtc::Civil rtc_host_local_time() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    GbaRtc::Civil civil;
    if (!localtime_r(&t, &tm)) return civil;
    civil.year = tm.tm_year + 1900;
    civil.month = static_cast<uint8_t>(tm.tm_mon + 1);
    civil.day = static_cast<uint8_t>(tm.tm_mday);
    civil.weekday = static_cast<uint8_t>(tm.tm_wday);
    civil.hour = static_cast<uint8_t>(tm.tm_hour);
    civil.minute = static_cast<uint8_t>(tm.tm_min);
    // A leap second reads as the last ordinary one.
    civil.second = static_cast<uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    return civil;
}

int64_t rtc_host_steady_seconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

}  // namespace gba

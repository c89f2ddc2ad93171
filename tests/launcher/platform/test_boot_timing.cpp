// Which environment switches turn the start-up stopwatch on.
#include "launcher/platform/launcher_boot_timing.h"

#include <gtest/gtest.h>

namespace {

// Checks boot_timing_wanted against a table of two switch values: a non-empty first value decides
// alone, otherwise the second does, and a value counts as on unless it is absent, empty or starts
// with 0, as 01 shows.
TEST(LauncherBootTiming, FirstVariableWinsWhenSet) {
    const struct {
        const char* psx;
        const char* lng;
        bool on;
    } kCases[] = {
        {nullptr, "0", false}, {nullptr, "1", true},  {"", "1", true},        {"1", "0", true},
        {"0", "1", false},     {nullptr, nullptr, false}, {nullptr, "", false}, {nullptr, "yes", true},
        {nullptr, "01", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(kelvarune::launcher::boot_timing_wanted(c.psx, c.lng), c.on)
            << (c.psx ? c.psx : "unset") << " / " << (c.lng ? c.lng : "unset");
    }
}

}  // namespace

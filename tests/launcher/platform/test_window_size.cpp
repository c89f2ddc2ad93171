// The launcher window's first size and the environment overrides of its scale and screen area.
#include "launcher/platform/launcher_platform.h"

#include <gtest/gtest.h>

namespace {

using kelvarune::launcher::first_window_size;

struct SizeCase {
    int w, h, usable_w, usable_h;
    int want_w, want_h;
};

TEST(LauncherWindowSize, ShrinksToTheScreenButKeepsAUsableMinimum) {
    constexpr SizeCase kCases[] = {
        // Room 1302 x 704, s = 0.8: 880 x 704, wide enough to keep.
        {1100, 880, 1366, 768, 880, 704},
        // Room 960 x 636, s ~ 0.7227: 795 x 636 is widened to 820.
        {1100, 880, 1024, 700, 820, 636},
        // Fits: unchanged.
        {1100, 880, 1920, 1080, 1100, 880},
        // Shrunk below 600 high on a screen with room for 600: 600 high.
        {3200, 1000, 1664, 864, 1600, 600},
        // Shrunk narrow: widened to 820, the height as shrunk.
        {1000, 2000, 1064, 864, 820, 800},
        // No room left: the request stands.
        {1100, 880, 40, 40, 1100, 880},
    };
    for (const SizeCase& c : kCases) {
        const auto got = first_window_size(c.w, c.h, c.usable_w, c.usable_h);
        EXPECT_EQ(got.w, c.want_w) << c.w << "x" << c.h << " on " << c.usable_w << "x" << c.usable_h;
        EXPECT_EQ(got.h, c.want_h) << c.w << "x" << c.h << " on " << c.usable_w << "x" << c.usable_h;
    }
}

TEST(LauncherWindowSize, ForcedScaleTakesOnlyNumbersAboveOneUpToFour) {
    const struct {
        const char* value;
        float want;
    } kCases[] = {{"2", 2.0f}, {"4", 4.0f}, {"1.5", 1.5f}, {"5", 0.0f}, {"1", 0.0f},
                  {"abc", 0.0f}, {"2x", 0.0f}, {"", 0.0f}, {nullptr, 0.0f}};
    for (const auto& c : kCases) EXPECT_EQ(kelvarune::launcher::forced_scale(c.value), c.want) << (c.value ? c.value : "null");
}

TEST(LauncherWindowSize, ForcedBoundsNeedTwoPositiveValues) {
    int w = 0;
    int h = 0;
    EXPECT_TRUE(kelvarune::launcher::forced_bounds("1366x768", &w, &h));
    EXPECT_EQ(w, 1366);
    EXPECT_EQ(h, 768);
    for (const char* bad : {"0x768", "1366x-1", "1366", "x768", ""})
        EXPECT_FALSE(kelvarune::launcher::forced_bounds(bad, &w, &h)) << bad;
}

}  // namespace

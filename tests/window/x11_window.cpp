// A real X11 window (Xvfb in CI): open, present and read back, resize, close.
#include <gtest/gtest.h>

#include <cstdlib>

#include "window_test_support.h"

namespace {

using kelvarune::HostWindow;

// The X server applies a resize in its own time; give it a bounded number of event rounds.
bool wait_for_size(HostWindow& window, int w, int h) {
    for (int round = 0; round < 200; ++round) {
        window.pump();
        int dw = 0;
        int dh = 0;
        if (window.drawable_size(&dw, &dh) && dw == w && dh == h) return true;
        SDL_Delay(10);
    }
    return false;
}

TEST(X11Window, OpenPresentResizeClose) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display (install xvfb for xvfb-run)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The software renderer keeps what it presented, so the picture can be read back after it.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    HostWindow window;
    ASSERT_TRUE(window.open(2, 0, 0, "Thornvale", nullptr, false, false, true, true));
    ASSERT_TRUE(wait_for_size(window, 480, 320));
    const std::vector<uint8_t> frame = kvtest::test_frame(240, 160);
    window.present(frame.data());
    std::vector<uint8_t> shown = kvtest::read_back(window, 480, 320);
    ASSERT_EQ(shown.size(), 480u * 320u * 3u);
    // At scale 2 each emulated pixel is a 2 x 2 block.
    for (int y : {0, 1, 77, 159}) {
        for (int x : {0, 5, 120, 239}) {
            const uint8_t* want = &frame[(static_cast<size_t>(y) * 240 + x) * 3];
            const uint8_t* got = &shown[(static_cast<size_t>(2 * y + 1) * 480 + 2 * x + 1) * 3];
            EXPECT_EQ(got[0], want[0]) << x << "," << y;
            EXPECT_EQ(got[1], want[1]) << x << "," << y;
            EXPECT_EQ(got[2], want[2]) << x << "," << y;
        }
    }
    SDL_SetWindowSize(window.backend()->window, 800, 600);
    ASSERT_TRUE(wait_for_size(window, 800, 600));
    window.present(frame.data());
    const kelvarune::PresentRect& r = window.backend()->rect;
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 33);
    EXPECT_EQ(r.w, 800);
    EXPECT_EQ(r.h, 533);
    window.close();
    EXPECT_FALSE(window.is_open());
    EXPECT_EQ(window.window_scale(), 1);
}

}  // namespace

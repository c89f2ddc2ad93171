// The window under SDL's dummy video driver: opening on the software renderer, presenting through
// the colour table, the overlay pass, closed-window defaults, the FPS title and the present
// cadence file, with a scripted clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/host_overlay.h"
#include "host/window/color_lut.h"
#include "support/files/scratch_dir.h"
#include "window_test_support.h"

namespace {

using kelvarune::HostWindow;
using kvtest::ScriptedClock;

// The search resumes one character past each hit, so overlapping matches count: "aa" is found
// twice in "aaa". An empty piece matches at every position including the end, giving the text's
// size plus one.
size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// Capture starts before open and is read after close, so the counts cover the window's whole life.
// The second open returns true but must leave the first window alone: had it set up a renderer
// again, the renderer lines would be counted twice.
TEST(DummyWindow, OpensOnTheSoftwareRendererAndSaysSoOnce) {
    HostWindow window;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window.open(1, 0, 0, "Thornvale", nullptr, false, false, false, false));
    EXPECT_TRUE(window.open(1, 0, 0, "again", nullptr, false, false, false, false)) << "already open";
    const std::vector<uint8_t> frame = kvtest::test_frame(240, 160);
    // Three presents at one size, so a presentation line written for each of them would count 3
    // instead of 1.
    for (int i = 0; i < 3; ++i) window.present(frame.data());
    window.close();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "host_window: accelerated renderer failed: "), 1u) << err;
    EXPECT_EQ(count_of(err, "host_window: renderer=software flags=0x"), 1u) << err;
    EXPECT_NE(err.find(" scaler=nearest\n"), std::string::npos) << err;
    EXPECT_EQ(count_of(err, "host_window: presentation drawable=240x160 "), 1u) << "logged only when it changes";
    EXPECT_FALSE(window.is_open());
}

// One run of the test below: the screen name handed to open, and the surface width. The height is
// 160 in each case.
struct ScreenCase {
    const char* screen;
    int width;
};

class PresentedFrame : public testing::TestWithParam<ScreenCase> {};

// What the window shows is the emulated frame through the screen's colour table.
TEST_P(PresentedFrame, ReadsBackThroughTheColourTable) {
    const ScreenCase& c = GetParam();
    HostWindow window;
    // Takes what open logs out of the test output. GoogleTest allows one stderr capture at a time,
    // so it has to end before another begins.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window.open(1, c.width, 160, "t", c.screen, false, false, false, false));
    testing::internal::GetCapturedStderr();
    const std::vector<uint8_t> frame = kvtest::test_frame(c.width, 160);
    window.present(frame.data());
    // The lookup's return value is not used. For a name it stores no kind for, the expected
    // picture is therefore the raw one.
    kelvarune::runtime::ScreenKind kind = kelvarune::runtime::ScreenKind::kRaw;
    kelvarune::runtime::screen_kind_from_name(c.screen, kind);
    kelvarune::runtime::ColorSettings settings;
    settings.screen_kind = static_cast<int32_t>(kind);
    // The copy gives the buffer the frame's size before map_rgb888 writes through its bare
    // pointer.
    std::vector<uint8_t> expected = frame;
    kelvarune::runtime::ColorLut(settings).map_rgb888(frame.data(), expected.data(), c.width, 160);
    const std::vector<uint8_t> shown = kvtest::read_back(window, c.width, 160);
    ASSERT_EQ(shown.size(), expected.size());
    // Compared as a bool, so a mismatch does not print both pictures byte by byte.
    EXPECT_TRUE(shown == expected);
    // The comparison above would also hold if the table changed nothing on either side, so a kind
    // other than raw must also differ from the input.
    if (kind != kelvarune::runtime::ScreenKind::kRaw) {
        EXPECT_FALSE(shown == frame) << "the table changed the picture";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, PresentedFrame,
                         testing::Values(ScreenCase{"raw", 240}, ScreenCase{"backlit", 240},
                                         ScreenCase{"classic", 240}, ScreenCase{"frontlit", 480},
                                         ScreenCase{"no-such-screen", 240}),
                         [](const testing::TestParamInfo<ScreenCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // names must be unique within the suite: "no-such-screen" at 240
                             // becomes "no_such_screen_240".
                             std::string n = std::string(info.param.screen) + "_" + std::to_string(info.param.width);
                             for (char& ch : n) ch = ch == '-' ? '_' : ch;
                             return n;
                         });

TEST(DummyWindow, ScreenFromTheEnvironmentOverridesTheArgument) {
    setenv("KELVARUNE_SCREEN", "classic", 1);
    HostWindow window;
    testing::internal::CaptureStderr();
    const bool opened = window.open(1, 0, 0, "t", "raw", false, false, false, false);
    testing::internal::GetCapturedStderr();
    // Unset before the first ASSERT, because a failing ASSERT returns from the test at once and
    // would leave the variable set for the tests that follow.
    unsetenv("KELVARUNE_SCREEN");
    ASSERT_TRUE(opened);
    ASSERT_TRUE(window.backend()->lut.has_value());
    // The argument asked for "raw", so a table that changes colours shows that the environment's
    // "classic" was used.
    EXPECT_FALSE(window.backend()->lut->identity());
    EXPECT_EQ(window.backend()->converted.size(), 240u * 160u * 3u);
}

// The host overlay draws in view units over the picture, through ImGui.
void red_corner(kelvarune::HostOverlay* o) {
    o->fill_rect(0, 0, 10, 10, 0, kelvarune::OverlayColor{255, 0, 0, 255}, kelvarune::OverlaySpace::view);
}

TEST(DummyWindow, OverlayIsDrawnOverThePicture) {
    HostWindow window;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window.open(2, 0, 0, "t", nullptr, false, false, false, false));
    testing::internal::GetCapturedStderr();
    window.set_host_overlay(red_corner);
    // The picture is black, so red at the inside probe can come only from the overlay.
    const std::vector<uint8_t> frame(240 * 160 * 3, 0);
    window.present(frame.data());
    const std::vector<uint8_t> shown = kvtest::read_back(window, 40, 40);
    // Must stop here on an empty read-back, since the probes below index into it.
    ASSERT_FALSE(shown.empty());
    // Three bytes a pixel in rows of 40: pixel (5, 5) starts at byte 615 and pixel (30, 30) at
    // byte 3690. At scale 2 the rectangle ends at pixel 20, between the two.
    const uint8_t* inside = &shown[(5 * 40 + 5) * 3];
    const uint8_t* outside = &shown[(30 * 40 + 30) * 3];
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[1], 0);
    EXPECT_EQ(outside[0], 0) << "the rectangle is 10 view units, 20 pixels at scale 2";
}

// The setters run before the getters on a window that was never opened, so the defaults below also
// show that nothing was stored: volume stays 100 after set_volume(5), and the scale stays 1 after
// adjust_scale(3).
TEST(ClosedWindow, DoesNothingAndAnswersDefaults) {
    HostWindow window;
    const std::vector<uint8_t> frame(240 * 160 * 3, 0);
    window.present(frame.data());
    window.set_title("x");
    window.set_volume(5);
    window.adjust_scale(3);
    window.set_fullscreen(1);
    window.set_linear_filter(true);
    window.set_fps_readout(true);
    int w = 0;
    int h = 0;
    EXPECT_FALSE(window.drawable_size(&w, &h));
    EXPECT_FALSE(window.set_surface_size(480, 160));
    EXPECT_TRUE(window.pump().quit) << "a closed window asks the session to stop";
    // The ten low bits are set. The GBA's key register reads 1 for a released key, so no key is
    // held.
    EXPECT_EQ(window.pump().keys, 0x3FF);
    EXPECT_EQ(window.volume(), 100);
    EXPECT_EQ(window.window_scale(), 1);
    EXPECT_EQ(window.fullscreen(), 0);
    EXPECT_FALSE(window.linear_filter());
    EXPECT_FALSE(window.fps_readout());
    EXPECT_FLOAT_EQ(window.px_per_mm(), 3.7795277f);
    EXPECT_TRUE(window.assist_tools_enabled());
    EXPECT_EQ(window.fast_forward_multiplier(), 4);
    EXPECT_TRUE(HostWindow::is_available()) << "SDL_VIDEODRIVER names a driver";
}

TEST(DummyWindow, SettersClampAndResize) {
    HostWindow window;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window.open(2, 0, 0, "t", nullptr, false, true, false, false));
    testing::internal::GetCapturedStderr();
    struct VolumeCase {
        int given, stored;
    };
    // Volume is held to 0 through 100: -5 is stored as 0 and 150 as 100, while 42 passes
    // unchanged.
    for (const VolumeCase& v : {VolumeCase{-5, 0}, VolumeCase{150, 100}, VolumeCase{42, 42}}) {
        window.set_volume(v.given);
        EXPECT_EQ(window.volume(), v.stored);
    }
    // The scale is held to 1 through 8, so 2 + 100 stops at 8 and the later step of -100 stops at
    // 1. The drawable is measured in between, while the surface is still 240x160.
    window.adjust_scale(100);
    EXPECT_EQ(window.window_scale(), 8);
    int w = 0;
    int h = 0;
    ASSERT_TRUE(window.drawable_size(&w, &h));
    EXPECT_EQ(w, 8 * 240);
    EXPECT_EQ(h, 8 * 160);
    window.adjust_scale(-100);
    EXPECT_EQ(window.window_scale(), 1);
    EXPECT_FALSE(window.linear_filter()) << "the sharp filter keeps the texture nearest";
    // Linear and sharp filtering exclude each other: turning linear on clears the sharp flag that
    // open had set.
    window.set_linear_filter(true);
    EXPECT_TRUE(window.linear_filter());
    EXPECT_FALSE(window.backend()->sharp);
    // A width of zero is refused, and the valid resize after it still succeeds.
    EXPECT_FALSE(window.set_surface_size(0, 160));
    ASSERT_TRUE(window.set_surface_size(480, 160));
    EXPECT_TRUE(window.backend()->extended);
    // present takes only a pointer, so the frame has to be built at the surface size just set.
    const std::vector<uint8_t> wide = kvtest::test_frame(480, 160);
    window.present(wide.data());
    EXPECT_EQ(window.backend()->view_w, 480);
}

TEST(DummyWindow, SharpScalerPrescalesOnAnUnevenWindow) {
    HostWindow window;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window.open(1, 0, 0, "t", nullptr, false, true, true, true));
    // Resized through SDL directly, so the presents have to pick up the new size themselves. The
    // fit is the smaller of 800/240 = 3.33 and 600/160 = 3.75. That makes the picture 533 high,
    // with (600 - 533) / 2 = 33 rows above it, and the whole part, 3, prescales 240x160 to
    // 720x480.
    SDL_SetWindowSize(window.backend()->window, 800, 600);
    const std::vector<uint8_t> frame = kvtest::test_frame(240, 160);
    window.present(frame.data());
    window.present(frame.data());
    const std::string err = testing::internal::GetCapturedStderr();
    const HostWindow::Backend& b = *window.backend();
    EXPECT_EQ(b.rect.y, 33);
    EXPECT_EQ(b.rect.h, 533);
    EXPECT_EQ(b.sharp_w, 720) << "k = 3";
    EXPECT_EQ(b.sharp_h, 480);
    EXPECT_EQ(err.find("using nearest fallback"), std::string::npos) << err;
}

TEST(DummyWindow, FpsTitleFollowsTheClock) {
    // Declared before the window, so it is destroyed after it and the scripted clock outlasts the
    // window's use of it.
    kvtest::ClockScope clock;
    HostWindow window;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window.open(1, 0, 0, "Thornvale", nullptr, false, false, false, false));
    testing::internal::GetCapturedStderr();
    SDL_Window* sdl = window.backend()->window;
    const std::vector<uint8_t> frame(240 * 160 * 3, 0);
    window.set_fps_readout(true);
    EXPECT_TRUE(window.fps_readout());
    // Presents every 100 ms from t = 1000: the window closes with the one that is 500 ms on.
    for (uint32_t t = 1000; t <= 1400; t += 100) {
        ScriptedClock::ms = t;
        window.present(frame.data());
        EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Thornvale") << t;
    }
    // The present that closes the window is counted in it: six presents from 1000 to 1500 over 0.5
    // s make 12.0. The count then restarts, so the one at 2000 gives 1 / 0.5 s = 2.0. The escaped
    // bytes are a UTF-8 em dash.
    ScriptedClock::ms = 1500;
    window.present(frame.data());
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Thornvale \xE2\x80\x94 12.0 fps");
    ScriptedClock::ms = 2000;
    window.present(frame.data());
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Thornvale \xE2\x80\x94 2.0 fps") << "one present in the new window";
    // Turning the readout off restores the plain title at once, without waiting for a present.
    window.set_fps_readout(false);
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Thornvale");
    window.set_title("Renamed");
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Renamed");
}

TEST(DummyWindow, CadenceFileWrittenAtClose) {
    kvtest::ClockScope clock;
    kvtest::ScratchDir dir;
    const std::string path = dir.file("cadence.csv");
    setenv("KELVARUNE_PRESENT_CADENCE", "1", 1);
    setenv("KELVARUNE_PRESENT_CADENCE_DUMP", path.c_str(), 1);
    HostWindow window;
    testing::internal::CaptureStderr();
    const bool opened = window.open(1, 0, 0, "t", nullptr, false, false, false, false);
    // Both variables are gone before the first present, so open has to have taken their values for
    // the file to be written.
    unsetenv("KELVARUNE_PRESENT_CADENCE");
    unsetenv("KELVARUNE_PRESENT_CADENCE_DUMP");
    ASSERT_TRUE(opened);
    const std::vector<uint8_t> frame(240 * 160 * 3, 0);
    for (uint64_t i = 0; i < 3; ++i) {
        // Ticks are microseconds here: 1000, 17667 and 34334. The file gives times from the first
        // present in milliseconds, so 33334 becomes 33.334, and the first gap is 0 because nothing
        // precedes it.
        ScriptedClock::ticks = 1000 + i * 16667;
        window.present(frame.data());
    }
    // The file and its log line are written by close, so both are read only afterwards.
    window.close();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[present-cadence] dumped 3 presents -> " + path), std::string::npos) << err;
    EXPECT_EQ(dir.read("cadence.csv"),
              "idx,t_ms,gap_us,block_us,dwm_refresh,rdelta,fullscreen\n"
              "0,0.000,0,0,0,-1,0\n"
              "1,16.667,16667,0,0,-1,0\n"
              "2,33.334,16667,0,0,-1,0\n");
}

}  // namespace

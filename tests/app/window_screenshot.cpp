// Under a real X server (Xvfb in CI): the program runs windowed at scale 1, pauses itself at
// frame 20 by its scripted Shift+P, and a screenshot of its window taken through X equals the
// headless run's frame 20. Closing the window then ends the session cleanly.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "debug/frame_dump.h"
#include "support/files/frame_files.h"
#include "support/session/headless_session.h"
#include "support/files/paths.h"

namespace {

using kvtest::FrameImage;

// The program's window: the display is the test's own, so the one viewable top-level window of
// the frame's size.
Window find_window(Display* d, uint32_t width, uint32_t height) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
            a.width == static_cast<int>(width) && a.height == static_cast<int>(height)) {
            found = children[i];
        }
    }
    if (children) XFree(children);
    return found;
}

// The window's pixels as RGB888 rows, through X itself.
bool screenshot(Display* d, Window w, FrameImage& out) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                              ZPixmap);
    if (!image) return false;
    out.width = static_cast<uint32_t>(a.width);
    out.height = static_cast<uint32_t>(a.height);
    out.rgb.resize(size_t{out.width} * out.height * 3);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* o = &out.rgb[(static_cast<size_t>(y) * out.width + x) * 3];
            o[0] = static_cast<uint8_t>((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
            o[1] = static_cast<uint8_t>((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
            o[2] = static_cast<uint8_t>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        }
    }
    XDestroyImage(image);
    return true;
}

// A window that changes between the query and the grab answers with an X error; the grab is
// simply tried again, so errors must not end the test.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// What a user's close button sends.
void ask_to_close(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

TEST(WindowScreenshot, TheWindowShowsTheHeadlessFrame) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display (install xvfb for xvfb-run)";
    kvtest::ScratchDir dir;
    const kvtest::Image guest = kvtest::image_at(kvtest::guest("window_keys"));
    const std::string reference = dir.file("headless.png");
    const kvtest::ProgramRun h =
        kvtest::run_headless(dir, guest, kvtest::demo_bios(), {"--frames", "20", "--dump-png", reference});
    ASSERT_EQ(h.exit_code, 0) << h.err;
    FrameImage want;
    ASSERT_TRUE(kvtest::read_png(reference, want));

    Display* d = XOpenDisplay(display);
    ASSERT_NE(d, nullptr) << display;
    XSetErrorHandler(ignore_x_error);
    kvtest::ProgramRun windowed;
    std::thread program([&] {
        windowed = kvtest::run_headless(dir, guest, kvtest::demo_bios(), {"--window", "--scale", "1"},
                                        {{"DISPLAY", display},
                                         {"SDL_VIDEODRIVER", "x11"},
                                         {"SDL_AUDIODRIVER", "dummy"},
                                         {"SDL_RENDER_DRIVER", "software"},
                                         {"KELVARUNE_TEST_EVENTS", "20:press:Shift+P"}},
                                        60);
    });
    FrameImage shown;
    Window w = 0;
    bool equal = false;
    // A slow machine (sanitizers, a loaded CI) can take most of the program's minute to reach frame 20.
    for (int round = 0; round < 1100 && !equal; ++round) {
        if (!w) w = find_window(d, want.width, want.height);
        equal = w && screenshot(d, w, shown) && shown.width == want.width && shown.height == want.height &&
                shown.rgb == want.rgb;
        if (!equal) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (w) ask_to_close(d, w);
    program.join();
    XCloseDisplay(d);
    if (!equal && !shown.rgb.empty()) {
        std::string error;
        kelvarune::debug::write_png(dir.file("shown.png"), shown.rgb.data(), shown.width, shown.height, &error);
    }
    EXPECT_TRUE(equal) << "window " << (w ? "found" : "not found") << ", last screenshot " << shown.width << "x"
                       << shown.height << " in " << dir.file("shown.png");
    EXPECT_EQ(windowed.exit_code, 0) << "closing the window ends the session\n" << windowed.err;
}

}  // namespace

// Under a real X server (Xvfb in CI): the program runs windowed at scale 1, pauses itself at a
// frame by its scripted Shift+P, and a screenshot of its window taken through X equals the
// headless run's picture of that frame. Closing the window then ends the session cleanly.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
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

// What the windowed program may take, from its start to its close.
constexpr int kProgramSeconds = 150;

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

// What the window of a run paused at one frame showed, against the headless run's picture of it.
struct PausedWindow {
    bool found = false;
    bool equal = false;
    FrameImage shown;
    kvtest::ProgramRun run;
};

// `backend` chooses how the windowed run executes; the headless reference is interpreted.
PausedWindow window_paused_at(const kvtest::ScratchDir& dir, const kvtest::Image& guest, const std::string& bios,
                              int frame, const kvtest::Env& backend) {
    PausedWindow result;
    const char* display = std::getenv("DISPLAY");
    const std::string reference = dir.file("headless.png");
    const kvtest::ProgramRun h =
        kvtest::run_headless(dir, guest, bios, {"--frames", std::to_string(frame), "--dump-png", reference});
    EXPECT_EQ(h.exit_code, 0) << h.err;
    FrameImage want;
    if (!kvtest::read_png(reference, want)) {
        ADD_FAILURE() << "no headless picture of frame " << frame;
        return result;
    }
    Display* d = XOpenDisplay(display);
    if (!d) {
        ADD_FAILURE() << "cannot open display " << display;
        return result;
    }
    XSetErrorHandler(ignore_x_error);
    kvtest::Env env = {{"DISPLAY", display},
                       {"SDL_VIDEODRIVER", "x11"},
                       {"SDL_AUDIODRIVER", "dummy"},
                       {"SDL_RENDER_DRIVER", "software"},
                       {"KELVARUNE_TEST_EVENTS", std::to_string(frame) + ":press:Shift+P"}};
    env.insert(env.end(), backend.begin(), backend.end());
    std::thread program([&] {
        result.run = kvtest::run_headless(dir, guest, bios, {"--window", "--scale", "1"}, env, kProgramSeconds);
    });
    Window w = 0;
    // A slow machine (sanitizers, a loaded CI) can take most of the program's time to reach the frame.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(kProgramSeconds - 5);
    while (!result.equal && std::chrono::steady_clock::now() < give_up) {
        if (!w) w = find_window(d, want.width, want.height);
        result.equal = w && screenshot(d, w, result.shown) && result.shown.width == want.width &&
                       result.shown.height == want.height && result.shown.rgb == want.rgb;
        if (!result.equal) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    result.found = w != 0;
    if (w) ask_to_close(d, w);
    program.join();
    XCloseDisplay(d);
    if (!result.equal && !result.shown.rgb.empty()) {
        std::string error;
        kelvarune::debug::write_png(dir.file("shown.png"), result.shown.rgb.data(), result.shown.width,
                                    result.shown.height, &error);
    }
    return result;
}

// The end of a long text: what a failure report needs of the program's output.
std::string tail_of(const std::string& text) {
    constexpr size_t kTail = 4000;
    return text.size() > kTail ? "..." + text.substr(text.size() - kTail) : text;
}

void expect_shown(const PausedWindow& p, const kvtest::ScratchDir& dir) {
    EXPECT_TRUE(p.equal) << "window " << (p.found ? "found" : "not found") << ", last screenshot " << p.shown.width
                         << "x" << p.shown.height << " in " << dir.file("shown.png") << "\nprogram exit "
                         << p.run.exit_code << (p.run.timed_out ? " (timed out)" : "") << "\nstdout:\n"
                         << tail_of(p.run.out) << "\nstderr:\n"
                         << tail_of(p.run.err);
    EXPECT_EQ(p.run.exit_code, 0) << "closing the window ends the session" << (p.run.timed_out ? " (timed out)" : "")
                                  << "\n"
                                  << tail_of(p.run.err);
}

bool have_display() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

TEST(WindowScreenshot, TheWindowShowsTheHeadlessFrame) {
    if (!have_display()) GTEST_SKIP() << "no X display (install xvfb for xvfb-run)";
    kvtest::ScratchDir dir;
    const PausedWindow p = window_paused_at(dir, kvtest::image_at(kvtest::guest("window_keys")), kvtest::demo_bios(),
                                            20, {{"KELVARUNE_FORCE_INTERP", "1"}});
    expect_shown(p, dir);
}

// A run as a user starts it: translated code with self-heal building the rest, and the session
// recording itself. The replacement BIOS shows its logo through its intro; by frame 60 the window
// shows it as the headless run does.
TEST(WindowScreenshot, TheUsualWindowedRunShowsTheBiosLogoByFrame60) {
    if (!have_display()) GTEST_SKIP() << "no X display (install xvfb for xvfb-run)";
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    kvtest::ScratchDir dir;
    const PausedWindow p = window_paused_at(dir, kvtest::image_at(kvtest::guest("hello")), kvtest::cult_bios(), 60,
                                            {{"KELVARUNE_FORCE_INTERP", "0"}});
    expect_shown(p, dir);
}

}  // namespace

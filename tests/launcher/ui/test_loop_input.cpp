// How the screen loop hands window events to ImGui 1.86: mouse coordinates in logical units, the
// display at the logical size, clicks and key taps that begin and end within one frame, and when
// gamepad navigation is on. Events take the real SDL back end on SDL's dummy video driver.
#include "launcher/ui/frame/launcher_loop.h"

#include <gtest/gtest.h>
#include <imgui_impl_sdl.h>

#include <vector>

#include "launcher/model_fixture.h"
#include "launcher/ui/frame/launcher_window.h"
#include "ui_harness.h"

namespace {

using namespace kelvarune::launcher;

// The position is given in window units, as SDL reports it; conversion to logical units is left to
// to_logical_units.
SDL_Event motion(int x, int y, int xrel = 0, int yrel = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    return e;
}

// The state is derived from the event type, so a test can't build a press that claims to be
// released.
SDL_Event button(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Only the scancode identifies the key, because the SDL back end of ImGui 1.86 indexes KeysDown by
// scancode; the key symbol is left unset.
SDL_Event key(Uint32 type, SDL_Scancode code) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event wheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    return e;
}

TEST(LauncherLoopInput, MouseEventsAreDividedByTheWindowToLogicalRatio) {
    struct Case {
        SDL_Event in;
        float ratio;
        int x, y, xrel, yrel;
    };
    // Each value is divided by the ratio and the fraction is dropped. At 1.5, 301 becomes 200
    // (from 200.67), 99 becomes 66, and a movement of 1 becomes 0. At 2, the button position 7, 9
    // becomes 3, 4.
    const Case cases[] = {
        {motion(200, 100, 10, -6), 2.0f, 100, 50, 5, -3},
        {motion(301, 99, 3, 1), 1.5f, 200, 66, 2, 0},
        {motion(200, 100, 10, -6), 1.0f, 200, 100, 10, -6},
        {button(SDL_MOUSEBUTTONDOWN, 200, 100), 2.0f, 100, 50, 0, 0},
        {button(SDL_MOUSEBUTTONUP, 7, 9), 2.0f, 3, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SDL_Event e = c.in;
        to_logical_units(e, c.ratio);
        // SDL_Event is a union, so the type decides which member may be read back.
        if (e.type == SDL_MOUSEMOTION) {
            EXPECT_EQ(std::vector<int>({e.motion.x, e.motion.y, e.motion.xrel, e.motion.yrel}),
                      std::vector<int>({c.x, c.y, c.xrel, c.yrel}))
                << c.ratio;
        } else {
            EXPECT_EQ(std::vector<int>({e.button.x, e.button.y}), std::vector<int>({c.x, c.y})) << c.ratio;
        }
    }
    // The wheel counts notches rather than a distance on the screen, so the ratio must not touch
    // it.
    SDL_Event w = wheel(3);
    to_logical_units(w, 2.0f);
    EXPECT_EQ(w.wheel.y, 3);
}

// Drives frames through the loop's input path around a 20 x 20 button at logical (90, 40).
class LoopFrames : public testing::Test {
protected:
    // 1280 x 800 equals the logical size SetUp stores, so window and logical units agree until a
    // test changes p.
    ui_test::Harness h{true, ImVec2(1280, 800)};
    LauncherPlatform p{};
    EventFeed feed;

    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running, so the tests below may
        // rely on having a window.
        if (!h.window()) GTEST_SKIP() << "no SDL dummy video driver: " << SDL_GetError();
        p.window = h.window();
        p.logical_w = 1280;
        p.logical_h = 800;
        p.ui_scale = 1.0f;
        p.window_per_logical = 1.0f;
    }

    // The order matters. Events are converted before the feed and the back end see them.
    // ImGui_ImplSDL2_NewFrame then writes the display size and mouse state it reads from SDL, so
    // feed_mouse and apply_logical_units have to follow it, or their logical values would be
    // overwritten. The events are taken by value because the conversion changes them in place.
    void frame(std::vector<SDL_Event> events, const std::function<void()>& draw) {
        feed.begin_frame();
        for (SDL_Event& e : events) {
            to_logical_units(e, p.window_per_logical);
            feed.pass(e);
        }
        ImGui_ImplSDL2_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        feed.feed_mouse(io);
        WindowView view;
        view.has_window = true;
        apply_logical_units(io, p, view);
        h.frame(draw);
    }

    // Takes window units. The button covers 90 to 110 across and 40 to 60 down in logical units,
    // so its centre is (100, 50). The result tells whether it fired in any of the three frames.
    bool click_at(int x, int y) {
        bool clicked = false;
        const auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            ImGui::Begin("target", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::SetCursorScreenPos(ImVec2(90, 40));
            // The button reports a click in a single frame, so the result is accumulated; plain
            // assignment would let a later frame erase it.
            clicked |= ui_button("##hit", ImVec2(20, 20));
            ImGui::End();
        };
        frame({}, draw);  // a window takes input from its second frame on
        // ImGui compares button states between frames, so a press and release in one batch count
        // as a click only if the press is held for this frame and the release shows in the next.
        // The empty frame that follows is there for that release.
        frame({motion(x, y), button(SDL_MOUSEBUTTONDOWN, x, y), button(SDL_MOUSEBUTTONUP, x, y)}, draw);
        frame({}, draw);
        return clicked;
    }
};

// The window of 1280 x 800 holds 640 x 400 logical units here. The click at (200, 100) is halved
// to (100, 50), the middle of the button.
TEST_F(LoopFrames, AtRatioTwoAClickReachesImGuiInLogicalUnits) {
    p.logical_w = 640;
    p.logical_h = 400;
    p.ui_scale = 2.0f;
    p.window_per_logical = 2.0f;
    EXPECT_TRUE(click_at(200, 100));
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(io.MousePos.x, 100.0f);
    EXPECT_EQ(io.MousePos.y, 50.0f);
    EXPECT_EQ(io.DisplaySize.x, 640.0f);
    EXPECT_EQ(io.DisplaySize.y, 400.0f);
    EXPECT_EQ(io.DisplayFramebufferScale.x, 2.0f);
}

// Without a division (200, 100) lies outside the button and (100, 50) hits it, which shows that
// the hit at ratio two comes from the conversion.
TEST_F(LoopFrames, AtRatioOneTheSameClickIsInWindowUnits) {
    EXPECT_FALSE(click_at(200, 100));
    EXPECT_TRUE(click_at(100, 50));
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 1280.0f);
}

// The minimised flag wins over has_window and over the stored logical width of 1280.
TEST_F(LoopFrames, AMinimisedWindowHasNoDisplay) {
    p.window_per_logical = 2.0f;
    WindowView view;
    view.has_window = true;
    view.minimized = true;
    apply_logical_units(ImGui::GetIO(), p, view);
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 0.0f);
}

// The back end overwrites KeysDown on each key event, so a release passed on in the same frame
// would hide its press before any widget looked. Return gives 1, Escape gives 2 and an ordinary
// key leaves 0.
TEST_F(LoopFrames, KeysTappedWithinOneFrameReachTheLauncherWindow) {
    struct Case {
        SDL_Scancode key;
        int result;
    };
    for (const Case c : {Case{SDL_SCANCODE_RETURN, 1}, Case{SDL_SCANCODE_ESCAPE, 2}, Case{SDL_SCANCODE_A, 0}}) {
        // A new model for each key keeps the result of one case out of the next.
        auto m = model_test::playable_gba_model();
        const auto draw = [&] { draw_launcher_window(m.get(), h.theme); };
        frame({}, draw);
        frame({key(SDL_KEYDOWN, c.key), key(SDL_KEYUP, c.key)}, draw);
        frame({}, draw);
        EXPECT_EQ(m->launch_result, c.result) << SDL_GetScancodeName(c.key);
    }
}

TEST_F(LoopFrames, TheLauncherWindowShowsTheTitleAndPlaysOrQuitsByItsButtons) {
    p.logical_w = 1100;
    p.logical_h = 700;
    p.window_per_logical = 2.0f;  // logical display 1100 x 700 in a 2200 x 1400 window
    auto m = model_test::gba_model();
    m->resume_mode = 1;  // opened from a running game, so QUIT GAME stands beside RESUME
    const auto draw = [&] { draw_launcher_window(m.get(), h.theme); };
    frame({}, draw);
    ASSERT_NE(h.item("Thornvale"), nullptr);
    const RecordedItem* play = h.item("RESUME");
    const RecordedItem* quit = h.item("QUIT GAME");
    ASSERT_NE(play, nullptr);
    ASSERT_NE(quit, nullptr);
    // The right edge is at 1076, so with a width of 210 RESUME starts at 866 and QUIT GAME must
    // end left of that.
    EXPECT_EQ(play->rect.Max.x, 1100.0f - 24.0f);  // the right edge of the content region
    EXPECT_EQ(play->rect.GetWidth(), 210.0f);
    EXPECT_LT(quit->rect.Max.x, play->rect.Min.x);
    EXPECT_GT(play->rect.Max.y, 700.0f - 92.0f);  // in the footer's strip

    // The recorded rectangle is in logical units while events carry window units, so the centre is
    // doubled here and halved again by frame(). The cast to int moves it by less than one unit.
    const ImVec2 c = quit->rect.GetCenter();
    frame({motion(int(c.x * 2), int(c.y * 2)), button(SDL_MOUSEBUTTONDOWN, int(c.x * 2), int(c.y * 2)),
           button(SDL_MOUSEBUTTONUP, int(c.x * 2), int(c.y * 2))},
          draw);
    frame({}, draw);
    EXPECT_EQ(m->launch_result, 2);
}

// The last argument has to be true for navigation to be wanted, and the middle one turns it off
// again even then.
TEST(LauncherLoopInput, GamepadNavigationWaitsForAPadAndPausesForCaptures) {
    auto m = model_test::gba_model();
    EXPECT_FALSE(gamepad_nav_wanted(*m, false, false));
    EXPECT_TRUE(gamepad_nav_wanted(*m, false, true));
    EXPECT_FALSE(gamepad_nav_wanted(*m, true, true));
    uint8_t LauncherModel::*captures[] = {&LauncherModel::capture_active, &LauncherModel::hk_capture_active,
                                          &LauncherModel::camera_capture_active};
    // A fresh model per flag proves that each of the three captures is enough on its own to stop
    // navigation.
    for (uint8_t LauncherModel::*flag : captures) {
        auto c = model_test::gba_model();
        (*c).*flag = 1;
        EXPECT_FALSE(gamepad_nav_wanted(*c, false, true));
    }
}

TEST(LauncherLoopInput, DriversThatReportTheGlobalMouseAndSmokeFrameCounts) {
    // Names match by prefix and by case: "x11-extra" is accepted because it begins with "x11",
    // while "X11" is not.
    for (const char* d : {"x11", "windows", "cocoa", "DIVE", "VMAN", "x11-extra"}) EXPECT_TRUE(sdl_has_global_mouse(d)) << d;
    for (const char* d : {"wayland", "dummy", "offscreen", "", "X11"}) EXPECT_FALSE(sdl_has_global_mouse(d)) << d;
    EXPECT_FALSE(sdl_has_global_mouse(nullptr));
    struct Case {
        const char* value;
        int frames;
    };
    // Leading digits count and the rest is ignored, so "12abc" gives 12 and text without a number
    // gives 0. A negative number is passed on as it is. The null case needs its own text in the
    // message, since streaming a null char pointer is undefined.
    for (const Case c : {Case{nullptr, 0}, Case{"", 0}, Case{"3", 3}, Case{"12abc", 12}, Case{"x", 0}, Case{"-2", -2}})
        EXPECT_EQ(smoke_frame_limit(c.value), c.frames) << (c.value ? c.value : "(null)");
}

// While the mod commit runs, its window stands on the launcher's own background, not on black.
TEST(LauncherLoopInput, ThePreparingWindowStandsOnTheBackground) {
    ui_test::Harness h;
    for (const bool closing : {false, true}) {
        ImDrawList* back = nullptr;
        h.frame([&] {
            draw_preparing_modal(h.theme, closing);
            // Asked for inside the frame, because ImGui empties this list when it is first
            // requested in a new frame. Its vertices can still be read once the frame has ended.
            back = ImGui::GetBackgroundDrawList();
        });
        ASSERT_NE(back, nullptr);
        ASSERT_GT(back->VtxBuffer.Size, 0) << "no background under the window";
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        float max_x = 0, max_y = 0;
        for (const ImDrawVert& v : back->VtxBuffer) {
            max_x = ImMax(max_x, v.pos.x);
            max_y = ImMax(max_y, v.pos.y);
        }
        EXPECT_FLOAT_EQ(max_x, display.x) << "it covers the viewport";
        EXPECT_FLOAT_EQ(max_y, display.y);
    }
}

}  // namespace

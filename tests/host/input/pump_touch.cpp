// Fingers through the pump with the game's touch policy: who takes a finger (pad, toggle or hub),
// tapping and dragging the pad toggle with its saved settings, and the window after a touch opened
// the menu in which that touch's fingers and the mouse stay away from it.
#include <string>

#include "host/input/settings_request.h"
#include "pump_fixture.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kvtest;
using kelvarune::Gesture;

// Adds the game's touch policy and a private settings directory to the pad fixture, so each test
// can compare the saved file as a whole.
class Toggle : public PumpTouch {
protected:
    void SetUp() override {
        PumpTouch::SetUp();
        window.configure_touch(true, 0, 1, false);
        window.set_touch_config_dir(dir.path().c_str());
        // The base class computed its layout before the touch settings were changed, so it is
        // taken again here.
        relayout();
    }
    // The layout is a snapshot. Call this after changing a setting or moving the toggle, or the
    // coordinates will point at the old place.
    void relayout() { layout = input::compute_pad_layout(touch(), kelvarune::pad_geometry(backend())); }
    input::TouchSettings& touch() { return backend().input.touch; }
    float toggle_cx() const { return layout.toggle_rect_x + layout.toggle_rect_w / 2; }
    float toggle_cy() const { return layout.toggle_rect_y + layout.toggle_rect_h / 2; }
    // Thresholds are physical distances, so the tests scale by the window's own pixels per
    // millimetre.
    float mm() { return backend().px_per_mm; }
    // A whole touch within one pump. The motion event is sent only when there is an offset, so a
    // plain tap is exactly a down and an up.
    void tap(float x, float y, float dx = 0, float dy = 0) {
        finger(SDL_FINGERDOWN, 9, x, y);
        if (dx != 0 || dy != 0) finger(SDL_FINGERMOTION, 9, x + dx, y + dy);
        finger(SDL_FINGERUP, 9, x + dx, y + dy);
        window.pump();
    }

    kvtest::ScratchDir dir;
};

TEST_F(Toggle, TapFlipsThePadAndSavesIt) {
    ASSERT_TRUE(window.touch_pad_visible());
    // The distance is the root of 2 * 2 + 1 * 1, about 2.24 mm, just under the limit.
    tap(toggle_cx(), toggle_cy(), 2 * mm(), 1 * mm());  // moved less than 2.5 mm: still a tap
    EXPECT_FALSE(window.touch_pad_visible());
    // The whole file is compared, so this also shows that the small movement did not save a toggle
    // position.
    EXPECT_EQ(dir.read("config.ini"), "[Touch]\npad_visible = 0\n");
    EXPECT_TRUE(hub_events().empty()) << "a toggle touch never reaches the hub";

    // Uses the layout from before the pad was hidden, which works because hiding the pad leaves
    // the toggle where it was.
    tap(layout.toggle_rect_x - 1.5f * mm(), toggle_cy());  // inside the 2 mm margin
    EXPECT_TRUE(window.touch_pad_visible());
    EXPECT_EQ(dir.read("config.ini"), "[Touch]\npad_visible = 1\n");

    tap(layout.toggle_rect_x - 2.5f * mm(), toggle_cy());  // outside it: an ordinary touch
    EXPECT_TRUE(window.touch_pad_visible());
    EXPECT_EQ(hub_events().size(), 2u) << "its down and up went to the hub";
    const std::string said = take_log();
    EXPECT_NE(said.find("host_window: touch pad hidden\nhost_window: touch pad shown\n"), std::string::npos) << said;
}

TEST_F(Toggle, DragMovesItAndSavesWhereItWasLetGo) {
    finger(SDL_FINGERDOWN, 4, toggle_cx(), toggle_cy());
    // Far beyond the tap limit, so from here on the touch is a drag, whatever happens at the lift.
    finger(SDL_FINGERMOTION, 4, 480, 320);
    EXPECT_EQ(window.pump().keys, 0x3FF);
    EXPECT_TRUE(touch().toggle_placed) << "follows the finger while held";
    EXPECT_FALSE(dir.exists("config.ini")) << "saved only at the release";
    finger(SDL_FINGERMOTION, 4, 240, 160);
    finger(SDL_FINGERUP, 4, 240, 160);
    window.pump();
    EXPECT_TRUE(window.touch_pad_visible()) << "a drag is not a tap";
    // The position is saved as a fraction of the drawable: 240 / 960 and 160 / 640 are both 0.25.
    // The file has no pad_visible line, since a drag does not change that setting.
    EXPECT_EQ(dir.read("config.ini"), "[Touch]\ntoggle_x = 0.25\ntoggle_y = 0.25\n");
    // The next touch starts from the toggle's centre, so the moved position has to be read back
    // first.
    relayout();
    EXPECT_NEAR(toggle_cx(), 240, 0.01f);
    EXPECT_NEAR(toggle_cy(), 160, 0.01f);

    // Lifting far off the toggle without a motion event in between is a drag too.
    finger(SDL_FINGERDOWN, 5, toggle_cx(), toggle_cy());
    finger(SDL_FINGERUP, 5, 960, 640);
    window.pump();
    EXPECT_TRUE(window.touch_pad_visible());
    relayout();
    EXPECT_NEAR(layout.toggle_rect_x + layout.toggle_rect_w, 960, 0.01f) << "clamped inside the drawable";
    EXPECT_NEAR(layout.toggle_rect_y + layout.toggle_rect_h, 640, 0.01f);
    // The file keeps the raw release point, 960 / 960 and 640 / 640. Only the layout pulls the
    // toggle back inside the edges.
    EXPECT_EQ(dir.read("config.ini"), "[Touch]\ntoggle_x = 1\ntoggle_y = 1\n");
}

enum class Taker { pad, toggle, hub };

// Gives a failed comparison readable words instead of enum numbers.
const char* name(Taker t) { return t == Taker::pad ? "pad" : t == Taker::toggle ? "toggle" : "hub"; }

TEST_F(Toggle, WhoTakesAFinger) {
    struct Case {
        const char* what;
        bool pad_visible, touch_controls, policy, emulation;
        bool on_a;  // on the A button, else on the toggle; the toggle lies over A when `over_a`
        bool over_a;
        Taker taker;
    };
    // In these rows the toggle can be grabbed only with the game policy on and either touch
    // controls or emulation on, whether or not the pad is shown. The A button needs a visible pad
    // and touch controls, and gives way to a toggle lying over it.
    const Case cases[] = {
        {"pad shown: toggle", true, true, true, false, false, false, Taker::toggle},
        {"pad shown, no game policy: no toggle to grab", true, true, false, false, false, false, Taker::hub},
        {"pad shown: A", true, true, true, false, true, false, Taker::pad},
        {"toggle over A wins with the game policy", true, true, true, false, true, true, Taker::toggle},
        {"toggle over A, no game policy: A", true, true, false, false, true, true, Taker::pad},
        {"shown without the feature, emulation: toggle", true, false, true, true, false, false, Taker::toggle},
        {"shown without the feature or emulation", true, false, true, false, false, false, Taker::hub},
        {"pad hidden: toggle", false, true, true, false, false, false, Taker::toggle},
        {"pad hidden, emulation only: toggle", false, false, true, true, false, false, Taker::toggle},
        {"pad hidden, neither", false, false, true, false, false, false, Taker::hub},
        {"pad hidden: A is not there", false, true, true, false, true, false, Taker::hub},
    };
    // Kept from before the loop, because each pass computes the layout again while A's usual place
    // must stay fixed for aiming.
    const input::PadLayout home = layout;
    for (const Case& c : cases) {
        touch().pad_visible = c.pad_visible;
        touch().touch_controls = c.touch_controls;
        touch().game_touch_policy = c.policy;
        touch().mouse_touch_emulation = c.emulation;
        // Position and placed flag are written on every pass, since the drag that ends a toggle
        // case moves the toggle. When the flag is false the toggle takes its default place and the
        // two fractions don't matter.
        touch().toggle_placed = c.over_a;
        touch().toggle_x = home.a_x / 960;
        touch().toggle_y = home.a_y / 640;
        relayout();
        const float x = c.on_a ? home.a_x : toggle_cx();
        const float y = c.on_a ? home.a_y : toggle_cy();
        finger(SDL_FINGERDOWN, 3, x, y);
        const HostInput in = window.pump();
        // With one finger down at a time it gets the first record. This is a reference, so the
        // check after the lift reads the record's new state.
        const input::FingerRecord& r = backend().input.fingers[0];
        const Taker got = r.pad_touch ? Taker::pad : r.holds_toggle ? Taker::toggle : Taker::hub;
        EXPECT_STREQ(name(got), name(c.taker)) << c.what;
        EXPECT_EQ(r.to_hub, c.taker == Taker::hub) << c.what;
        EXPECT_EQ(hub_events().size(), c.taker == Taker::hub ? 1u : 0u) << c.what;
        // The mask confirms the taker independently: only a pad touch on A clears bit 0.
        EXPECT_EQ(in.keys, c.taker == Taker::pad ? 0x3FE : 0x3FF) << c.what;
        finger(SDL_FINGERMOTION, 3, 1, 1);  // off the toggle, so the lift is not a tap
        finger(SDL_FINGERUP, 3, 1, 1);
        window.pump();
        // Discards what the move and lift sent to the hub, so that the next case counts its own
        // landing alone.
        hub_events();
        EXPECT_FALSE(r.active) << c.what;
    }
}

// Mouse clicks stand in for fingers: each right click is a two-finger tap at the hub unless dropped.
class Swallow : public PumpTouchWithMenu {
protected:
    void SetUp() override {
        PumpTouchWithMenu::SetUp();
        window.configure_touch(false, 0, 0, true);
        ScriptedClock::ms = 1000;
        // Throws away gestures left from setup, so the first count starts at zero.
        hub_gestures();
    }
    // A press without a release, which is enough for the hub to report a tap.
    void click(uint8_t button) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = SDL_GetWindowID(backend().window);
        e.button.button = button;
        e.button.state = SDL_PRESSED;
        e.button.x = 100;
        e.button.y = 100;
        push(e);
    }
    // Draining empties the hub, so each call counts only the taps since the last drain. Checking
    // the source keeps real fingers from being counted as mouse taps.
    size_t mouse_taps() {
        size_t n = 0;
        for (const Gesture& g : hub_gestures()) {
            n += g.kind == kelvarune::kGestureTwoFingerTap && g.source == kelvarune::kTouchFromMouse ? 1 : 0;
        }
        return n;
    }
    std::vector<Gesture> hub_gestures() { return TouchHub::instance().drain(2, 0).gestures; }

    // A member, so the scripted clock is in place before SetUp opens the window and stays until
    // after TearDown.
    kvtest::ClockScope clock;
};

TEST_F(Swallow, FingersThatOpenedTheMenuAndThe250msAfterThemStayAway) {
    click(SDL_BUTTON_RIGHT);
    window.pump();
    // Without this check the zero counts further down could pass simply because clicks never
    // became taps.
    ASSERT_EQ(mouse_taps(), 1u) << "the probe reaches the hub while the menu is closed";

    finger(SDL_FINGERDOWN, 1, 480, 200);
    finger(SDL_FINGERDOWN, 2, 500, 220);
    // Both fingers must be down and recorded before the request is taken, since the count is made
    // from the fingers on the glass when the menu opens.
    window.pump();
    kelvarune::host_request_settings_menu();
    window.pump();
    ASSERT_TRUE(recomp_runtime_ui_is_open(ui));
    EXPECT_EQ(backend().input.swallowed_fingers, 2);
    // The records are released although the fingers are still down. From here on only the
    // swallowed count follows them.
    for (const input::FingerRecord& r : backend().input.fingers) EXPECT_FALSE(r.active);
    hub_gestures();

    finger(SDL_FINGERMOTION, 1, 490, 200);
    finger(SDL_FINGERUP, 1, 490, 200);
    finger(SDL_FINGERDOWN, 3, 300, 300);  // a new finger while swallowing is swallowed too
    click(SDL_BUTTON_RIGHT);
    window.pump();
    // One lift takes the count from 2 to 1 and the new landing brings it back to 2. The click is
    // dropped because fingers are still being swallowed.
    EXPECT_EQ(backend().input.swallowed_fingers, 2);
    EXPECT_EQ(mouse_taps(), 0u);
    finger(SDL_FINGERUP, 3, 300, 300);
    window.pump();
    EXPECT_EQ(backend().input.swallowed_fingers, 1);

    // Time moves on before the last lift, so the deadline can be seen to run from that lift: 1100
    // + 250 = 1350, not from the opening at 1000.
    ScriptedClock::ms = 1100;
    finger(SDL_FINGERUP, 2, 500, 220);
    window.pump();
    EXPECT_EQ(backend().input.swallowed_fingers, 0);
    EXPECT_EQ(backend().input.mouse_suppression_deadline, 1350u);

    // The deadline itself is already outside the window: a click at 1349 is dropped, while one at
    // 1350 gets through.
    const struct {
        uint32_t ms;
        size_t taps;
    } window_steps[] = {{1200, 0}, {1349, 0}, {1350, 1}, {1351, 1}};
    for (const auto& s : window_steps) {
        ScriptedClock::ms = s.ms;
        click(SDL_BUTTON_RIGHT);
        window.pump();
        EXPECT_EQ(mouse_taps(), s.taps) << "at " << s.ms << " ms";
    }
    EXPECT_TRUE(recomp_runtime_ui_is_open(ui));
}

TEST_F(Swallow, AMouseGestureThatOpensTheMenuKeepsTheMouseAwayFor250ms) {
    ScriptedClock::ms = 2000;
    click(SDL_BUTTON_MIDDLE);  // a three-finger tap: the host opens its menu
    window.pump();
    ASSERT_TRUE(recomp_runtime_ui_is_open(ui));
    // No finger was down, so nothing is counted and the window runs from the opening itself: 2000
    // + 250 = 2250.
    EXPECT_EQ(backend().input.swallowed_fingers, 0);
    EXPECT_EQ(backend().input.mouse_suppression_deadline, 2250u);
    hub_gestures();

    // The last millisecond before the deadline, so the click is still dropped and the finger still
    // lands inside the window.
    ScriptedClock::ms = 2249;
    click(SDL_BUTTON_RIGHT);
    finger(SDL_FINGERDOWN, 1, 480, 200);
    window.pump();
    EXPECT_EQ(mouse_taps(), 0u);
    EXPECT_EQ(backend().input.swallowed_fingers, 1) << "a finger landing in the window is counted";
    finger(SDL_FINGERUP, 1, 480, 200);
    window.pump();
    // The lift also happens at 2249, so the new deadline is 2249 + 250 = 2499.
    EXPECT_EQ(backend().input.mouse_suppression_deadline, 2499u) << "and its lift starts the window again";

    // The clock still reads 2249, well inside the renewed window, so Escape closing the menu shows
    // that the hold applies to pointers and not to keys.
    push_key(SDLK_ESCAPE, KMOD_NONE);
    window.pump();
    EXPECT_FALSE(recomp_runtime_ui_is_open(ui)) << "keys are never held back";
}

}  // namespace

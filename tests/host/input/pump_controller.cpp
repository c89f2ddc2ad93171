// Game controllers through SDL's virtual joysticks, mapped by SDL's game-controller layer: the one
// controller slot, its buttons and axes in the key mask and the assist codes, removal and
// hand-over, and the menu's controller buttons.
#include <string>

#include "pump_fixture.h"

namespace {

using namespace kvtest;

// A controller that SDL maps like any other: every standard button and axis, in SDL's order.
class VirtualPad {
public:
    // A failed attach or open leaves joystick_ null and instance_ -1, so each test asserts ok()
    // before it uses the pad.
    explicit VirtualPad(const char* name) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&d);
        joystick_ = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        instance_ = joystick_ ? SDL_JoystickInstanceID(joystick_) : -1;
        // A fresh trigger axis stands at 0, which SDL would map to about 16384, a half pull; the
        // rest values must be set before the first pump.
        if (joystick_) release_all();
    }
    // Does nothing after an explicit detach(), which has already cleared joystick_, so a test may
    // unplug its pad early.
    ~VirtualPad() { detach(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool ok() const { return joystick_ != nullptr; }
    int32_t instance() const { return instance_; }
    // SDL applies a virtual button or axis value at its next joystick update, so a test has to
    // pump before it can see the change.
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }
    void axis(SDL_GameControllerAxis a, int16_t value) { SDL_JoystickSetVirtualAxis(joystick_, a, value); }
    void release_all() {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) button(static_cast<SDL_GameControllerButton>(b), false);
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) axis(static_cast<SDL_GameControllerAxis>(a), 0);
        // Must follow the loop, which has just put both triggers at 0, the middle of their
        // joystick range.
        axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, kTriggerRest);
        axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kTriggerRest);
    }
    // SDL maps a trigger's joystick range -32768..32767 onto 0..32767.
    static constexpr int16_t kTriggerRest = -32768;
    // Device indices shift as others go, so the current one is looked up by instance.
    void detach() {
        // The handle is closed before the device goes, and instance_ outlives it because the
        // search below needs it.
        if (!joystick_) return;
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == instance_) SDL_JoystickDetachVirtual(i);
        }
    }

private:
    SDL_Joystick* joystick_ = nullptr;
    int32_t instance_ = -1;
};

class Controller : public Pump {
protected:
    // Goes by the pointer first, so a stale id cannot pass for an open controller. The -1 for an
    // empty slot equals the instance() of a pad that failed to attach, one more reason to check
    // ok() first.
    int32_t open_id() { return backend().input.controller ? backend().input.controller_id : -1; }
};

TEST_F(Controller, AddedControllerTakesTheSlotAndItsButtonsReachTheKeyMask) {
    ASSERT_EQ(backend().input.controller, nullptr);
    VirtualPad pad("Virtual pad one");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    // This pump also takes in the added event, so the slot is filled only after it. All ten key
    // bits are set because the mask is active low.
    EXPECT_EQ(window.pump().keys, 0x3FF);
    ASSERT_EQ(open_id(), pad.instance()) << "opened from its added event";

    // A mapped button clears one bit of 0x3FF: Back clears bit 2 and gives 0x3FB, the left
    // shoulder clears bit 9 and gives 0x1FF. X, Y and Guide have no key and leave the mask whole.
    const struct {
        SDL_GameControllerButton button;
        uint16_t keys;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, 0x3FE},          {SDL_CONTROLLER_BUTTON_B, 0x3FD},
        {SDL_CONTROLLER_BUTTON_BACK, 0x3FB},       {SDL_CONTROLLER_BUTTON_START, 0x3F7},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x3EF}, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x3DF},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x3BF},    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x37F},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x2FF}, {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x1FF},
        {SDL_CONTROLLER_BUTTON_X, 0x3FF},          {SDL_CONTROLLER_BUTTON_Y, 0x3FF},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0x3FF},
    };
    // Each button is released and pumped before the next, so a bit that stays stuck fails under
    // the name of its own button.
    for (const auto& c : cases) {
        pad.button(c.button, true);
        EXPECT_EQ(window.pump().keys, c.keys) << SDL_GameControllerGetStringForButton(c.button);
        pad.button(c.button, false);
        EXPECT_EQ(window.pump().keys, 0x3FF) << SDL_GameControllerGetStringForButton(c.button) << " released";
    }
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    // The two sources are combined: A on the pad clears 0x001, Right on the keyboard clears 0x010,
    // and 0x3FF becomes 0x3EE.
    FakeKeys::state[SDL_SCANCODE_RIGHT] = 1;
    EXPECT_EQ(window.pump().keys, 0x3EE) << "controller and keyboard together";
    EXPECT_NE(take_log().find("host_window: controller=Virtual pad one id=" + std::to_string(pad.instance()) +
                       " gyro=unavailable\n"),
              std::string::npos);
}

TEST_F(Controller, AssistCodesReadButtonsAndAxisDirections) {
    VirtualPad pad("Virtual pad");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    window.pump();
    ASSERT_EQ(open_id(), pad.instance());
    constexpr int16_t kFull = 32767;
    // A button's code is its SDL number plus 1: A is 0 and has code 1, MISC1 is 15 and has code
    // 16. An axis direction is 100 + 2 * axis, plus 1 for the positive side: the left trigger is
    // axis 4, so pulling it is 109. Codes 0, 22, 99 and 112 name nothing and must read as not
    // held. A stick counts from 16000 inclusive in either direction.
    const struct {
        int32_t code;
        bool is_axis;
        int which;
        int16_t value;
        bool held;
    } cases[] = {
        {1, false, SDL_CONTROLLER_BUTTON_A, 1, true},
        {2, false, SDL_CONTROLLER_BUTTON_A, 1, false},
        {16, false, SDL_CONTROLLER_BUTTON_MISC1, 1, true},
        {0, false, SDL_CONTROLLER_BUTTON_A, 1, false},
        {22, false, SDL_CONTROLLER_BUTTON_A, 1, false},
        {99, false, SDL_CONTROLLER_BUTTON_A, 1, false},
        {109, true, SDL_CONTROLLER_AXIS_TRIGGERLEFT, kFull, true},
        {109, true, SDL_CONTROLLER_AXIS_TRIGGERLEFT, VirtualPad::kTriggerRest, false},
        {108, true, SDL_CONTROLLER_AXIS_TRIGGERLEFT, kFull, false},
        {111, true, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kFull, true},
        {100, true, SDL_CONTROLLER_AXIS_LEFTX, -16000, true},
        {100, true, SDL_CONTROLLER_AXIS_LEFTX, -15999, false},
        {101, true, SDL_CONTROLLER_AXIS_LEFTX, 16000, true},
        {103, true, SDL_CONTROLLER_AXIS_LEFTY, 16000, true},
        {103, true, SDL_CONTROLLER_AXIS_LEFTY, 15999, false},
        {112, true, SDL_CONTROLLER_AXIS_TRIGGERLEFT, kFull, false},
    };
    for (const auto& c : cases) {
        backend().input.config.assist_fast_pad = c.code;
        // With the keyboard binding cleared, a held result has to come from the pad code under
        // test.
        backend().input.config.assist_fast_key = 0;
        if (c.is_axis) {
            pad.axis(static_cast<SDL_GameControllerAxis>(c.which), c.value);
        } else {
            pad.button(static_cast<SDL_GameControllerButton>(c.which), c.value != 0);
        }
        EXPECT_EQ(window.pump().fast, c.held) << "code " << c.code << " value " << c.value;
        // The release takes effect only with the pump after it; without both, a button or axis of
        // this row would still be down in the next one.
        pad.release_all();
        window.pump();
    }
    EXPECT_FALSE(kelvarune::input::assist_pad_down(nullptr, 1)) << "no controller, nothing held";
}

// Rewind comes as timed pulses while the trigger stays down, so the test drives the clock by hand
// instead of sleeping.
TEST_F(Controller, LeftTriggerRewindsByDefault) {
    kvtest::ClockScope clock;
    ScriptedClock::ms = 5000;
    VirtualPad pad("Virtual pad");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    window.pump();
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    // Both fields are read from one pump, since a second one at the same time could already find
    // the rewind pulse gone.
    const HostInput first = window.pump();
    EXPECT_TRUE(first.rewind);
    EXPECT_TRUE(first.fast) << "right trigger";
    // The trigger is still down: 400 ms after the first pulse is too early for another, 500 ms
    // after it is enough.
    ScriptedClock::ms = 5400;
    EXPECT_FALSE(window.pump().rewind);
    ScriptedClock::ms = 5500;
    EXPECT_TRUE(window.pump().rewind);
}

TEST_F(Controller, OneSlotAndTheNextControllerTakesOverOnRemoval) {
    VirtualPad first("Virtual pad one");
    ASSERT_TRUE(first.ok()) << SDL_GetError();
    // Pumped before the second pad exists, which settles that the first one holds the slot.
    window.pump();
    ASSERT_EQ(open_id(), first.instance());
    VirtualPad second("Virtual pad two");
    ASSERT_TRUE(second.ok()) << SDL_GetError();
    // Pressed while the pad has no slot and not touched again, so the later 0x3FE shows that the
    // mask reads the held state and needs no new press event.
    second.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(window.pump().keys, 0x3FF) << "a controller added while one is open is ignored";
    EXPECT_EQ(open_id(), first.instance());

    first.detach();
    window.pump();
    EXPECT_EQ(open_id(), second.instance()) << "the next joystick takes the slot";
    EXPECT_EQ(window.pump().keys, 0x3FE) << "and its held buttons count";

    second.detach();
    // A was still down on the removed pad, yet the mask is full again; pointer and id are both
    // reset, so a later controller finds the slot empty.
    EXPECT_EQ(window.pump().keys, 0x3FF);
    EXPECT_EQ(backend().input.controller, nullptr);
    EXPECT_EQ(backend().input.controller_id, -1);
}

TEST_F(Controller, RemovingAnotherDeviceKeepsTheOpenOne) {
    VirtualPad first("Virtual pad one");
    VirtualPad second("Virtual pad two");
    ASSERT_TRUE(first.ok() && second.ok()) << SDL_GetError();
    // Both added events wait for this one pump, so the test does not assume which pad gets the
    // slot.
    window.pump();
    const int32_t open = open_id();
    // Also rules out -1, for which the choice below would quietly unplug the first pad.
    ASSERT_TRUE(open == first.instance() || open == second.instance());
    (open == first.instance() ? second : first).detach();
    window.pump();
    EXPECT_EQ(open_id(), open);
}

// SDL holds a virtual pad's Guide release back, so the menu's buttons are pushed as events here;
// the held state that the key mask reads still comes from the virtual pad.
class ControllerMenu : public PumpWithMenu {
protected:
    // The event's which field stays zero, so these events do not name the virtual pad they stand
    // for; code that filters on it may drop them.
    void button_event(SDL_GameControllerButton b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = static_cast<uint8_t>(b);
        e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        push(e);
    }
    // Press and release are queued together and handled in order by one pump. The virtual pad's
    // held state is untouched, so this drives the menu without holding a key down.
    void press(SDL_GameControllerButton b) {
        button_event(b, true);
        button_event(b, false);
        window.pump();
    }
};

TEST_F(ControllerMenu, GuideTogglesTheMenuWhichTakesTheButtons) {
    VirtualPad pad("Virtual pad");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    // Opens the pad before the menu comes up, so that the mask check below has a controller whose
    // buttons could leak through.
    window.pump();
    press(SDL_CONTROLLER_BUTTON_GUIDE);
    EXPECT_TRUE(recomp_runtime_ui_is_open(ui)) << "Guide opens the menu and its release is consumed";

    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(window.pump().keys, 0x3FF) << "held buttons stay away from the game while the menu is open";
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    window.pump();

    // The A press above can reach the menu as SDL's own button events too, so the values and the
    // log are set afresh once it is released and pumped.
    fake.values["mute"] = 0;
    fake.values["volume"] = 5;
    fake.log.clear();
    press(SDL_CONTROLLER_BUTTON_A);          // the one section opens on Volume: one step up
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // to Mute
    press(SDL_CONTROLLER_BUTTON_A);          // toggle it
    // Volume goes from 5 to 6 and mute from 0 to 1, each set followed by a changed entry; moving
    // down with the d-pad logs nothing.
    const std::vector<std::string> toggled{"set volume=6", "changed", "set mute=1", "changed"};
    EXPECT_EQ(fake.log, toggled) << "A, B and the d-pad drive the menu";
    press(SDL_CONTROLLER_BUTTON_B);
    press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(recomp_runtime_ui_is_open(ui)) << "B goes back, then closes";

    press(SDL_CONTROLLER_BUTTON_GUIDE);
    press(SDL_CONTROLLER_BUTTON_GUIDE);
    EXPECT_FALSE(recomp_runtime_ui_is_open(ui)) << "Guide opens and closes it";
    // Uses the virtual pad's state rather than a pushed event, because the key mask is what is
    // checked here.
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(window.pump().keys, 0x3FE) << "and the buttons reach the game once more";
}

}  // namespace

// Controller polling against SDL's virtual controllers, with no real device or display.
#include "launcher/platform/launcher_input.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>

namespace {

// Attaches SDL's virtual controllers, sets their axes and buttons, and checks what the launcher's
// polling reports. A poll opens new controllers into slots and frees the slots of unplugged ones,
// and the at-rest and button queries then look a controller up by instance id. Values set on a
// virtual joystick become visible only after SDL_GameControllerUpdate, so an update stands between
// a change and its check.
class PadInputTest : public testing::Test {
protected:
    void SetUp() override {
        // Both variables must be set before SDL_Init, which picks its drivers from them.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_JOYSTICK_HIDAPI", "0", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR), 0) << SDL_GetError();
    }
    void TearDown() override {
        // The launcher lets go of its controllers while SDL is still running.
        launcher_input_shutdown();
        // Goes from the highest index down, because detaching a device shifts those after it.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) SDL_JoystickDetachVirtual(i);
        SDL_Quit();
    }

    // A virtual controller with six axes and 21 buttons; its joystick for setting values.
    SDL_Joystick* attach() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        // The attach call gives a device index, not the instance id that polling reports. This
        // handle is the test's own, so each test closes it.
        return SDL_JoystickOpen(index);
    }

    int poll(LauncherPadState* states, int capacity = 8) {
        SDL_GameControllerUpdate();
        return launcher_input_poll(states, capacity, 0);
    }
};

TEST_F(PadInputTest, PollReportsAndOpensTheController) {
    SDL_Joystick* stick = attach();
    LauncherPadState states[8];
    ASSERT_EQ(poll(states), 1);
    EXPECT_EQ(states[0].instance_id, SDL_JoystickInstanceID(stick));
    EXPECT_STREQ(states[0].name, "Virtual Controller");
    // The GUID is 16 bytes written as 32 hex digits.
    EXPECT_EQ(strlen(states[0].guid), 32u);
    EXPECT_EQ(states[0].gyro_valid, 0);
    EXPECT_EQ(poll(states, 0), 0);
    EXPECT_EQ(launcher_input_poll(nullptr, 8, 0), 0);
    SDL_JoystickClose(stick);
}

TEST_F(PadInputTest, AtRestUpToAxisValue7999AndWithNoButtonHeld) {
    SDL_Joystick* stick = attach();
    LauncherPadState states[8];
    ASSERT_EQ(poll(states), 1);
    const int id = states[0].instance_id;
    // The triggers (axes 4 and 5) rest at the joystick's minimum, which the controller reads as 0;
    // their joystick value v reads as (v + 32768) / 2.
    const struct {
        int axis;
        Sint16 value;
        // The limit is a magnitude of 8000. A trigger at -16770 reads as 15998 / 2 = 7999 and is
        // at rest; at -16766 it reads as 16002 / 2 = 8001 and is not. -32768 is tried because its
        // magnitude does not fit in 16 bits.
        int at_rest;
    } kCases[] = {{0, 7999, 1},   {0, 8000, 0},   {0, -7999, 1},      {0, -8000, 0}, {3, -32768, 0},
                  {5, -16770, 1}, {5, -16766, 0}, {4, 32767, 0}};
    for (const auto& c : kCases) {
        const Sint16 rest = c.axis >= 4 ? SDL_JOYSTICK_AXIS_MIN : 0;
        SDL_GameControllerUpdate();
        // Confirms that the previous row's axis went back to rest, so the result below belongs to
        // this row alone.
        ASSERT_EQ(launcher_input_gamepad_at_rest(id), 1);
        SDL_JoystickSetVirtualAxis(stick, c.axis, c.value);
        SDL_GameControllerUpdate();
        EXPECT_EQ(launcher_input_gamepad_at_rest(id), c.at_rest) << "axis " << c.axis << " at " << c.value;
        SDL_JoystickSetVirtualAxis(stick, c.axis, rest);
    }
    SDL_GameControllerUpdate();
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), 0u);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_B, 1);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_PADDLE4, 1);
    SDL_GameControllerUpdate();
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 0);
    // The mask has one bit per SDL button number: B is 1 and the fourth paddle 19, so it is 2 +
    // 524288.
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), (1u << SDL_CONTROLLER_BUTTON_B) | (1u << 19));
    EXPECT_EQ(launcher_input_gamepad_at_rest(id + 100), 1) << "an id no slot holds is at rest";
    EXPECT_EQ(launcher_input_gamepad_button_mask(id + 100), 0u);
    SDL_JoystickClose(stick);
}

TEST_F(PadInputTest, UnpluggedControllerIsClosedOnTheNextPoll) {
    SDL_Joystick* first = attach();
    SDL_Joystick* second = attach();
    LauncherPadState states[8];
    ASSERT_EQ(poll(states), 2);
    const int gone = states[0].instance_id;
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_GameControllerUpdate();
    // The held button makes the later 0 meaningful: it can come only from the freed slot, not from
    // an idle controller.
    ASSERT_EQ(launcher_input_gamepad_button_mask(gone), 1u);
    SDL_JoystickClose(first);
    // Index 0 is the controller attached first.
    SDL_JoystickDetachVirtual(0);
    ASSERT_EQ(poll(states), 1);
    EXPECT_EQ(states[0].instance_id, SDL_JoystickInstanceID(second));
    EXPECT_EQ(launcher_input_gamepad_button_mask(gone), 0u) << "its slot was freed";
    EXPECT_EQ(launcher_input_poll(states, 1, 0), 1);
    SDL_JoystickClose(second);
}

}  // namespace

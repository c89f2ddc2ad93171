// The window's event pump under SDL's dummy drivers, fed with pushed events: quit and background
// notices, the key mask through a key-state seam, slots and hotkeys, the runtime menu, rewind
// pulses on a scripted clock, fingers on the on-screen pad and the touch hub.
#include "host/input/settings_request.h"
#include "pump_fixture.h"

namespace {

using namespace kvtest;

// The steps share one window and run in order: each pump empties the queue for the next check, and
// the background mark set halfway through carries over into later pumps until the wait clears it.
TEST_F(Pump, QuitCloseTerminateAndBackground) {
    EXPECT_FALSE(window.pump().quit) << "an empty queue asks for nothing";
    push_type(SDL_QUIT);
    EXPECT_TRUE(window.pump().quit);

    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // Any ID other than this window's will do. The same event is then sent again with only the ID
    // corrected, so the ID alone decides whether the close counts.
    close.window.windowID = SDL_GetWindowID(backend().window) + 100;
    push(close);
    EXPECT_FALSE(window.pump().quit) << "another window's close";
    close.window.windowID = SDL_GetWindowID(backend().window);
    push(close);
    EXPECT_TRUE(window.pump().quit);

    push_type(SDL_APP_TERMINATING);
    // The result is kept in a variable because both flags come from one event. A second pump would
    // find the queue empty and could not show that termination also sets quit.
    const HostInput t = window.pump();
    EXPECT_TRUE(t.terminating && t.quit);

    push_type(SDL_APP_WILLENTERBACKGROUND);
    push_type(SDL_APP_DIDENTERBACKGROUND);
    EXPECT_TRUE(window.pump().entered_background) << "reported once for both notices";
    push_type(SDL_APP_DIDENTERBACKGROUND);
    EXPECT_FALSE(window.pump().entered_background) << "still in background until wait_for_foreground";

    // Queued before the wait starts, so the wait finds its notice straight away instead of
    // blocking the test.
    push_type(SDL_APP_DIDENTERFOREGROUND);
    EXPECT_TRUE(window.wait_for_foreground());
    push_type(SDL_APP_DIDENTERBACKGROUND);
    // SDL's poll sentinel may end the first poll after a wait early; the event comes one pump later.
    const bool again = window.pump().entered_background || window.pump().entered_background;
    EXPECT_TRUE(again) << "the mark was cleared by wait_for_foreground";
    push_type(SDL_QUIT);
    EXPECT_FALSE(window.wait_for_foreground()) << "a quit while waiting ends the wait";
}

// Uses no fixture, so the window is never opened. The wait has to return false at once, since no
// event could ever end it.
TEST(PumpClosed, ClosedWindowQuitsWithNothingHeld) {
    HostWindow window;
    const HostInput in = window.pump();
    EXPECT_TRUE(in.quit);
    // The mask is active low: a set bit is a released button. An idle result must therefore be
    // 0x3FF, because zero would read as all ten buttons held.
    EXPECT_EQ(in.keys, 0x3FF);
    EXPECT_FALSE(window.wait_for_foreground());
}

TEST_F(Pump, KeyMaskFromHeldKeys) {
    struct Case {
        std::vector<SDL_Scancode> held;
        uint16_t keys;
    };
    // Each held key clears its bit. X is bit 0 and Right is bit 4, so 0x3FF - 0x001 - 0x010 =
    // 0x3EE. Z, right Shift and Return clear bits 1 to 3, giving 0x3F1. The fourth case clears the
    // upper five bits and leaves 0x01F. Left Shift and the letter A are bound to no button, so the
    // last case stays at 0x3FF.
    const Case cases[] = {
        {{}, 0x3FF},
        {{SDL_SCANCODE_X, SDL_SCANCODE_RIGHT}, 0x3EE},
        {{SDL_SCANCODE_Z, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RETURN}, 0x3F1},
        {{SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_V, SDL_SCANCODE_C}, 0x01F},
        {{SDL_SCANCODE_LSHIFT, SDL_SCANCODE_A}, 0x3FF},
    };
    for (const Case& c : cases) {
        // The table is static and outlives a pass of the loop, so without clearing it the keys of
        // one case would still be held in the next.
        FakeKeys::state.fill(0);
        for (SDL_Scancode s : c.held) FakeKeys::state[s] = 1;
        EXPECT_EQ(window.pump().keys, c.keys);
    }
}

TEST_F(Pump, SaveAndLoadSlots) {
    push_key(SDLK_F3, KMOD_LSHIFT);
    HostInput in = window.pump();
    EXPECT_EQ(in.save_slot, 3);
    // Slot 0 means that no slot was asked for, so each check also proves that the other direction
    // stayed untouched.
    EXPECT_EQ(in.load_slot, 0);
    // Only Shift turns a slot key into a save. Control is not special here, so Ctrl+F3 loads slot
    // 3 just as plain F3 would.
    push_key(SDLK_F3, KMOD_LCTRL);
    in = window.pump();
    EXPECT_EQ(in.load_slot, 3);
    EXPECT_EQ(in.save_slot, 0);
    push_key(SDLK_F3, KMOD_NONE, true, 1);
    in = window.pump();
    EXPECT_EQ(in.load_slot, 0) << "a key repeat changes nothing";
    push_key(SDLK_F1, KMOD_NONE);
    push_key(SDLK_F9, KMOD_NONE);
    // Loads and saves are tracked apart: F9 replaces F1 as the load slot, while Shift+F2 fills the
    // save slot without disturbing it, all within one pump.
    push_key(SDLK_F2, KMOD_RSHIFT);
    in = window.pump();
    EXPECT_EQ(in.load_slot, 9) << "the last key wins";
    EXPECT_EQ(in.save_slot, 2);
}

TEST_F(Pump, HotkeysOnKeyDown) {
    struct Case {
        SDL_Keycode key;
        uint16_t mods;
        // A pointer to member lets each row name the flag it expects, so one loop covers all the
        // hotkeys.
        bool HostInput::*edge;
        bool fires;
    };
    const Case cases[] = {
        {SDLK_p, KMOD_LSHIFT, &HostInput::toggle_pause, true},
        {SDLK_p, KMOD_RSHIFT, &HostInput::toggle_pause, true},
        {SDLK_p, KMOD_NONE, &HostInput::toggle_pause, false},
        {SDLK_p, KMOD_LCTRL | KMOD_LSHIFT, &HostInput::toggle_pause, false},
        {SDLK_p, KMOD_LALT | KMOD_LSHIFT, &HostInput::toggle_pause, false},
        {SDLK_RETURN, KMOD_RALT, &HostInput::toggle_fullscreen, true},
        {SDLK_RETURN, KMOD_NONE, &HostInput::toggle_fullscreen, false},
        {SDLK_f, KMOD_NONE, &HostInput::toggle_perf, true},
    };
    // The modifiers travel in the event itself, not in the polled table. Rows that expect false
    // directly after a row that fired also show that a flag lasts for one pump only.
    for (const Case& c : cases) {
        push_key(c.key, c.mods);
        EXPECT_EQ(window.pump().*c.edge, c.fires) << SDL_GetKeyName(c.key) << " mods 0x" << std::hex << c.mods;
    }
    push_key(SDLK_ESCAPE, KMOD_NONE);
    EXPECT_TRUE(window.pump().quit) << "Escape quits without a runtime menu";
}

TEST_F(Pump, TurboAndAssistKeysHold) {
    // Turbo is read from the held-key table on each pump, so no key event is pushed and the flag
    // lasts as long as the key is down.
    FakeKeys::state[SDL_SCANCODE_TAB] = 1;
    EXPECT_TRUE(window.pump().fast);
    FakeKeys::mods = KMOD_LSHIFT;
    EXPECT_FALSE(window.pump().fast) << "Tab alone is bound, so Shift+Tab is not Turbo";
    FakeKeys::state.fill(0);
    // The polled modifiers still hold left Shift from the step above, so this also shows that
    // Shift does not block the assist key as it blocks Tab.
    FakeKeys::state[SDL_SCANCODE_2] = 1;
    EXPECT_TRUE(window.pump().fast) << "assist fast key";
    FakeKeys::state.fill(0);
    EXPECT_FALSE(window.pump().fast);
}

TEST_F(Pump, RewindPulsesEveryHalfSecondWhileHeld) {
    kvtest::ClockScope clock;
    int pulses = 0;
    FakeKeys::state[SDL_SCANCODE_1] = 1;
    // The 50 ms step divides 500 evenly, so pumps land exactly on each due time. The run stops at
    // 1200 ms, before a fourth pulse would be due at 1500.
    for (uint32_t t = 0; t <= 1200; t += 50) {
        kvtest::ScriptedClock::ms = 10000 + t;
        pulses += window.pump().rewind ? 1 : 0;
    }
    EXPECT_EQ(pulses, 3) << "at 0, 500 and 1000 ms";
    FakeKeys::state.fill(0);
    // This pump has to run between release and press, because the pump learns of a release only by
    // seeing the key up in the table.
    EXPECT_FALSE(window.pump().rewind);
    FakeKeys::state[SDL_SCANCODE_1] = 1;
    // The clock still stands at 1200 ms, only 200 ms after the last pulse, so a true here proves
    // that the release restarted the timing rather than the interval having run out.
    EXPECT_TRUE(window.pump().rewind) << "a new press steps at once";
}

TEST_F(PumpWithMenu, EscapeOpensTheMenuWhichTakesKeysAndHidesButtons) {
    // X and Right stay in the held table while the menu opens, so the 0x3FF below comes from the
    // menu masking them and not from a release.
    FakeKeys::state[SDL_SCANCODE_X] = 1;
    FakeKeys::state[SDL_SCANCODE_RIGHT] = 1;
    EXPECT_EQ(window.pump().keys, 0x3EE);
    push_key(SDLK_ESCAPE, KMOD_NONE);
    HostInput in = window.pump();
    EXPECT_FALSE(in.quit) << "with a menu Escape opens it";
    EXPECT_TRUE(recomp_runtime_ui_is_open(ui));
    EXPECT_EQ(in.keys, 0x3FF) << "nothing reaches the game while the menu is open";
    push_key(SDLK_p, KMOD_LSHIFT);
    EXPECT_FALSE(window.pump().toggle_pause) << "keys go to the menu while it is open";
    push_key(SDLK_ESCAPE, KMOD_NONE);
    window.pump();
    EXPECT_FALSE(recomp_runtime_ui_is_open(ui)) << "Escape in the menu goes back and closes it";
    push_key(SDLK_RETURN, KMOD_LALT);
    EXPECT_TRUE(window.pump().toggle_fullscreen) << "hotkeys work again while the menu is closed";
}

// Return held from the press that closed the menu must not reach the game as Start, on the frame
// the menu closes nor after it; a fresh press does, and so does a game key held in the menu.
TEST_F(PumpWithMenu, AKeyTheMenuTookStaysAwayFromTheGameUntilReleased) {
    recomp_runtime_ui_open(ui);
    // A real press shows up in two places: the held table, from which the game mask is built, and
    // the event queue, which feeds the menu. The test has to set both.
    FakeKeys::state[SDL_SCANCODE_X] = 1;
    push_key(SDLK_x, KMOD_NONE);
    EXPECT_EQ(window.pump().keys, 0x3FF);
    recomp_runtime_ui_close(ui);
    EXPECT_EQ(window.pump().keys, 0x3FE) << "A, which the menu has no use for, held on";
    FakeKeys::state[SDL_SCANCODE_X] = 0;

    // The second pass repeats the check with Alt on the event, since Alt+Return is also the
    // fullscreen hotkey and must be kept from the game in the same way.
    for (const uint16_t mods : {KMOD_NONE, KMOD_LALT}) {
        recomp_runtime_ui_open(ui);
        FakeKeys::state[SDL_SCANCODE_RETURN] = 1;
        push_key(SDLK_RETURN, mods);
        EXPECT_EQ(window.pump().keys, 0x3FF);
        recomp_runtime_ui_close(ui);  // as an action row closing the menu does
        EXPECT_EQ(window.pump().keys, 0x3FF) << "Return held from the menu, mods " << mods;
        EXPECT_EQ(window.pump().keys, 0x3FF) << "and on the frames after";
        // The table entry and the key-up event go together, and the pump after them sees the
        // release. Without it the next Return would count as the same press and stay withheld.
        FakeKeys::state[SDL_SCANCODE_RETURN] = 0;
        push_key(SDLK_RETURN, mods, false);
        EXPECT_EQ(window.pump().keys, 0x3FF);
    }
    FakeKeys::state[SDL_SCANCODE_RETURN] = 1;
    push_key(SDLK_RETURN, KMOD_NONE);
    // Start is bit 3, so 0x3FF - 0x008 = 0x3F7.
    EXPECT_EQ(window.pump().keys, 0x3F7) << "a press made with the menu closed is Start";
}

TEST_F(PumpWithMenu, SettingsRequestOpensTheMenu) {
    // The request is only noted here. The menu opens during the next pump, which is why a pump
    // comes before the check.
    kelvarune::host_request_settings_menu();
    window.pump();
    EXPECT_TRUE(recomp_runtime_ui_is_open(ui));
    recomp_runtime_ui_close(ui);
    // If the request were still pending, this pump would open the menu again.
    window.pump();
    EXPECT_FALSE(recomp_runtime_ui_is_open(ui)) << "the request is taken once";
}

TEST_F(PumpTouch, FingersPressPadButtonsAndSlideBetweenThem) {
    ASSERT_TRUE(window.touch_pad_visible());
    finger(SDL_FINGERDOWN, 1, layout.a_x, layout.a_y);
    EXPECT_EQ(window.pump().keys, 0x3FE);
    finger(SDL_FINGERMOTION, 1, layout.b_x, layout.b_y);
    EXPECT_EQ(window.pump().keys, 0x3FD) << "slid from A to B";
    // Y grows downwards, so subtracting the reach from the pad's centre lands on Up. That clears
    // 0x040 on top of B's 0x002, giving 0x3BD.
    finger(SDL_FINGERDOWN, 2, layout.dpad_x, layout.dpad_y - layout.dpad_reach);
    EXPECT_EQ(window.pump().keys, 0x3FD & ~0x040) << "B and Up together";
    finger(SDL_FINGERUP, 1, layout.b_x, layout.b_y);
    finger(SDL_FINGERUP, 2, layout.dpad_x, layout.dpad_y);
    EXPECT_EQ(window.pump().keys, 0x3FF);
    EXPECT_TRUE(hub_events().empty()) << "pad touches stay away from the hub";
}

TEST_F(PumpTouch, OtherFingersGoToTheHubAndTheEleventhIsIgnored) {
    const float x = 480, y = 200;  // on the picture, off the pad
    // All eleven landings are queued before a single pump, so no record is freed in between and
    // the last finger finds none left.
    for (int64_t id = 1; id <= 11; ++id) finger(SDL_FINGERDOWN, id, x, y);
    window.pump();
    const std::vector<kelvarune::TouchEvent> downs = hub_events();
    ASSERT_EQ(downs.size(), 10u) << "ten finger records";
    EXPECT_EQ(downs[0].phase, kelvarune::kTouchDown);
    EXPECT_FLOAT_EQ(downs[0].dx, x);
    // The drawable is 960 pixels wide for a 240-pixel picture, so x = 480 becomes 480 / 4 = 120 in
    // view units.
    EXPECT_FLOAT_EQ(downs[0].vx, 120.0f) << "view units through the game rectangle";
    EXPECT_TRUE(downs[0].in_view);
    // The ignored finger lifts first, while all ten records are still in use, so its lift must not
    // release or report one of the others.
    finger(SDL_FINGERUP, 11, x, y);
    for (int64_t id = 1; id <= 10; ++id) finger(SDL_FINGERUP, id, x, y);
    window.pump();
    // The earlier drain removed the ten landings, so these ten are the lifts alone.
    EXPECT_EQ(hub_events().size(), 10u) << "the ignored finger's lift is ignored too";
}

}  // namespace

// Binding capture against made-up SDL events, with the pad queries stood in for: which event of
// each capture kind becomes a binding, which are swallowed, and where the binding lands.
#include <SDL2/SDL.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "launcher/binds/bind_paths.h"
#include "launcher/binds/launcher_binds.h"
#include "support/files/scratch_dir.h"
#include "launcher/launcher_model_input.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "launcher/ui/input/binding_capture.h"

namespace {

using kelvarune::launcher::capture_held_dpad;
using kelvarune::launcher::g_pad_count;
using kelvarune::launcher::g_pads;
using kelvarune::launcher::PadQueries;
using kelvarune::launcher::set_pad_queries;
using kelvarune::launcher::settings_pad_label;
using kelvarune::launcher::try_capture;

// on_pad gives player 1 this GUID, and the lookup test puts the same text into g_pads, since the
// two must be equal for the pad to be found.
constexpr char kGuid[] = "030000005e0400008e02000010010000";
constexpr int kPad = 5;
// Never assigned to a player, so a press from it must be swallowed without binding or ending the
// capture.
constexpr int kOtherPad = 6;

// The stand-in pad: whether it rests and which buttons it holds.
int s_at_rest = 1;
// Bit n stands for SDL controller button n, so a held Back button (4) is 1u << 4 = 16.
uint32_t s_held = 0;
int at_rest(int) { return s_at_rest; }
uint32_t held(int) { return s_held; }

// The key code is looked up from the scancode in SDL's current layout, so this needs the video
// subsystem that SetUpTestSuite starts. Modifiers come only from mod: an earlier Shift press does
// not carry over into the next event.
SDL_Event press(SDL_Scancode code, Uint16 mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event mouse(Uint32 type, int button) {
    SDL_Event e{};
    e.type = type;
    e.button.button = static_cast<Uint8>(button);
    return e;
}

SDL_Event motion() {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    return e;
}

SDL_Event pad_button(int which, int button, Uint32 type = SDL_CONTROLLERBUTTONDOWN) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.which = which;
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}

// The value is cut to 16 signed bits, so cases must stay within -32768 to 32767. The sign gives
// the direction, as in -32000 on LEFTY, which reads back as lefty-.
SDL_Event axis(int which, int a, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = which;
    e.caxis.axis = static_cast<Uint8>(a);
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}

using Model = LauncherModel;

// One scenario for run: start opens a capture on a fresh model, the events are fed in order, then
// read turns the part of the model under test into text to compare with expect. still_waiting
// tells a swallowed event that left the capture open from one that ended it, which the text alone
// cannot show when the binding is unchanged.
struct Case {
    const char* what;
    const LauncherSystemProfile* profile;
    std::function<void(Model&)> start;
    std::vector<SDL_Event> events;
    std::function<std::string(const Model&)> read;
    std::string expect;
    bool still_waiting;
};

// Each case on fresh bind files, so that no case sees another's bindings.
class BindingCapture : public testing::Test {
protected:
    // SDL's keyboard gives key codes for scancodes once video is up.
    static void SetUpTestSuite() {
        // SDL picks its video driver while the subsystem starts, so the variable must be set
        // first. The dummy driver needs no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    void SetUp() override {
        set_pad_queries(PadQueries{at_rest, held});
        s_at_rest = 1;
        s_held = 0;
        g_pad_count = 0;
    }
    void TearDown() override {
        // The queries are global to the program, so the real ones go back in, or later suites
        // would read s_held. The two paths are cleared because they name files in a scratch
        // directory that goes away with the fixture.
        set_pad_queries(PadQueries{launcher_input_gamepad_at_rest, launcher_input_gamepad_button_mask});
        g_launcher_config_path.clear();
        g_launcher_keybinds_path.clear();
    }
    // Starts a case from nothing: new model, new directory, default bindings. The profile is set
    // before the load, and run calls this before the case's start function, so whatever start
    // writes is not reset again.
    void open(const LauncherSystemProfile* profile) {
        model = std::make_unique<LauncherModel>();
        model->player_count = 2;
        model->profile = profile;
        // A former case in the same test may have left a button held, as the Select chord does,
        // and SetUp runs only once per test.
        s_held = 0;
        dir = std::make_unique<kvtest::ScratchDir>();
        // The Game Boy profile is loaded from a differently named bindings file than the other
        // profiles.
        const char* file = profile == &kSystemProfileGb ? "runtime_prefs.ini" : "keybinds.ini";
        launcher_binds_load(model.get(), dir->file("config.ini").c_str(), dir->file(file).c_str());
        // The stores keep their bindings in memory across files: each case starts from defaults.
        launcher_binds_reset_player(model.get(), 1);
        launcher_binds_reset_camera(model.get());
    }
    // A capture may run under any of three flags, one each for buttons, hotkeys and the camera, so
    // a case need not know which one its start function sets.
    static bool waiting(const Model& m) {
        return m.capture_active || m.hk_capture_active || m.camera_capture_active;
    }
    // Every event must be swallowed, even one that binds nothing. With no capture running
    // try_capture returns false, so a case can have no event after the one that ends its capture.
    void run(const Case& c) {
        SCOPED_TRACE(c.what);
        open(c.profile);
        c.start(*model);
        for (const SDL_Event& e : c.events) EXPECT_TRUE(try_capture(model.get(), e));
        EXPECT_EQ(c.read(*model), c.expect);
        EXPECT_EQ(waiting(*model), c.still_waiting);
    }
    std::unique_ptr<LauncherModel> model;
    std::unique_ptr<kvtest::ScratchDir> dir;
};

// Reads the label the UI would show, not the stored code. The 0 is the index of player 1, whom the
// launcher_binds calls in these tests number as 1.
std::string key_row(const Model& m, int row, int table = kLauncherKeyLabels) {
    return m.bind_labels[launcher_bind_block(table, 0)][row];
}
std::string pad_row(const Model& m, int row) { return key_row(m, row, kLauncherPadLabels); }

// Makes a pad the source of player 1 (source 2, where the keyboard is 1) and fills in both ways to
// know it: the instance id that events carry and the GUID that the polled path can look up.
void on_pad(Model& m) {
    m.settings.player_source[0] = 2;
    std::strcpy(m.settings.pad_guid[0], kGuid);
    m.pad_instance[0] = kPad;
}

// Host-managed bindings with two assist shortcuts.
void assist(Model& m, int row, bool pad) {
    // Two shortcuts make 0 and 1 the valid rows. The fields are filled before the capture begins,
    // and a case that needs other values changes them after this call.
    m.bindings_in_settings = 1;
    m.assist_binding_count = 2;
    m.assist_pad_selector = -1;
    launcher_model_begin_assist_capture(&m, row, pad ? 1 : 0);
}

TEST_F(BindingCapture, WithNoCaptureEveryEventReachesTheUi) {
    open(&kSystemProfileGba);
    // False hands the event on to the UI. The list has one event of each main kind, and the null
    // model after it must be turned down in the same way.
    for (const SDL_Event& e : {press(SDL_SCANCODE_Z), motion(), mouse(SDL_MOUSEBUTTONDOWN, 1), pad_button(kPad, 0)})
        EXPECT_FALSE(try_capture(model.get(), e));
    EXPECT_FALSE(try_capture(nullptr, press(SDL_SCANCODE_Z)));
}

TEST_F(BindingCapture, KeyAndHotkeyCaptures) {
    // Target 4 shows X by default on this profile, so X is the text to expect wherever a case must
    // leave the binding alone.
    const auto gba_a = [](Model& m) { launcher_model_begin_capture(&m, 4); };
    const auto a_row = [](const Model& m) { return key_row(m, 4); };
    const auto pause = [](Model& m) { launcher_model_begin_hk_capture(&m, 2); };
    const auto pause_label = [](const Model& m) { return std::string(m.hotkey_labels[2]); };
    // A hotkey is built from the modifier mask of the final key press. Shift alone keeps the
    // capture open, then F with the Shift and Ctrl bits gives Ctrl+Shift+F although no Ctrl press
    // was ever sent. Backspace unbinds only on its first press, while an auto-repeated one is
    // bound like another key.
    const Case cases[] = {
        {"a key binds", &kSystemProfileGba, gba_a, {motion(), press(SDL_SCANCODE_Q)}, a_row, "Q", false},
        {"Backspace unbinds", &kSystemProfileGba, gba_a, {press(SDL_SCANCODE_BACKSPACE)}, a_row, "(unbound)", false},
        {"a repeated Backspace is a key", &kSystemProfileGba, gba_a, {press(SDL_SCANCODE_BACKSPACE, 0, true)}, a_row,
         "Backspace", false},
        {"Escape leaves the binding", &kSystemProfileGba, gba_a, {press(SDL_SCANCODE_ESCAPE)}, a_row, "X", false},
        {"one key slot takes no mouse button", &kSystemProfileGba, gba_a,
         {mouse(SDL_MOUSEBUTTONDOWN, 1), pad_button(kPad, 0)}, a_row, "X", true},
        {"a hotkey waits past Shift alone", &kSystemProfileGba, pause, {press(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT)},
         pause_label, "Shift+P", true},
        {"a hotkey takes its modifiers", &kSystemProfileGba, pause,
         {motion(), press(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), press(SDL_SCANCODE_F, KMOD_LSHIFT | KMOD_LCTRL)},
         pause_label, "Ctrl+Shift+F", false},
        {"Backspace clears a hotkey", &kSystemProfileGba, pause, {press(SDL_SCANCODE_BACKSPACE)}, pause_label,
         "(unbound)", false},
        {"Escape ends a hotkey capture", &kSystemProfileGba, pause, {press(SDL_SCANCODE_ESCAPE)}, pause_label,
         "Shift+P", false},
    };
    for (const Case& c : cases) run(c);
}

TEST_F(BindingCapture, MouseAndTwoSlotCaptures) {
    // The last argument picks the slot, 1 being the alternate. Row 5 starts as S with no
    // alternate, so the joined text S|K also proves that the main slot was not touched.
    const auto alt_circle = [](Model& m) { launcher_model_begin_capture_slot(&m, 5, 1); };
    const auto circle_alt = [](const Model& m) { return key_row(m, 5, kLauncherAltKeyLabels); };
    const auto circle = [](const Model& m) { return key_row(m, 5) + "|" + key_row(m, 5, kLauncherAltKeyLabels); };
    const auto gb_alt_a = [](Model& m) { launcher_model_begin_capture_slot(&m, 4, 1); };
    const auto gb_a = [](const Model& m) { return key_row(m, 4) + "|" + key_row(m, 4, kLauncherAltKeyLabels); };
    // SDL numbers the usual mouse buttons 1 to 5, so button 6 binds nothing and the capture stays
    // open. On the Game Boy profile a mouse press does end the capture, but the default alternate
    // J stays in place.
    const Case cases[] = {
        {"a mouse button binds the alternate", &kSystemProfilePsx, alt_circle, {mouse(SDL_MOUSEBUTTONDOWN, 2)},
         circle_alt, "Mouse2", false},
        {"releases and extra buttons wait", &kSystemProfilePsx, alt_circle,
         {mouse(SDL_MOUSEBUTTONUP, 1), mouse(SDL_MOUSEBUTTONDOWN, 6)}, circle_alt, "(unbound)", true},
        {"a key into the alternate slot", &kSystemProfilePsx, alt_circle, {press(SDL_SCANCODE_K)}, circle, "S|K", false},
        {"Backspace clears only the alternate", &kSystemProfilePsx,
         [](Model& m) {
             // The alternate is empty by default, so K goes in first to give Backspace something
             // to clear.
             launcher_binds_set_button_slot(&m, 1, 5, 1, SDL_SCANCODE_K);
             launcher_model_begin_capture_slot(&m, 5, 1);
         },
         {press(SDL_SCANCODE_BACKSPACE)}, circle, "S|(unbound)", false},
        {"Game Boy: Backspace clears only the alternate", &kSystemProfileGb,
         [](Model& m) {
             // K replaces the default alternate J. After Backspace the slot must read unbound, not
             // fall back to J.
             launcher_binds_set_button_slot(&m, 1, 4, 1, SDL_SCANCODE_K);
             launcher_model_begin_capture_slot(&m, 4, 1);
         },
         {press(SDL_SCANCODE_BACKSPACE)}, gb_a, "Z|(unbound)", false},
        {"Game Boy: its file keeps no mouse button", &kSystemProfileGb, gb_alt_a, {mouse(SDL_MOUSEBUTTONDOWN, 3)},
         gb_a, "Z|J", false},
    };
    for (const Case& c : cases) run(c);
}

TEST_F(BindingCapture, CameraCaptures) {
    // Action 3 reads Keypad 6 by default, which is the text left when mouse and pad events bind
    // nothing.
    const auto cam = [](Model& m) { launcher_model_begin_camera_capture(&m, 3); };
    const auto cam_label = [](const Model& m) { return std::string(m.camera_labels[3]); };
    const Case cases[] = {
        {"a key binds the camera action", &kSystemProfileNes, cam, {motion(), press(SDL_SCANCODE_J)}, cam_label, "J",
         false},
        {"other events wait", &kSystemProfileNes, cam, {mouse(SDL_MOUSEBUTTONDOWN, 1), pad_button(kPad, 0)},
         cam_label, "Keypad 6", true},
        {"Backspace clears it", &kSystemProfileNes, cam, {press(SDL_SCANCODE_BACKSPACE)}, cam_label, "(unbound)",
         false},
    };
    for (const Case& c : cases) run(c);
}

TEST_F(BindingCapture, PlayStationPadCaptures) {
    const auto target = [](int button, bool wait = false) {
        return [=](Model& m) {
            on_pad(m);
            launcher_model_begin_pad_capture(&m, button);
            // Set after the capture has begun, so that the case decides whether it first waits for
            // the pad to come to rest, whatever the begin call put there.
            m.wait_release = wait ? 1 : 0;
        };
    };
    const auto row = [](int r) { return [=](const Model& m) { return pad_row(m, r); }; };
    const Case cases[] = {
        {"Up takes only d-pad up", &kSystemProfilePsx, target(0),
         {pad_button(kPad, SDL_CONTROLLER_BUTTON_A), pad_button(kPad, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
          pad_button(kPad, SDL_CONTROLLER_BUTTON_DPAD_UP)},
         row(0), "dpup", false},
        {"Cross refuses the d-pad", &kSystemProfilePsx, target(6),
         {pad_button(kPad, SDL_CONTROLLER_BUTTON_DPAD_UP), pad_button(kPad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)},
         row(6), "a", true},
        {"a button no controller has waits", &kSystemProfileSnes, target(4), {pad_button(kPad, 200)},
         [](const Model& m) { return std::to_string(m.capture_button); }, "4", true},
        {"another pad's press waits", &kSystemProfilePsx, target(6),
         {pad_button(kOtherPad, SDL_CONTROLLER_BUTTON_X), pad_button(kPad, SDL_CONTROLLER_BUTTON_Y)}, row(6), "y",
         false},
        {"a trigger at 19999 waits, at 20000 binds", &kSystemProfilePsx, target(9),
         {axis(kPad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 19999), axis(kPad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20000)},
         row(9), "lefttrigger+", false},
        {"a stick only for stick targets", &kSystemProfilePsx, target(6),
         {axis(kPad, SDL_CONTROLLER_AXIS_LEFTX, 32000), press(SDL_SCANCODE_Q)}, row(6), "a", true},
        {"a stick direction", &kSystemProfilePsx, target(17), {axis(kPad, SDL_CONTROLLER_AXIS_LEFTY, -32000)},
         row(17), "lefty-", false},
        {"a press while waiting for rest only ends the wait", &kSystemProfilePsx, target(6, true),
         {pad_button(kPad, SDL_CONTROLLER_BUTTON_B), pad_button(kPad, SDL_CONTROLLER_BUTTON_B)}, row(6), "b", false},
        {"Backspace takes the pad's own binding away", &kSystemProfilePsx,
         [](Model& m) {
             on_pad(m);
             // Y is stored over the default a, so reading a after Backspace shows that the pad's
             // own entry is gone and the default is back.
             launcher_binds_set_pad_button(&m, 1, 6, 1, SDL_CONTROLLER_BUTTON_Y, 0);
             launcher_model_begin_pad_capture(&m, 6);
         },
         {press(SDL_SCANCODE_BACKSPACE)}, row(6), "a", false},
        {"without a known pad nothing binds", &kSystemProfilePsx,
         [](Model& m) {
             // The source is a pad, but neither its GUID nor its instance id is filled in, so the
             // press from kPad has no player's pad to match.
             m.settings.player_source[0] = 2;
             launcher_model_begin_pad_capture(&m, 6);
         },
         {pad_button(kPad, SDL_CONTROLLER_BUTTON_B)}, row(6), "a", true},
    };
    for (const Case& c : cases) run(c);
}

TEST_F(BindingCapture, AssistShortcuts) {
    const auto pad_code = [](const Model& m) { return std::to_string(m.settings.assist_pad[0]); };
    const auto pad_capture = [](Model& m) {
        // 7 marks the shortcut as untouched: a case that must bind nothing reads it back, and none
        // of the binding cases gives that code.
        m.settings.assist_pad[0] = 7;
        assist(m, 0, true);
    };
    // The stored number tells the kind of input. Button n is n + 1, so X (2) gives 3. An axis is
    // 100 + 2 * axis, plus 1 for the positive side, so the right trigger (5) gives 111. A chord is
    // 1000 plus a button mask, so Back (4) with A (0) gives 1000 + 16 + 1 = 1017. Zero means no
    // shortcut.
    const Case cases[] = {
        {"Select then A is a chord", &kSystemProfileSnes,
         [&](Model& m) {
             pad_capture(m);
             // The chord's first button comes from the polled mask, not from an event. It must be
             // set here, after open has cleared s_held and before the A press arrives.
             s_held = 1u << SDL_CONTROLLER_BUTTON_BACK;
         },
         {pad_button(kPad, SDL_CONTROLLER_BUTTON_A)}, pad_code, std::to_string(1000 + (1 << 4) + 1), false},
        {"Select alone waits", &kSystemProfileSnes, pad_capture, {pad_button(kPad, SDL_CONTROLLER_BUTTON_BACK)},
         pad_code, "7", true},
        {"a button no controller has waits", &kSystemProfileSnes, pad_capture, {pad_button(kPad, 40)}, pad_code, "7",
         true},
        {"one button", &kSystemProfileSnes, pad_capture, {pad_button(kPad, SDL_CONTROLLER_BUTTON_X)}, pad_code, "3",
         false},
        {"a trigger past the dead range", &kSystemProfileSnes, pad_capture,
         {axis(kPad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 19999), axis(kPad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000)},
         pad_code, std::to_string(100 + 2 * 5 + 1), false},
        {"Backspace clears the pad shortcut", &kSystemProfileSnes, pad_capture, {press(SDL_SCANCODE_BACKSPACE)},
         pad_code, "0", false},
        {"without host-managed bindings an assist key still lands in its shortcut", &kSystemProfileGba,
         [](Model& m) {
             assist(m, 1, false);
             // Cleared once the capture is running. The key must still go to assist_key[1], and
             // the ordinary binding in row 1, Down, must not take it.
             m.bindings_in_settings = 0;
         },
         {press(SDL_SCANCODE_J)},
         [](const Model& m) { return std::to_string(m.settings.assist_key[1]) + "|" + key_row(m, 1); },
         std::to_string(SDL_SCANCODE_J) + "|Down", false},
        {"a key shortcut", &kSystemProfileSnes, [](Model& m) { assist(m, 1, false); },
         {motion(), press(SDL_SCANCODE_TAB)},
         [](const Model& m) { return std::to_string(m.settings.assist_key[1]); },
         std::to_string(SDL_SCANCODE_TAB), false},
    };
    for (const Case& c : cases) run(c);
}

TEST_F(BindingCapture, MapAllMovesOnAfterEachBindingAndIgnoresRepeats) {
    open(&kSystemProfilePsx);
    // No target is given: the run walks kPsxGamepadBindOrder from its first entry, and
    // capture_button shows the one now waited for.
    launcher_model_begin_map_all(model.get());
    EXPECT_TRUE(try_capture(model.get(), press(SDL_SCANCODE_W)));
    EXPECT_EQ(key_row(*model, 0), "W");
    EXPECT_EQ(model->capture_button, kPsxGamepadBindOrder[1]);
    // A key still held from the last binding sends repeats. If they counted, one long press of W
    // would fill the following buttons too.
    EXPECT_TRUE(try_capture(model.get(), press(SDL_SCANCODE_W, 0, true)));
    EXPECT_EQ(model->capture_button, kPsxGamepadBindOrder[1]) << "a repeat is no binding";
    // In a run Backspace clears the current button and then moves on, where Escape stops the whole
    // run.
    EXPECT_TRUE(try_capture(model.get(), press(SDL_SCANCODE_BACKSPACE)));
    EXPECT_EQ(key_row(*model, 1), "(unbound)");
    EXPECT_EQ(model->capture_button, kPsxGamepadBindOrder[2]);
    EXPECT_TRUE(try_capture(model.get(), press(SDL_SCANCODE_ESCAPE)));
    EXPECT_FALSE(model->map_all_active);
}

TEST_F(BindingCapture, AHeldDpadDirectionBindsOnAPolledFrame) {
    // Each row makes one polled call, with d-pad left held throughout. rest is what the pad query
    // answers, and wait is whether the capture still waits for rest. With both set the single call
    // must end the wait and bind at once.
    const struct {
        const char* what;
        const LauncherSystemProfile* profile;
        int target;
        int rest;
        bool wait;
        bool binds;
    } cases[] = {
        {"held left binds Left", &kSystemProfilePsx, 2, 1, false, true},
        {"rest ends the wait first", &kSystemProfilePsx, 2, 1, true, true},
        {"still waiting for rest", &kSystemProfilePsx, 2, 0, true, false},
        {"only the four directions", &kSystemProfilePsx, 6, 1, false, false},
        {"only on PLAYSTATION", &kSystemProfileN64, 2, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.profile);
        on_pad(*model);
        // Y is bound first so that the row cannot already read dpleft. Otherwise a default could
        // pass for a new binding, and a refused one would not be noticed.
        launcher_binds_set_pad_button(model.get(), 1, c.target, 1, SDL_CONTROLLER_BUTTON_Y, 0);
        const std::string before = pad_row(*model, c.target);
        launcher_model_begin_pad_capture(model.get(), c.target);
        model->wait_release = c.wait ? 1 : 0;
        s_at_rest = c.rest;
        s_held = 1u << SDL_CONTROLLER_BUTTON_DPAD_LEFT;
        capture_held_dpad(model.get());
        EXPECT_EQ(pad_row(*model, c.target), c.binds ? "dpleft" : before);
        EXPECT_EQ(model->capture_active != 0, !c.binds);
    }
}

TEST_F(BindingCapture, AHeldDpadFindsThePadByItsGuid) {
    open(&kSystemProfilePsx);
    on_pad(*model);
    // With no instance id the pad has to be found through g_pads, where an entry with the same
    // GUID and instance id 9 is connected.
    model->pad_instance[0] = 0;
    g_pad_count = 1;
    g_pads[0] = LauncherPadState{};
    g_pads[0].instance_id = 9;
    std::strcpy(g_pads[0].guid, kGuid);
    launcher_model_begin_pad_capture(model.get(), 3);
    s_held = 1u << SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
    capture_held_dpad(model.get());
    EXPECT_EQ(pad_row(*model, 3), "dpright");
    EXPECT_FALSE(model->capture_active);
    // TearDown does not touch the pad list, so the made-up pad is taken out here before other
    // suites run.
    g_pad_count = 0;
}

TEST_F(BindingCapture, PadCodesReadAsText) {
    // These are the shortcut codes read back as text. 1003 is 1000 + 3, bits 0 and 1, hence a + b,
    // and 1000 has an empty mask, so it is unbound. Codes that name no real input still get a
    // word: 99 would be button 98 and reads button, while 999 is odd and past the known axes, so
    // it reads axis+.
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "(unbound)"},   {-3, "(unbound)"},  {1, "a"},         {5, "select"},    {10, "l1"},
        {11, "r1"},         {8, "l3"},          {99, "button"},   {100, "leftx-"},  {101, "leftx+"},
        {111, "righttrigger+"}, {999, "axis+"}, {1000, "(unbound)"}, {1003, "a + b"},
        {1000 + (1 << 4) + (1 << 9), "select + l1"},
    };
    for (const auto& c : cases) {
        char buf[96];
        settings_pad_label(c.code, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.code;
    }
}

}  // namespace

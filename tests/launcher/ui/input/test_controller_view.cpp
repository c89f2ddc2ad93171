// The controller view and the HOTKEYS card in a headless frame: the GBA binding table's columns,
// the Auto Map walk through its ten buttons, the dead-zone slider's range, and the hotkeys' columns.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "launcher/binds/bind_paths.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/stores/keyboard_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_input.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "launcher/ui/frame/launcher_footer.h"
#include "launcher/ui/input/assist_tables.h"
#include "launcher/ui/input/binding_capture.h"
#include "launcher/ui/input/binding_tables.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/ui_harness.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kelvarune::launcher;

// A button's place in this list is its index in the launcher: the Auto Map test expects
// capture_button 4 while the status line names A. Reordering the names breaks that match.
constexpr const char* kGbaButtons[] = {"Up", "Down", "Left", "Right", "A", "B", "L", "R", "Start", "Select"};

// Gives each test its own model, harness and scratch directory. Tests draw the view and then look
// items up by label in h.items, which holds what the last frame drew, so a change to the model
// shows there only after another draw.
class ControllerView : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // SDL picks its video driver at initialisation, so the variable must be set before the
        // next line. The dummy driver needs no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_InitSubSystem(SDL_INIT_VIDEO);  // key names
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    void SetUp() override {
        g_th = &h.theme;
        // This call takes no model, so the bindings it resets are not the fixture's own. It runs
        // before the load so that keys set by an earlier test do not carry over.
        larkspan_keybinds_reset_player(1);
        // The last argument is the program's path, not the ini's. The keys end up in keybinds.ini
        // beside it, which the Auto Map test reads back.
        launcher_binds_load(m.get(), dir.file("config.ini").c_str(), dir.file("ThornvaleRecomp").c_str());
    }
    // These globals outlive the fixture: g_th points into h, which is destroyed with the test, and
    // the paths must not lead the next test to this one's directory.
    void TearDown() override {
        g_th = nullptr;
        g_launcher_config_path.clear();
        g_launcher_keybinds_path.clear();
    }
    // Draws the same window three times, so that layout which ImGui works out from the previous
    // frame has settled before a test reads h.items. Position and size are forced on each frame,
    // which leaves `width` as the one thing that decides how many columns fit.
    template <class Draw> void frames(float width, Draw draw) {
        for (int i = 0; i < 3; ++i) {
            h.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(width, 780));
                ImGui::Begin("view", nullptr, ImGuiWindowFlags_NoDecoration);
                draw();
                ImGui::End();
            });
        }
    }
    void view(float width = 1000) {
        frames(width, [&] { panel_controller_config_draw(m.get(), h.theme); });
    }
    // Draws first, so that the label is among the items when the harness looks for it, and hands
    // the harness view() for the frames a click needs. The view is drawn at the default width of
    // 1000 here, even in tests that otherwise draw it wider.
    void click(const std::string& label) {
        view();
        ASSERT_TRUE(h.click(label, [&] { view(); })) << label;
    }
    // The buttons' labels grouped by the row of the table they sit in.
    std::vector<std::vector<std::string>> table_rows() const {
        // Keyed by the exact top edge, so the map sorts the rows from top to bottom, while the
        // labels within a row keep their drawing order.
        std::map<float, std::vector<std::string>> rows;
        for (const auto& it : h.items) {
            for (const char* b : kGbaButtons) {
                if (it.label == b) rows[it.rect.Min.y].push_back(b);
            }
        }
        std::vector<std::vector<std::string>> out;
        for (auto& [y, labels] : rows) out.push_back(labels);
        return out;
    }
    // The window's and the card's padding on both sides.
    static float card_inset() { return 4 * ImGui::GetStyle().WindowPadding.x; }
    // Builds a key press by hand for try_capture, without going through SDL's event queue. Fields
    // not set here stay zero, so no modifier is held.
    SDL_Event key(SDL_Scancode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        return e;
    }

    ui_test::Harness h{false, ImVec2(1400, 800)};
    std::unique_ptr<LauncherModel> m = model_test::gba_model();
    kvtest::ScratchDir dir;
};

TEST_F(ControllerView, TheGbaTableFitsAsManyColumnsAsTheWidthHolds) {
    // Letters on the d-pad rows, so that no key label reads as a button's name.
    for (int row = 0; row < 4; ++row) launcher_binds_set_button(m.get(), 1, row, SDL_SCANCODE_F + row);
    view();
    ASSERT_TRUE(h.item("KEYBOARD BINDINGS - PLAYER 1"));
    EXPECT_TRUE(h.item("CONTROLLER - PLAYER 1"));
    EXPECT_TRUE(h.item("##csrc"));
    EXPECT_TRUE(h.item("##dz"));
    float label = 0;
    // Text is measured inside a frame because ImGui has a current font only once a frame has
    // begun.
    h.frame([&] {
        for (const char* b : kGbaButtons) label = ImMax(label, ImGui::CalcTextSize(b).x);
    });
    // The label part is at least 70 wide, and 176 more goes to the rest of the column. A widest
    // label of 40 gives 70 + 176 = 246; one of 60 gives 80 + 176 = 256.
    const float column = ImMax(70.0f, label + 20) + 176;
    const float inset = card_inset();
    const struct {
        int columns;
        std::vector<std::vector<std::string>> rows;
    } cases[] = {
        {4, {{"Up", "Down", "Left", "Right"}, {"A", "B", "L", "R"}, {"Start", "Select"}}},
        {3, {{"Up", "Down", "Left"}, {"Right", "A", "B"}, {"L", "R", "Start"}, {"Select"}}},
        {1, {{"Up"}, {"Down"}, {"Left"}, {"Right"}, {"A"}, {"B"}, {"L"}, {"R"}, {"Start"}, {"Select"}}},
    };
    // Each width holds exactly the wanted number of columns plus 2 pixels of slack. With columns
    // of 246, three need 738 and get 740, well short of the 984 that a fourth would take.
    for (const auto& c : cases) {
        frames(inset + c.columns * column + 2, [&] { panel_controller_config_draw(m.get(), h.theme); });
        EXPECT_EQ(table_rows(), c.rows) << c.columns;
    }
    // There is room for six columns here, so the first row shows whether the limit of four holds.
    frames(inset + 6 * column, [&] { panel_controller_config_draw(m.get(), h.theme); });
    EXPECT_EQ(table_rows().front().size(), 4u) << "never more than four";
}

TEST_F(ControllerView, AutoMapOffersEveryButtonInTurnAndEnds) {
    click("Auto Map All");
    EXPECT_TRUE(automap_running());
    const SDL_Scancode keys[] = {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R, SDL_SCANCODE_T,
                                 SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I, SDL_SCANCODE_O, SDL_SCANCODE_P};
    // A view() comes before each check, so the status line belongs to the current step. Step 4,
    // for example, must wait for button 4, show "Auto Map 5/10 - press A" and accept T.
    for (int step = 0; step < 10; ++step) {
        view();
        ASSERT_TRUE(m->capture_active) << step;
        EXPECT_EQ(m->capture_button, step);
        const std::string status = "Auto Map " + std::to_string(step + 1) + "/10 - press " + kGbaButtons[step];
        EXPECT_TRUE(h.item(status)) << status;
        EXPECT_TRUE(h.item("[ press a key... ]"));
        EXPECT_TRUE(try_capture(m.get(), key(keys[step])));
    }
    view();
    EXPECT_FALSE(m->capture_active);
    EXPECT_FALSE(automap_running());
    EXPECT_TRUE(h.item("Auto Map All"));
    // Nothing in the test asks for a save, so the captures themselves must have written the file.
    // The keys all differ, so one stored under the wrong button shows up: L is button 6 and must
    // hold keys[6], which is U.
    const std::string file = dir.read("keybinds.ini");
    for (const char* line : {"up      = Q", "down    = W", "left    = E", "right   = R", "a       = T", "b       = Y",
                             "l       = U", "r       = I", "start   = O", "select  = P"})
        EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
}

TEST_F(ControllerView, EscapeDuringAStepSkipsItAndCancelEndsTheWalk) {
    click("Auto Map All");
    view();
    // Escape counts as handled although it binds nothing: step 0 is passed over and the next
    // capture is for button 1.
    EXPECT_TRUE(try_capture(m.get(), key(SDL_SCANCODE_ESCAPE)));
    view();
    EXPECT_TRUE(m->capture_active) << "the walk moves on";
    EXPECT_EQ(m->capture_button, 1);
    click("Cancel Auto Map");
    // automap_running() takes no model, so a walk left running would reach into the next test.
    // Tests that start one see it ended before they return.
    EXPECT_FALSE(automap_running());
    launcher_model_cancel_capture(m.get());
}

TEST_F(ControllerView, TheEscapeThatEndsAWalkLeavesTheLauncherOpen) {
    click("Auto Map All");
    // View and footer share a frame, with the view drawn first, so the footer is offered the very
    // key press that ends the walk and must not quit on it.
    const auto view_and_footer = [&] {
        panel_controller_config_draw(m.get(), h.theme);
        draw_footer(m.get(), h.theme);
    };
    ImGuiIO& io = ImGui::GetIO();
    const int escape = io.KeyMap[ImGuiKey_Escape];
    // The key goes in through ImGui's key state here, not through try_capture. It has to come up
    // again afterwards, or the second call would be one long hold and not a new press.
    const auto press_escape = [&] {
        io.KeysDown[escape] = true;
        frames(1000, view_and_footer);
        io.KeysDown[escape] = false;
        frames(1000, view_and_footer);
    };
    press_escape();
    EXPECT_FALSE(automap_running());
    EXPECT_EQ(m->launch_result, 0) << "the walk took the Escape";
    // Ends the capture as well as the walk, so that the second Escape meets neither and reaches
    // the footer.
    launcher_model_cancel_capture(m.get());
    press_escape();
    EXPECT_EQ(m->launch_result, 2) << "with no walk, Escape quits";
}

// The slider's upper end depends on the value already stored. From 51 a click at the right end
// gives 100, while from 50 or 40 it gives 50.
TEST_F(ControllerView, TheDeadZoneSliderReachesAHundredOnlyFromAbove50) {
    const struct {
        int stored;
        int at_the_right_end;
    } cases[] = {{80, 100}, {40, 50}, {50, 50}, {51, 100}};
    for (const auto& c : cases) {
        m->settings.deadzone[0] = c.stored;
        view();
        const auto* slider = h.item("##dz");
        ASSERT_TRUE(slider);
        ImGuiIO& io = ImGui::GetIO();
        // One pixel inside the right edge, because ImGui counts a rectangle's far edge as outside
        // it.
        io.MousePos = ImVec2(slider->rect.Max.x - 1, slider->rect.GetCenter().y);
        // This frame lets ImGui see the mouse over the slider before the button goes down; the
        // press and the release then get frames of their own.
        view();
        io.MouseDown[0] = true;
        view();
        io.MouseDown[0] = false;
        view();
        EXPECT_EQ(m->settings.deadzone[0], c.at_the_right_end) << c.stored;
    }
}

TEST_F(ControllerView, TheHotkeysCardListsTheProfilesHotkeysInUpToThreeColumns) {
    // Returns how many hotkey names stand in each row, from top to bottom. All
    // kLauncherHotkeyCount names are searched for, so a hotkey that should be hidden would raise a
    // count if it were drawn.
    const auto hotkey_rows = [&](float width) {
        frames(width, [&] { panel_hotkeys_draw(m.get(), h.theme); });
        std::map<float, int> rows;
        for (const auto& it : h.items) {
            for (int i = 0; i < kLauncherHotkeyCount; ++i) {
                if (it.label == launcher_hotkey_name(i)) ++rows[it.rect.Min.y];
            }
        }
        std::vector<int> out;
        for (auto& [y, n] : rows) out.push_back(n);
        return out;
    };
    // The expected counts fit columns 280 wide: 559 holds one, 560 two and 840 three. At 1400 five
    // would fit, but the card stops at three.
    const float inset = card_inset();
    EXPECT_EQ(hotkey_rows(inset + 559), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1})) << "the GBA's eight, one column";
    EXPECT_EQ(hotkey_rows(inset + 560), (std::vector<int>{2, 2, 2, 2}));
    EXPECT_EQ(hotkey_rows(inset + 840), (std::vector<int>{3, 3, 2}));
    EXPECT_EQ(hotkey_rows(inset + 1400), (std::vector<int>{3, 3, 2})) << "never more than three";
    EXPECT_FALSE(h.item("Reset")) << "not in the GBA's mask";
    // Offering the solar hotkeys adds three to the eight, and eleven in three columns make rows of
    // 3, 3, 3 and 2.
    m->solar_offered = 1;
    EXPECT_EQ(hotkey_rows(inset + 840), (std::vector<int>{3, 3, 3, 2}));
    const auto card = [&] { frames(inset + 840, [&] { panel_hotkeys_draw(m.get(), h.theme); }); };
    card();
    // A hotkey's button is labelled with its current keys, so the click looks for "Shift+P" and
    // must start a capture for hotkey 2.
    ASSERT_TRUE(h.click("Shift+P", card));
    EXPECT_TRUE(m->hk_capture_active);
    EXPECT_EQ(m->hk_capture_index, 2);
    EXPECT_TRUE(h.item("[ press... ]"));
}

// The model is handed this array itself, not copies of the names, so it lives at namespace scope,
// where it outlasts each test's model. Its length must match assist_binding_count.
constexpr const char* kAssistNames[] = {"Rewind", "Fast-forward"};

// Host-managed bindings with two assist shortcuts.
void offer_assist(LauncherModel& m) {
    m.bindings_in_settings = 1;
    m.assist_offered = 1;
    m.assist_binding_count = 2;
    m.assist_binding_names = kAssistNames;
    // Only the first shortcut gets a key here, while both get a pad code. The next test shows how
    // the codes read: 5 as "select" and 1003 as "a + b".
    m.settings.assist_key[0] = SDL_SCANCODE_1;
    m.settings.assist_pad[0] = 5;
    m.settings.assist_pad[1] = 1003;
}

TEST_F(ControllerView, AssistPadLabelsAndTheControllerColumn) {
    const auto label = [&](int code) {
        char buf[112];
        assist_pad_label(m.get(), code, buf, sizeof buf);
        return std::string(buf);
    };
    EXPECT_EQ(label(5), "select");
    EXPECT_TRUE(assist_pad_column_available(m.get()));
    // Under this profile a single input is shown with "select + " in front, so code 5 turns from
    // "select" into "select + select". The pair 1003 stays "a + b", and 0 means unbound.
    m->profile = &kSystemProfilePsx;
    EXPECT_EQ(label(5), "select + select");
    EXPECT_EQ(label(101), "select + leftx+");
    EXPECT_EQ(label(1003), "a + b");
    EXPECT_EQ(label(0), "(unbound)");
    EXPECT_FALSE(assist_pad_column_available(m.get())) << "player 1 on no gamepad";
    // The column now needs both a gamepad chosen for player 1 and a connected pad with the same
    // GUID. The settings are filled in first and the pad second, and the column appears only once
    // both are there.
    m->settings.player_source[0] = 2;
    std::strcpy(m->settings.pad_guid[0], "abc");
    EXPECT_FALSE(assist_pad_column_available(m.get())) << "its pad is not connected";
    g_pad_count = 1;
    g_pads[0] = LauncherPadState{};
    std::strcpy(g_pads[0].guid, "abc");
    EXPECT_TRUE(assist_pad_column_available(m.get()));
    // The pad list is global, so it is emptied again for the tests that follow.
    g_pad_count = 0;
}

TEST_F(ControllerView, TheAssistSectionsFollowTheirConditions) {
    offer_assist(*m);
    m->zapper_offered = 1;
    view();
    EXPECT_TRUE(h.item("ASSIST SHORTCUTS"));
    EXPECT_TRUE(h.item("Rewind"));
    EXPECT_TRUE(h.item("1"));
    EXPECT_TRUE(h.item("a + b"));
    EXPECT_TRUE(h.item("Mouse acts as the Zapper"));
    // The shortcut's key button is labelled with its key, here "1". capture_assist tells this
    // capture from one for a console button.
    click("1");
    EXPECT_TRUE(m->capture_active && m->capture_assist);
    view();
    EXPECT_TRUE(h.item("[ key... ]"));
    EXPECT_TRUE(h.item("Listening... (Esc cancels, Backspace unbinds)"));
    launcher_model_cancel_capture(m.get());
    // Hiding the bindings removes the key table, the assist shortcuts and the Zapper switch
    // together, but the dead-zone slider stays.
    m->bindings_hidden = 1;
    view();
    EXPECT_FALSE(h.item("ASSIST SHORTCUTS"));
    EXPECT_FALSE(h.item("Mouse acts as the Zapper"));
    EXPECT_FALSE(h.item("KEYBOARD BINDINGS - PLAYER 1"));
    EXPECT_TRUE(h.item("##dz"));
}

TEST_F(ControllerView, TheAssistPageShowsTheSpeedSliderOnlyForARange) {
    offer_assist(*m);
    const auto page = [&] { frames(1000, [&] { draw_assist_tools(m.get(), h.theme); }); };
    // Equal limits leave no speed to choose, so the slider is left out; with 4 to 8 it appears.
    m->fast_forward_min = m->fast_forward_max = 4;
    page();
    EXPECT_FALSE(h.item("##assist_fast_forward_speed"));
    EXPECT_TRUE(h.item("ASSIST CONTROLS"));
    EXPECT_TRUE(h.item("Reset Assist Controls"));
    m->fast_forward_max = 8;
    page();
    EXPECT_TRUE(h.item("##assist_fast_forward_speed"));
    // The current key differs from the default, so the reset has something to undo: 9 must go back
    // to 1.
    m->settings.assist_key[0] = SDL_SCANCODE_9;
    m->assist_default_keys[0] = SDL_SCANCODE_1;
    ASSERT_TRUE(h.click("Reset Assist Controls", page));
    EXPECT_EQ(m->settings.assist_key[0], SDL_SCANCODE_1);
    ASSERT_TRUE(h.click("Enable Assist Tools / Cheats", page));
    EXPECT_EQ(m->settings.assist_enabled, 1);
}

class PsxTables : public ControllerView {
protected:
    // Replaces the base SetUp without calling it. The profile is set before the load because
    // launcher_binds_load learns the console only from the model, and the reset comes after it so
    // that tests start from default bindings. The base TearDown still applies.
    void SetUp() override {
        g_th = &h.theme;
        m->profile = &kSystemProfilePsx;
        m->player_count = 2;
        launcher_binds_load(m.get(), dir.file("config.ini").c_str(), dir.file("keybinds.ini").c_str());
        launcher_binds_reset_player(m.get(), 1);
    }
    void wide() { view(1400); }
    // The labels of the table's first column, top to bottom, and of its first row.
    std::vector<std::string> column_of(const char* first) const {
        const auto* top = h.item(first);
        std::vector<std::pair<float, std::string>> cells;
        for (const auto& it : h.items) {
            // A cell belongs to the column if its left edge equals that of `first` and it lies no
            // higher. If `first` was not drawn, `top` is null and the result is empty. Labels with
            // a bracket are dropped.
            if (top && it.rect.Min.x == top->rect.Min.x && it.rect.Min.y >= top->rect.Min.y &&
                std::string(it.label).find('[') == std::string::npos)
                cells.emplace_back(it.rect.Min.y, it.label);
        }
        std::vector<std::string> out;
        for (auto& [y, label] : cells) out.push_back(label);
        // Other items below the table may share the left edge, so the list is cut at the eight
        // rows of a column.
        if (out.size() > 8) out.resize(8);
        return out;
    }
};

// This table reads down its columns, unlike the GBA's, which fills row by row: Down stands below
// Up here, not beside it.
TEST_F(PsxTables, TheKeyboardTableReadsInThreeColumnsOfEight) {
    wide();
    EXPECT_TRUE(h.item("KEYBOARD BINDINGS - PLAYER 1"));
    EXPECT_EQ(column_of("Up"), (std::vector<std::string>{"Up", "Down", "Left", "Right", "L-Stick Up", "L-Stick Down",
                                                         "L-Stick Left", "L-Stick Right"}));
    EXPECT_EQ(column_of("Cross"), (std::vector<std::string>{"Cross", "Circle", "Square", "Triangle", "R-Stick Up",
                                                            "R-Stick Down", "R-Stick Left", "R-Stick Right"}));
    EXPECT_EQ(column_of("L1"), (std::vector<std::string>{"L1", "L2", "R1", "R2", "Start", "Select", "L3", "R3"}));
}

TEST_F(PsxTables, RightClickClearsABoundSlotOnlyWhileNothingIsCaptured) {
    // Gives player 1's button 6 the key K in its second slot. That slot's labels sit in the
    // kLauncherAltKeyLabels block, where player 1 has index 0.
    launcher_binds_set_button_slot(m.get(), 1, 6, 1, SDL_SCANCODE_K);
    wide();
    const auto right_click = [&](const char* label) {
        const auto* it = h.item(label);
        ASSERT_TRUE(it) << label;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = it->rect.GetCenter();
        wide();
        io.MouseDown[1] = true;
        wide();
        io.MouseDown[1] = false;
        wide();
    };
    // The same right click is made twice. With a capture open K must stay; once the capture is
    // cancelled the slot becomes "(unbound)".
    launcher_model_begin_capture_slot(m.get(), 0, 0);
    right_click("K");
    EXPECT_STREQ(m->bind_labels[launcher_bind_block(kLauncherAltKeyLabels, 0)][6], "K") << "a capture waits";
    launcher_model_cancel_capture(m.get());
    right_click("K");
    EXPECT_STREQ(m->bind_labels[launcher_bind_block(kLauncherAltKeyLabels, 0)][6], "(unbound)");
}

TEST_F(PsxTables, AGamepadPlayerGetsThePadTableAndMapAllWalksItsOrder) {
    // The test adds no entry to g_pads, so the pad table has to follow from the chosen source and
    // GUID alone, without a connected pad.
    m->settings.player_source[0] = 2;
    std::strcpy(m->settings.pad_guid[0], "030000005e0400008e02000010010000");
    wide();
    EXPECT_TRUE(h.item("GAMEPAD BINDINGS - PLAYER 1"));
    EXPECT_FALSE(h.item("KEYBOARD BINDINGS - PLAYER 1"));
    click("Map All Bindings");
    EXPECT_TRUE(m->map_all_active);
    EXPECT_TRUE(m->capture_pad);
    wide();
    EXPECT_TRUE(h.item("Map an input to Up (Esc cancels, Backspace unbinds) \xE2\x80\x94 Map All"));
    // Called directly in place of a press on a pad, this moves the walk from Up to Down.
    launcher_model_map_all_advance(m.get());
    wide();
    EXPECT_TRUE(h.item("Map an input to Down (Esc cancels, Backspace unbinds) \xE2\x80\x94 Map All"));
    launcher_model_cancel_capture(m.get());
    click("Save Profile");
    EXPECT_NE(dir.read("input.ini").find("030000005e0400008e02000010010000"), std::string::npos);
    wide();
    EXPECT_TRUE(h.item("Input Profile Saved!"));
}

TEST_F(ControllerView, PadProfileButtonsNeedAGamepadWithAGuid) {
    m->profile = &kSystemProfileSnes;
    m->player_count = 2;
    m->settings.player_source[0] = 1;
    view();
    for (const char* b : {"Save Profile", "Rename", "Delete Profile"}) {
        // The buttons are drawn even when they cannot be used, so the test first makes sure each
        // exists and then that it is disabled.
        ASSERT_TRUE(h.item(b)) << b;
        EXPECT_FALSE(h.item(b)->enabled) << b;
    }
    launcher_model_set_source(m.get(), 0, 2, 3, "Pad", "030000005e0400008e02000010010000");
    view();
    EXPECT_TRUE(h.item("Rename")->enabled);
}

TEST_F(PsxTables, RenamingAGamepadGoesThroughItsDialog) {
    constexpr char kGuid[] = "030000005e0400008e02000010010000";
    launcher_model_set_source(m.get(), 0, 2, 0, "Old", kGuid);
    // Saves the pad under its first name, "Old", before the dialog opens, so the later check for a
    // custom name concerns the rename.
    launcher_binds_save_psx_gamepad(m.get(), 1);
    click("Rename Gamepad");
    ASSERT_TRUE(h.item("##rename_pad"));
    EXPECT_FALSE(h.item("OK") && !h.item("OK")->enabled) << "the buffer starts with the pad's name";
    ASSERT_TRUE(h.click("##rename_pad", [&] { view(); }));
    ImGuiIO& io = ImGui::GetIO();
    // One press for each letter of "Old". The key is released in between because ImGui takes a
    // held key as a single press until its repeat delay has passed.
    for (int i = 0; i < 3; ++i) {
        io.KeysDown[SDL_SCANCODE_BACKSPACE] = true;
        view();
        io.KeysDown[SDL_SCANCODE_BACKSPACE] = false;
        view();
    }
    ASSERT_TRUE(h.item("OK"));
    EXPECT_FALSE(h.item("OK")->enabled) << "an empty name";
    // Typed text reaches ImGui through its character queue, not through KeysDown, and the field
    // takes it on the next frame.
    io.AddInputCharactersUTF8("Couch");
    view();
    click("OK");
    EXPECT_STREQ(m->pad_name[0], "Couch");
    EXPECT_FALSE(h.item("##rename_pad"));
    EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuid), 1);
}

TEST_F(ControllerView, MouseAndMotionSections) {
    m->mouse_offered = 1;
    m->gyro_offered = 1;
    m->settings.player_source[0] = 1;
    m->settings.mouse_bind[0] = 12;  // past the GBA's ten buttons
    m->settings.gyro_sensitivity = 1;
    view();
    EXPECT_TRUE(h.item("MOUSE"));
    EXPECT_TRUE(h.item("No gyro controller detected"));
    click("##mbtn");  // the left click's row
    click("A");
    // A is button 4, so picking it replaces the stored 12 with an index the GBA has.
    EXPECT_EQ(m->settings.mouse_bind[0], 4);
    // The 7 is the pad's instance id and must equal g_pads[0].instance_id below, which ties the
    // player to that pad's sensor values.
    launcher_model_set_source(m.get(), 0, 2, 7, "Motion Pad", "abc");
    g_pad_count = 1;
    g_pads[0] = LauncherPadState{};
    g_pads[0].instance_id = 7;
    std::strcpy(g_pads[0].name, "Motion Pad");
    g_pads[0].gyro_valid = 1;
    // The output has the opposite sign to the sensor and goes no higher than 1536, so -20 rad/s
    // shows as +1536.
    g_pads[0].gyro_z = -20;
    view();
    EXPECT_FALSE(h.item("MOUSE")) << "a gamepad player has no mouse section";
    EXPECT_TRUE(h.item("Motion Pad"));
    EXPECT_TRUE(h.item("Output +1536 / 1536   Sensor -20.00 rad/s"));
    // gyro_z still holds -20, so the zeros expected below show that a reading is ignored while
    // gyro_valid is 0.
    g_pads[0].gyro_valid = 0;
    view();
    EXPECT_TRUE(h.item("Selected controller has no gyro sensor"));
    EXPECT_TRUE(h.item("Output +0 / 1536   Sensor +0.00 rad/s"));
    g_pad_count = 0;
}

TEST_F(ControllerView, TheInputCardOffersOnlyWhatTheModelHas) {
    const auto card = [&] { frames(600, [&] { panel_input_draw(m.get(), h.theme); }); };
    card();
    EXPECT_FALSE(h.item("Multitap"));
    EXPECT_FALSE(h.item("Virtual Stylus"));
    m->profile = &kSystemProfilePsx;
    m->player_count = 4;
    card();
    ASSERT_TRUE(h.item("Multitap"));
    EXPECT_TRUE(h.item("Multitap analog (hack)"));
    // The second switch must start at least space_sm below the end of the first, with one pixel
    // allowed for rounding.
    EXPECT_GT(h.item("Multitap analog (hack)")->rect.Min.y, h.item("Multitap")->rect.Max.y + h.theme.space_sm - 1);
    ASSERT_TRUE(h.click("Multitap", card));
    EXPECT_EQ(launcher_model_multitap_enabled(m.get()), 1);
    ASSERT_TRUE(h.click("Multitap", card));
    EXPECT_EQ(launcher_model_multitap_enabled(m.get()), 0);
}

// The light gun's switches live in the NES store's file: the next launcher reads them back.
TEST_F(ControllerView, TheLightGunSwitchesAreKeptInTheNesStore) {
    const std::string keybinds = dir.file("keybinds.ini");
    // The profile and the Zapper flag are set before the load, which fills the switches from the
    // file. Both models open the same file, so it is what carries the state from one to the other.
    const auto open = [&](LauncherModel* model) {
        model->profile = &kSystemProfileNes;
        model->zapper_offered = 1;
        launcher_binds_load(model, dir.file("config.ini").c_str(), keybinds.c_str());
    };
    open(m.get());
    ASSERT_TRUE(m->zapper_mouse && m->zapper_crosshair) << "both start on";
    click("Mouse acts as the Zapper");
    // Two clicks turn the crosshair off and on again, while the mouse switch was clicked once. The
    // next model must therefore read one switch as 0 and the other as 1, which also shows that
    // they are stored separately.
    click("Show crosshair (hides the OS cursor)");
    click("Show crosshair (hides the OS cursor)");
    EXPECT_FALSE(m->zapper_mouse);
    std::unique_ptr<LauncherModel> next = model_test::playable_gba_model();
    open(next.get());
    EXPECT_EQ(next->zapper_mouse, 0) << dir.read("keybinds.ini");
    EXPECT_EQ(next->zapper_crosshair, 1);
    // A host that keeps the bindings itself keeps the switches in the settings, not in the file.
    const std::string before = dir.read("keybinds.ini");
    // The mouse switch is off at this point, so the click turns it on. The 1 must appear in the
    // settings while the file keeps the text saved in `before`.
    m->bindings_in_settings = 1;
    click("Mouse acts as the Zapper");
    EXPECT_EQ(m->settings.zapper_mouse_override, 1);
    EXPECT_EQ(dir.read("keybinds.ini"), before);
}

}  // namespace

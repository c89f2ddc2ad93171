// The bind-store dispatch: which store each system opens, the label rows it fills from fixture
// files, and where a set, a clear and a reset of a row go.
#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "binds_model.h"
#include "launcher/binds/stores/console_pad_binds.h"
#include "launcher/binds/stores/gb_binds.h"
#include "launcher/binds/stores/genesis_binds.h"
#include "launcher/binds/stores/keyboard_binds.h"
#include "launcher/binds/stores/n64_binds.h"
#include "launcher/binds/stores/nes_binds.h"
#include "launcher/binds/stores/psx_keyboard_binds.h"

namespace {

using binds_test::BindsModel;
using Strings = std::vector<std::string>;

// The identity give_pad attaches to a player. The same text is the key under which the pad is
// later looked up in input.ini, so both uses must share this constant.
constexpr char kGuid[] = "030000005e0400008e02000010010000";

class LauncherBinds : public BindsModel {};

// The file lists x and y between b and l, but the pad has no such rows. Their keys Q and E are
// skipped, so row 6 shows U from l and row 7 shows O from r.
TEST_F(LauncherBinds, GbaRowsComeFromPlayerOneInTheirPadOrder) {
    dir.write("keybinds.ini",
              "[player1]\nup = W\ndown = S\nleft = A\nright = D\na = J\nb = K\nx = Q\ny = E\n"
              "l = U\nr = O\nstart = Tab\nselect = Backspace\n[player2]\nup = I\n");
    // Hotkeys come from config.ini beside the bind file, so it must be written before load. Entry
    // 14 takes F6 from it, while entry 0 is not named there and keeps its default.
    dir.write("config.ini", "[KeyMap]\nRewind = F6\n");
    load(&kSystemProfileGba, "keybinds.ini");
    EXPECT_EQ(keys(1, 10), (Strings{"W", "S", "A", "D", "J", "K", "U", "O", "Tab", "Backspace"}));
    // A dash marks a row the system does not offer, which differs from "(unbound)", the label of
    // an existing row without a key.
    EXPECT_EQ(key(1, 10), "-") << "the GBA pad has ten buttons";
    EXPECT_EQ(key(2, 0), "I");
    EXPECT_EQ(key(3, 0), "-") << "the keyboard store holds two players";
    // Row 0 exists in the key table, yet its second-key and pad labels are dashes, because the GBA
    // rows have a single key and no pad binding here.
    EXPECT_EQ(alt(1, 0), "-");
    EXPECT_EQ(pad(1, 0), "-");
    EXPECT_STREQ(model->hotkey_labels[14], "F6");
    EXPECT_STREQ(model->hotkey_labels[0], "Alt+Return");
}

// Codes below 512 are SDL scancodes, and mouse buttons follow from 513: 514 - 512 = 2 gives
// Mouse2. The numbers on either side of the five mouse codes, 512 and 518, have no label, and
// neither does scancode 1, which SDL leaves unnamed.
TEST_F(LauncherBinds, KeyLabelsNameKeysAndMouseButtons) {
    load(&kSystemProfileGba, "keybinds.ini");
    const struct {
        int32_t code;
        const char* label;
    } cases[] = {
        {SDL_SCANCODE_KP_ENTER, "Keypad Enter"}, {513, "Mouse1"}, {514, "Mouse2"},     {517, "Mouse5"},
        {0, "(unbound)"},                        {1, "(unbound)"}, {512, "(unbound)"}, {518, "(unbound)"},
        {-4, "(unbound)"},
    };
    // The label and the stored code are checked apart because a code without a name is still
    // stored as given: -4 shows as "(unbound)" but reads back as -4. The store numbers its buttons
    // differently from the rows, hence button 8 for row 0.
    for (const auto& c : cases) {
        launcher_binds_set_button(model.get(), 1, 0, c.code);
        EXPECT_EQ(key(1, 0), c.label) << c.code;
        EXPECT_EQ(larkspan_keybinds_get_button(1, 8), c.code) << "row 0 is the store's up";
    }
}

TEST_F(LauncherBinds, GbaEditsStayInsideItsTenRowsAndTwoPlayers) {
    load(&kSystemProfileGba, "keybinds.ini");
    // Taken after load, so only the edits below could make the contents differ.
    const std::string before = dir.read("keybinds.ini");
    // Five refused edits: row 10 is one past the last row, player 3 is one past the last player,
    // player 0 fails because players count from 1, and the last two ask for a pad binding and a
    // second key.
    launcher_binds_set_button(model.get(), 1, 10, SDL_SCANCODE_TAB);
    launcher_binds_set_button(model.get(), 3, 0, SDL_SCANCODE_TAB);
    launcher_binds_set_button(model.get(), 0, 0, SDL_SCANCODE_TAB);
    launcher_binds_set_pad_button(model.get(), 1, 0, 1, 0, 0);
    launcher_binds_set_button_slot(model.get(), 1, 0, 1, SDL_SCANCODE_TAB);
    EXPECT_EQ(dir.read("keybinds.ini"), before);
    EXPECT_EQ(key(1, 10), "-");
    EXPECT_EQ(pad(1, 0), "-");
    // The last valid row is accepted and reaches the store, the file and the label in one call.
    // The search text includes the padding before the equals sign, so a change in the file's
    // column layout fails here too.
    launcher_binds_set_button(model.get(), 1, 9, SDL_SCANCODE_TAB);
    EXPECT_EQ(larkspan_keybinds_get_button(1, 7), SDL_SCANCODE_TAB) << "row 9 is the store's select";
    EXPECT_NE(dir.read("keybinds.ini").find("select  = Tab\n"), std::string::npos);
    EXPECT_EQ(key(1, 9), "Tab");
    // A reset writes the default back into the file as well as into the label; otherwise the next
    // load would bring Tab back.
    launcher_binds_reset_player(model.get(), 1);
    EXPECT_EQ(key(1, 9), "Right Shift");
    EXPECT_NE(dir.read("keybinds.ini").find("select  = Right Shift\n"), std::string::npos);
}

TEST_F(LauncherBinds, EachSystemFillsItsRowsFromItsOwnFile) {
    // Some rows look one past the end, such as N64 row 18, NES row 8 and Genesis row 12, and
    // expect a dash. A player past the store's last differs by system: NES player 5 and Genesis
    // player 7 show "(unbound)", but Game Boy Color player 2 shows a dash. Genesis pad text
    // becomes a name plus direction, so axis:0:- reads "leftx-"; axis:9 has no name and no sign
    // and falls back to "axis+".
    const struct {
        const LauncherSystemProfile* profile;
        const char* file;
        const char* text;
        int table, player, row;
        const char* label;
    } cases[] = {
        {&kSystemProfileN64, "input.cfg", "kb.C_UP.0=key:4\n", kLauncherKeyLabels, 1, 10, "A"},
        {&kSystemProfileN64, "input.cfg", "kb.C_UP.0=key:4\n", kLauncherKeyLabels, 8, 10, "A"},
        {&kSystemProfileN64, "input.cfg", "kb.A.0=button:11\n", kLauncherKeyLabels, 1, 0, "D-Pad Up"},
        {&kSystemProfileN64, "input.cfg", "", kLauncherKeyLabels, 1, 18, "-"},
        {&kSystemProfileNes, "keybinds.ini", "[player4]\nb = Tab\n", kLauncherKeyLabels, 4, 5, "Tab"},
        {&kSystemProfileNes, "keybinds.ini", "", kLauncherKeyLabels, 5, 0, "(unbound)"},
        {&kSystemProfileNes, "keybinds.ini", "", kLauncherKeyLabels, 1, 8, "-"},
        {&kSystemProfileGenesis, "settings.ini", "[input.p2]\nkey.Mode = 44\n", kLauncherKeyLabels, 2, 11, "Space"},
        {&kSystemProfileGenesis, "settings.ini", "[input.p1]\npad.A = axis:0:-\n", kLauncherPadLabels, 1, 4, "leftx-"},
        {&kSystemProfileGenesis, "settings.ini", "[input.p1]\npad.A = axis:9\n", kLauncherPadLabels, 1, 4, "axis+"},
        {&kSystemProfileGenesis, "settings.ini", "", kLauncherPadLabels, 1, 0, "dpup"},
        {&kSystemProfileGenesis, "settings.ini", "[input.p1]\npad.A = button:40\n", kLauncherPadLabels, 1, 4,
         "(unbound)"},
        {&kSystemProfileGenesis, "settings.ini", "", kLauncherKeyLabels, 7, 0, "(unbound)"},
        {&kSystemProfileGenesis, "settings.ini", "", kLauncherKeyLabels, 1, 12, "-"},
        {&kSystemProfileGb, "runtime_prefs.ini", "keyboard.b.1=key:43\n", kLauncherAltKeyLabels, 1, 5, "Tab"},
        {&kSystemProfileGbc, "runtime_prefs.ini", "", kLauncherKeyLabels, 1, 7, "Backspace"},
        {&kSystemProfileGbc, "runtime_prefs.ini", "", kLauncherKeyLabels, 2, 0, "-"},
        {&kSystemProfilePsx, "keybinds.ini", "[player2]\ncircle = Mouse3, Tab\n", kLauncherKeyLabels, 2, 5, "Mouse3"},
        {&kSystemProfilePsx, "keybinds.ini", "[player2]\ncircle = Mouse3, Tab\n", kLauncherAltKeyLabels, 2, 5, "Tab"},
        {&kSystemProfilePsx, "keybinds.ini", "", kLauncherKeyLabels, 6, 0, "(unbound)"},
        {&kSystemProfilePsx, "keybinds.ini", "", kLauncherPadLabels, 1, 4, "y"},
        {&kSystemProfileSnes, "keybinds.ini", "[player2]\nx = Tab\n", kLauncherKeyLabels, 2, 6, "Tab"},
        {&kSystemProfileSnes, "keybinds.ini", "", kLauncherKeyLabels, 1, 12, "-"},
        {&kSystemProfileNds, "keybinds.ini", "[player1]\nselect = Tab\n", kLauncherKeyLabels, 1, 11, "Tab"},
    };
    for (const auto& c : cases) {
        // An empty text means no file at all, so the case sees the store's defaults and not an
        // empty file.
        if (*c.text) dir.write(c.file, c.text);
        load(c.profile, c.file);
        EXPECT_EQ(label(c.table, c.player, c.row), c.label) << c.profile->id << " " << c.text;
        // Several systems use keybinds.ini. Left in place, one case's file would feed its bindings
        // to the next case that expects defaults.
        std::remove(dir.file(c.file).c_str());
    }
}

TEST_F(LauncherBinds, AnEmptyBindPathOpensTheSystemsOwnFile) {
    const struct {
        const LauncherSystemProfile* profile;
        const char* file;
        const char* text;
        int row;
        const char* label;
    } cases[] = {
        {&kSystemProfileGenesis, "settings.ini", "[input.p1]\nkey.Up = 43\n", 0, "Tab"},
        {&kSystemProfileN64, "input.cfg", "kb.A.0=key:43\n", 0, "Tab"},
        {&kSystemProfileGb, "runtime_prefs.ini", "keyboard.up.0=key:43\n", 0, "Tab"},
        {&kSystemProfileNes, "keybinds.ini", "[player1]\nup = Tab\n", 0, "Tab"},
        {&kSystemProfileGba, "keybinds.ini", "[player1]\nup = Tab\n", 0, "Tab"},
    };
    // With an empty bind path the file names are relative, so the working directory must be the
    // scratch directory for as long as the loop runs.
    const kvtest::WorkingDir here(dir.path());
    for (const auto& c : cases) {
        dir.write(c.file, c.text);
        // The profile is set by hand and the loader called directly, since the load helper would
        // supply a file name. Scancode 43 is Tab, so the stores that keep numbers and those that
        // keep names expect the same label.
        model->profile = c.profile;
        launcher_binds_load(model.get(), nullptr, "");
        EXPECT_EQ(key(1, c.row), c.label) << c.profile->id;
    }
}

TEST_F(LauncherBinds, TheN64KeyboardIsSharedByEveryPlayer) {
    load(&kSystemProfileN64, "input.cfg");
    // Player 3 makes the edit, yet the labels of the other seven must be refreshed too, because
    // they show the same keyboard bindings.
    launcher_binds_set_button(model.get(), 3, 1, SDL_SCANCODE_TAB);
    for (int p = 1; p <= 8; ++p) EXPECT_EQ(key(p, 1), "Tab") << p;
    int32_t kind = 0, value = 0;
    // Device 0 is the keyboard and the zero-based input 1 matches row 1. Kind 1 means a key, with
    // the scancode as its value.
    lks_n64_binds_get(dir.file("input.cfg").c_str(), 0, 1, 0, &kind, &value);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(value, SDL_SCANCODE_TAB);
    // Row 18 is past the last of the 18 inputs and player 9 is past the eighth. The second call
    // names a valid row, so if it were let through, Q would replace Tab for everyone.
    launcher_binds_set_button(model.get(), 3, 18, SDL_SCANCODE_TAB);
    launcher_binds_set_button(model.get(), 9, 1, SDL_SCANCODE_Q);
    EXPECT_EQ(key(1, 18), "-");
    EXPECT_EQ(key(1, 1), "Tab");
}

TEST_F(LauncherBinds, N64FieldsGoToTheDeviceOfThePlayersSource) {
    load(&kSystemProfileN64, "input.cfg");
    give_pad(2, kGuid);
    // Kind and source together choose the device. A key (kind 1) goes to device 0 even for player
    // 2, who has a pad. Other kinds, the clearing kind 0 included, go to device 1 for a gamepad
    // player and to device 0 for player 1, who has none.
    const struct {
        int player, kind, value, device;
    } cases[] = {
        {1, 1, SDL_SCANCODE_J, 0},
        {2, 1, SDL_SCANCODE_K, 0},
        {2, 2, 5, 1},
        {1, 2, 6, 0},
        {2, 0, -1, 1},
    };
    for (const auto& c : cases) {
        launcher_binds_set_field(model.get(), c.player, 2, 1, c.kind, c.value);
        // Both start at 9, which no case expects, so a read that leaves them untouched fails.
        int32_t kind = 9, value = 9;
        lks_n64_binds_get(dir.file("input.cfg").c_str(), c.device, 2, 1, &kind, &value);
        EXPECT_EQ(kind, c.kind) << c.player << " " << c.kind;
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(LauncherBinds, N64PadBindingsAreMirroredIntoTheSharedPadLayout) {
    load(&kSystemProfileN64, "input.cfg");
    // Called before a pad is attached: the pad's identity is needed to file the binding, so
    // without it the call must not even create the shared layout.
    launcher_binds_set_pad_button(model.get(), 1, 0, 1, 3, 0);
    EXPECT_FALSE(dir.exists("input.cfg")) << "no pad, nothing bound or mirrored";
    give_pad(1, kGuid, "Blue Pad");
    // The launcher's kinds are translated on the way into input.cfg. Button kind 1 becomes 2, and
    // axis kind 2 becomes 3 for a positive direction or 4 for a negative one, so axis 1 with
    // direction -1 is stored as {4, 1}. Clearing is stored as {0, -1}.
    const struct {
        int kind, code, direction;
        int32_t field_kind, field_value;
        const char* label;
    } cases[] = {
        {1, 3, 0, 2, 3, "y"},
        {2, 1, -1, 4, 1, "lefty-"},
        {2, 5, 1, 3, 5, "righttrigger+"},
        {0, 0, 0, 0, -1, "a"},  // the pad's own binding cleared: the default mapping shows
    };
    for (const auto& c : cases) {
        launcher_binds_set_pad_button(model.get(), 1, 0, c.kind, c.code, c.direction);
        int32_t kind = 9, value = 9;
        lks_n64_binds_get(dir.file("input.cfg").c_str(), 1, 0, 0, &kind, &value);
        EXPECT_EQ(kind, c.field_kind) << c.kind << " " << c.code;
        EXPECT_EQ(value, c.field_value);
        EXPECT_EQ(pad(1, 0), c.label);
    }
    // No save was asked for: binding a button is enough to record the pad and its name in
    // input.ini.
    char name[64] = "";
    lks_n64_pad_binds_name(dir.file("input.ini").c_str(), kGuid, name, sizeof name);
    EXPECT_STREQ(name, "Blue Pad") << "the pad is remembered";
}

TEST_F(LauncherBinds, N64ResetTakesThePadLayoutOnlyForAGamepadPlayer) {
    load(&kSystemProfileN64, "input.cfg");
    launcher_binds_set_button(model.get(), 1, 0, SDL_SCANCODE_TAB);
    give_pad(2, kGuid);
    launcher_binds_set_pad_button(model.get(), 2, 0, 1, 3, 0);
    // Player 2 plays on a gamepad, so this restores only the pad side. The pad row returns to "a"
    // and the shared layout to button 0, stored as {2, 0}; a cleared entry would read {0, -1}
    // instead.
    launcher_binds_reset_player(model.get(), 2);
    EXPECT_EQ(key(1, 0), "Tab") << "the keyboard stays";
    EXPECT_EQ(pad(2, 0), "a");
    int32_t kind = 0, value = 0;
    lks_n64_binds_get(dir.file("input.cfg").c_str(), 1, 0, 0, &kind, &value);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(value, 0);
    // Player 1 has no pad, so this reset takes the keyboard. As that is shared, X returns on the
    // rows of all eight players.
    launcher_binds_reset_player(model.get(), 1);
    for (int p = 1; p <= 8; ++p) EXPECT_EQ(key(p, 0), "X") << p;
}

TEST_F(LauncherBinds, APlayStationResetWithARememberedPadResetsOnlyThePad) {
    load(&kSystemProfilePsx, "keybinds.ini");
    give_pad(1, kGuid);
    // Both sides of row 4 are moved off their defaults, the second key to Tab and the pad from "y"
    // to "a", so the resets below show which side they touched.
    launcher_binds_set_button_slot(model.get(), 1, 4, 1, SDL_SCANCODE_TAB);
    launcher_binds_set_pad_button(model.get(), 1, 4, 1, 0, 0);
    EXPECT_EQ(pad(1, 4), "a");
    EXPECT_EQ(alt(1, 4), "Tab");
    // Source 1 is the keyboard. The reset is decided by the stored pad identity instead, unlike on
    // the N64, where the source decides.
    model->settings.player_source[0] = 1;  // a remembered pad counts whatever the source
    launcher_binds_reset_player(model.get(), 1);
    EXPECT_EQ(pad(1, 4), "y");
    EXPECT_EQ(alt(1, 4), "Tab");
    EXPECT_EQ(lks_psx_binds_get_slot(dir.file("keybinds.ini").c_str(), 0, 4, 1), SDL_SCANCODE_TAB);
    // With the identity emptied, the same call now resets the keys, and the second key goes back
    // to its unbound default.
    std::strcpy(model->settings.pad_guid[0], "");
    launcher_binds_reset_player(model.get(), 1);
    EXPECT_EQ(alt(1, 4), "(unbound)");
}

TEST_F(LauncherBinds, PlayStationRowsPastTheStoresPlayersChangeNothing) {
    load(&kSystemProfilePsx, "keybinds.ini");
    const std::string before = dir.read("keybinds.ini");
    // The store holds five players. The sixth row set exists in the model and shows "(unbound)",
    // but an edit to it must reach neither the label nor the file.
    launcher_binds_set_button(model.get(), 6, 0, SDL_SCANCODE_TAB);
    EXPECT_EQ(key(6, 0), "(unbound)");
    EXPECT_EQ(dir.read("keybinds.ini"), before);
    // The last player the store has is accepted, and setting the first key leaves the second one
    // alone.
    launcher_binds_set_button(model.get(), 5, 0, SDL_SCANCODE_TAB);
    EXPECT_EQ(key(5, 0), "Tab");
    EXPECT_EQ(alt(5, 0), "(unbound)");
}

TEST_F(LauncherBinds, SetClearAndResetReachTheStoreOfTheSystem) {
    // The readers ask the stores directly, and their numbering varies. NES, Genesis and
    // PlayStation count players from 0, so player 4 is read as 3. The Game Boy reader takes no
    // player, and the SNES one counts from 1 and ignores the file path.
    const struct {
        const LauncherSystemProfile* profile;
        const char* file;
        int player, row;
        int32_t (*read)(const std::string& file);
        const char* reset_label;
    } cases[] = {
        {&kSystemProfileNes, "keybinds.ini", 4, 7,
         [](const std::string& f) { return lks_nes_binds_get(f.c_str(), 3, 7); }, "(unbound)"},
        {&kSystemProfileNes, "keybinds.ini", 1, 4,
         [](const std::string& f) { return lks_nes_binds_get(f.c_str(), 0, 4); }, "Z"},
        {&kSystemProfileGenesis, "settings.ini", 2, 6,
         [](const std::string& f) { return lks_genesis_binds_get_key(f.c_str(), 1, 6); }, ","},
        {&kSystemProfileGb, "runtime_prefs.ini", 1, 6,
         [](const std::string& f) { return lks_gb_binds_get_slot(f.c_str(), 6, 0); }, "Return"},
        {&kSystemProfilePsx, "keybinds.ini", 5, 14,
         [](const std::string& f) { return lks_psx_binds_get_slot(f.c_str(), 4, 14, 0); }, "Return"},
        {&kSystemProfileSnes, "keybinds.ini", 2, 11,
         [](const std::string&) { return larkspan_keybinds_get_button(2, 7); }, "Right Shift"},
    };
    for (const auto& c : cases) {
        load(c.profile, c.file);
        const std::string file = dir.file(c.file);
        launcher_binds_set_button(model.get(), c.player, c.row, SDL_SCANCODE_F2);
        EXPECT_EQ(c.read(file), SDL_SCANCODE_F2) << c.profile->id;
        EXPECT_EQ(key(c.player, c.row), "F2");
        // The Genesis and Game Boy files hold scancode numbers and the others hold key names, so
        // "F2" must appear in the latter and must be absent from the former.
        const bool numbers = c.profile == &kSystemProfileGenesis || c.profile == &kSystemProfileGb;
        EXPECT_EQ(dir.read(c.file).find("F2") != std::string::npos, !numbers) << "written at once";
        // Code 0 clears the row. Clearing before the reset matters: the default label can then
        // only have come from the reset.
        launcher_binds_set_button(model.get(), c.player, c.row, 0);
        EXPECT_EQ(c.read(file), 0);
        EXPECT_EQ(key(c.player, c.row), "(unbound)");
        launcher_binds_reset_player(model.get(), c.player);
        EXPECT_EQ(key(c.player, c.row), c.reset_label) << c.profile->id;
        // The next case may use the same file name and has to begin from defaults.
        std::remove(file.c_str());
    }
}

TEST_F(LauncherBinds, GenesisEditsArePlayersOneAndTwoOnly) {
    load(&kSystemProfileGenesis, "settings.ini");
    // Set, pad set and reset are each refused for player 3. The missing file also shows that
    // loading writes nothing by itself.
    launcher_binds_set_button(model.get(), 3, 0, SDL_SCANCODE_TAB);
    launcher_binds_set_pad_button(model.get(), 3, 0, 1, 0, 0);
    launcher_binds_reset_player(model.get(), 3);
    EXPECT_FALSE(dir.exists("settings.ini"));
    launcher_binds_set_pad_button(model.get(), 2, 3, 2, 2, -1);
    EXPECT_EQ(pad(2, 3), "rightx-");
    int32_t kind = 0, code = 0, direction = 0;
    lks_genesis_binds_get_pad(dir.file("settings.ini").c_str(), 1, 3, &kind, &code, &direction);
    // Packs three results into one check: kind 2, axis 2 and direction -1 give 200 + 20 - 1 = 219.
    EXPECT_EQ(kind * 100 + code * 10 + direction, 219);
    // A cleared Genesis pad row stays unbound, whereas a cleared N64 row falls back to the default
    // mapping's label.
    launcher_binds_set_pad_button(model.get(), 2, 3, 0, 0, 0);
    EXPECT_EQ(pad(2, 3), "(unbound)");
}

TEST_F(LauncherBinds, GameBoyKeysHaveTwoSlotsForPlayerOne) {
    load(&kSystemProfileGb, "runtime_prefs.ini");
    // Z is the first key of row 4 by default. One key serves one row, so giving it to row 6 takes
    // it away from row 4, and that label has to be refreshed although the edit named another row.
    launcher_binds_set_button_slot(model.get(), 1, 6, 1, SDL_SCANCODE_Z);
    EXPECT_EQ(alt(1, 6), "Z");
    EXPECT_EQ(key(1, 4), "(unbound)") << "Z left the A button, and its row shows it";
    // Player 2 and row 8, one past the last row, are refused. Q is scancode 20, so either edit
    // would have left "key:20" in the file.
    launcher_binds_set_button_slot(model.get(), 2, 6, 1, SDL_SCANCODE_Q);
    launcher_binds_set_button_slot(model.get(), 1, 8, 1, SDL_SCANCODE_Q);
    EXPECT_EQ(dir.read("runtime_prefs.ini").find("key:20"), std::string::npos);
    EXPECT_EQ(key(2, 0), "-");
}

}  // namespace

// The SNES pad mapping in config.ini: the labels of players 1 and 2 in the controller view's row
// order, captures written into the comma list, and the pad profiles that remember a mapping,
// dead zone and name per pad.
#include <cstring>
#include <string>
#include <vector>

#include "binds_model.h"

namespace {

using binds_test::BindsModel;
using Strings = std::vector<std::string>;

constexpr char kGuid[] = "030000005e0400008e02000010010000";
constexpr char kOtherGuid[] = "03000000c82d00000160000000000000";

// Rows: up, down, left, right, A, B, X, Y, L, R, start, select.
enum : int { kRowUp, kRowDown, kRowLeft, kRowRight, kRowA, kRowB, kRowX, kRowY, kRowL, kRowR, kRowStart, kRowSelect };

// The view's rows and the list in config.ini are ordered differently. The list runs up, down,
// left, right, select, start, A, B, X, Y, L, R, so row A shows the seventh piece, which is B by
// default, and row select shows the fifth, Back.
const Strings kDefaultLabels = {"D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right", "B",     "A",
                                "Y",        "X",          "L1",         "R1",          "Start", "Back"};

class SnesPadMap : public BindsModel {
protected:
    // The file has to be written before loading, since the labels come from what the load finds in
    // it.
    void open(const std::string& config) {
        dir.write("config.ini", config);
        load(&kSystemProfileSnes, "keybinds.ini");
    }
    Strings pads(int player) const {
        Strings out;
        for (int r = 0; r < 12; ++r) out.push_back(pad(player, r));
        return out;
    }
    // The value of a key line of config.ini as written, in the first section of that name.
    std::string line(const std::string& key, const std::string& section = "GamepadMap") const {
        const std::string text = dir.read("config.ini");
        // The search is exact in case and spacing, so it suits lines the program wrote itself, not
        // the loosely written input of some cases below.
        const size_t head = text.find("[" + section + "]\n");
        const size_t at = head == std::string::npos ? head : text.find("\n" + key + " = ", head);
        // A key found only after the next section heading belongs to that other section and counts
        // as absent.
        if (at == std::string::npos || text.find("\n[", head + 1) < at) return "(none)";
        // The 4 covers the line break before the key and the three characters of " = " after it.
        const size_t from = at + key.size() + 4;
        return text.substr(from, text.find('\n', from) - from);
    }
};

TEST_F(SnesPadMap, WithoutAMappingThePadLabelsShowTheDefaults) {
    load(&kSystemProfileSnes, "keybinds.ini");
    EXPECT_EQ(pads(1), kDefaultLabels);
    EXPECT_EQ(pads(2), kDefaultLabels);
    EXPECT_EQ(pad(3, 0), "-") << "only players 1 and 2 have a pad mapping";
}

TEST_F(SnesPadMap, TheListIsReadPieceByPiece) {
    // Missing pieces keep their defaults, an empty piece unbinds its row, and pieces after the
    // twelfth are ignored. Section and key names match in any case but must match whole, and the
    // first of two Controls lines wins. Known names get their label, so lb shows as L1, while
    // others show as typed, cut to 31 characters.
    const struct {
        const char* config;
        int player;
        Strings labels;
    } cases[] = {
        {"[GamepadMap]\nControls = A, x, lb\n", 1,
         {"A", "x", "L1", "D-Pad Right", "B", "A", "Y", "X", "L1", "R1", "Start", "Back"}},
        {"[gamepadmap]\n  controlsp2\t= r2 , ,dpadleft # sticks\n", 2,
         {"R2", "(unbound)", "D-Pad Left", "D-Pad Right", "B", "A", "Y", "X", "L1", "R1", "Start", "Back"}},
        {"[GamepadMap]\nControlsP2 = A\n", 1, kDefaultLabels},
        {"[GamepadMapX]\nControls = A\n", 1, kDefaultLabels},
        {"[GamepadMap]\n#Controls = A\nControls = R3, L3\nControls = A\n", 1,
         {"R3", "L3", "D-Pad Left", "D-Pad Right", "B", "A", "Y", "X", "L1", "R1", "Start", "Back"}},
        {"[GamepadMap]\nControls = a,b,c,d,back,guide,START,r1,l2,l1,rb,lb,x,y\n", 1,
         {"a", "b", "c", "d", "Start", "R1", "L2", "L1", "R1", "L1", "Guide", "Back"}},
        {"[GamepadMap]\nControls = ThisControlHasANameFarLongerThanARowOf31\n", 1,
         {"ThisControlHasANameFarLongerTha", "D-Pad Down", "D-Pad Left", "D-Pad Right", "B", "A", "Y", "X", "L1", "R1",
          "Start", "Back"}},
    };
    for (const auto& c : cases) {
        open(c.config);
        EXPECT_EQ(pads(c.player), c.labels) << c.config;
    }
}

TEST_F(SnesPadMap, CapturesAreWrittenIntoThePlayersList) {
    open("[GamepadMap]\nEnableGamepad1 = true\n");
    // No Controls line exists yet, so the first capture writes the complete list: defaults
    // everywhere except the seventh piece, which belongs to row A and becomes Lb.
    launcher_binds_set_pad_button(model.get(), 1, kRowA, 1, 9, 0);
    EXPECT_EQ(line("Controls"), "DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, Lb, A, Y, X, Lb, Rb");
    EXPECT_EQ(pad(1, kRowA), "L1");
    // Kind 1 is a button, 2 an axis with its direction, and 0 clears the row. Axis 4 counts as L2
    // only when not pushed in the negative direction; axis 3, button 15, kind 3 and row 12 are
    // refused. The cases build on each other, and the list checked after the loop is their sum.
    const struct {
        int row, kind, code, direction;
        const char* label;  // null: nothing changes
    } cases[] = {
        {kRowL, 2, 4, -1, nullptr}, {kRowL, 2, 4, 1, "L2"},      {kRowR, 2, 5, 0, "R2"}, {kRowR, 2, 3, 1, nullptr},
        {kRowB, 1, 15, 0, nullptr}, {kRowB, 1, 14, 0, "D-Pad Right"}, {kRowB, 3, 1, 0, nullptr}, {12, 1, 0, 0, nullptr},
        {kRowSelect, 0, 0, 0, "(unbound)"},
    };
    for (const auto& c : cases) {
        // A refused capture must leave the file byte for byte as it was, not merely show the same
        // label. Row 12 lies past the last row, so no label is asked for it.
        const std::string before = dir.read("config.ini");
        const std::string shown = c.row < 12 ? pad(1, c.row) : "";
        launcher_binds_set_pad_button(model.get(), 1, c.row, c.kind, c.code, c.direction);
        if (!c.label) {
            EXPECT_EQ(dir.read("config.ini"), before) << c.row << " " << c.kind << " " << c.code;
            if (c.row < 12) {
                EXPECT_EQ(pad(1, c.row), shown);
            }
        } else {
            EXPECT_EQ(pad(1, c.row), c.label) << c.row << " " << c.kind << " " << c.code;
        }
    }
    // The cleared select row is an empty piece in fifth place. It has to stay in the list, or the
    // pieces after it would move to other rows.
    EXPECT_EQ(line("Controls"), "DpadUp, DpadDown, DpadLeft, DpadRight, , Start, Lb, DpadRight, Y, X, L2, R2");
    EXPECT_EQ(line("EnableGamepad1"), "true");
    launcher_binds_set_pad_button(model.get(), 2, kRowY, 1, 0, 0);
    EXPECT_EQ(line("ControlsP2"), "DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, A, Lb, Rb");
    EXPECT_EQ(pad(2, kRowY), "A");
    launcher_binds_set_pad_button(model.get(), 3, kRowY, 1, 0, 0);
    EXPECT_EQ(pad(3, kRowY), "-");
    // A reset writes the default list out in full instead of removing the key.
    launcher_binds_reset_player(model.get(), 1);
    EXPECT_EQ(line("Controls"), "DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb");
    EXPECT_EQ(pads(1), kDefaultLabels);
}

TEST_F(SnesPadMap, AProfileRemembersThePadsMappingDeadZoneAndName) {
    open("[GamepadMap]\nControls = A, B\n");
    give_pad(1, kGuid, "Blue Pad");
    model->settings.deadzone[0] = 150;
    EXPECT_EQ(launcher_binds_snes_profile_exists(model.get(), 1), 0);
    // Saving fills the short list "A, B" up to twelve pieces in the profile, while the player's
    // own line in GamepadMap stays short. The dead zone of 150 is stored as 100.
    launcher_binds_save_snes_gamepad(model.get(), 1);
    EXPECT_EQ(launcher_binds_snes_profile_exists(model.get(), 1), 1);
    const std::string text = dir.read("config.ini");
    EXPECT_NE(text.find(std::string("[Controller.") + kGuid + "]\n"
                        "Controls = A, B, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
                        "Deadzone = 100\n"
                        "Name = Blue Pad\n"),
              std::string::npos)
        << text;
    launcher_binds_rename_snes_gamepad(model.get(), 1, "");
    launcher_binds_rename_snes_gamepad(model.get(), 1, "Left Hand");
    EXPECT_STREQ(model->pad_name[0], "Left Hand");
    const std::string profile = std::string("Controller.") + kGuid;
    EXPECT_EQ(line("NameCustom", profile), "1");
    launcher_binds_delete_snes_gamepad(model.get(), 1);
    EXPECT_EQ(launcher_binds_snes_profile_exists(model.get(), 1), 0);
    // Deleting empties the values but keeps the key lines, so the helper returns an empty string
    // here rather than "(none)". A section left like this no longer counts as a profile.
    for (const char* key : {"Controls", "Deadzone", "Name"}) EXPECT_EQ(line(key, profile), "") << key;
    EXPECT_EQ(line("NameCustom", profile), "0");
    EXPECT_EQ(line("Controls"), "A, B") << "the player's own mapping stays";
}

TEST_F(SnesPadMap, ApplyingAProfileTakesItsMappingAndClampsItsDeadZone) {
    // A missing or empty dead zone gives 10, and values outside 0 to 100 are clamped. A missing
    // name or mapping leaves what the player already has.
    const struct {
        const char* profile;
        int32_t deadzone;
        const char* name;
        const char* controls;
    } cases[] = {
        {"Controls = Rb, Lb\nDeadzone = 250\nName = Stick\n", 100, "Stick", "Rb, Lb"},
        {"Name = Stick\n", 10, "Stick", "A"},
        {"Deadzone = -5\n", 0, "Pad", "A"},
        {"Deadzone =\nControls =\n", 10, "Pad", "A"},
        {"deadzone = 33 \n", 33, "Pad", "A"},
    };
    for (const auto& c : cases) {
        open(std::string("[GamepadMap]\nControlsP2 = A\n\n[controller.") + kGuid + "]\n" + c.profile);
        give_pad(2, kGuid, "Pad");
        // No case expects 55, so a dead zone that was simply left alone would fail the check.
        model->settings.deadzone[1] = 55;
        launcher_binds_apply_snes_pad_profile(model.get(), 2);
        EXPECT_EQ(model->settings.deadzone[1], c.deadzone) << c.profile;
        EXPECT_STREQ(model->pad_name[1], c.name);
        EXPECT_EQ(line("ControlsP2"), c.controls);
    }
    EXPECT_EQ(pad(2, kRowUp), "A");
}

TEST_F(SnesPadMap, ConnectedPadsGoToThePlayersWaitingForOne) {
    open(std::string("[Controller.") + kOtherGuid + "]\nName = Arcade\nControls = Start\n");
    model->settings.player_source[0] = model->settings.player_source[1] = 2;
    const LauncherPadState pads[] = {
        {4, "First", "", 0, 0.0f},
        {5, "Second", "", 0, 0.0f},
        {6, "Third", "", 0, 0.0f},
    };
    LauncherPadState connected[3];
    // The GUID constants are arrays, which cannot initialise a char array member inside braces, so
    // they are copied in afterwards.
    std::memcpy(connected, pads, sizeof pads);
    std::strcpy(connected[1].guid, kGuid);
    std::strcpy(connected[2].guid, kOtherGuid);
    launcher_binds_hydrate_snes_pad_names(model.get(), connected, 3);
    EXPECT_STREQ(model->settings.pad_guid[0], kGuid) << "a pad without a GUID is passed over";
    EXPECT_STREQ(model->pad_name[0], "Second");
    EXPECT_EQ(model->pad_instance[0], 5);
    EXPECT_STREQ(model->settings.pad_guid[1], kOtherGuid);
    EXPECT_STREQ(model->pad_name[1], "Arcade") << "the profile's name";
    // Taking a pad that has a profile also applies its mapping: Start from the profile is now
    // player 2's list in the file.
    EXPECT_EQ(line("ControlsP2"), "Start");
    EXPECT_EQ(pad(2, kRowUp), "Start");
    // The pad is found again by its GUID, so a new name and a new instance both reach the player
    // who holds it.
    std::strcpy(connected[1].name, "Renamed");
    connected[1].instance_id = 9;
    launcher_binds_hydrate_snes_pad_names(model.get(), connected, 3);
    EXPECT_STREQ(model->pad_name[0], "Renamed");
    EXPECT_EQ(model->pad_instance[0], 9);
    // With no pads connected the player keeps the last known name.
    launcher_binds_hydrate_snes_pad_names(model.get(), nullptr, 0);
    EXPECT_STREQ(model->pad_name[0], "Renamed");
}

TEST_F(SnesPadMap, TwoPadsForTwoPlayers) {
    open("");
    model->settings.player_source[0] = model->settings.player_source[1] = 2;
    // Names and instances are zero here, so the two pads differ by GUID alone.
    LauncherPadState connected[2] = {};
    std::strcpy(connected[0].guid, kGuid);
    std::strcpy(connected[1].guid, kOtherGuid);
    launcher_binds_hydrate_snes_pad_names(model.get(), connected, 2);
    EXPECT_STREQ(model->settings.pad_guid[0], kGuid);
    EXPECT_STREQ(model->settings.pad_guid[1], kOtherGuid);
    // Only the system is switched, without a reload. Player 1 is still on a gamepad and the first
    // pad is free again, so it would be handed out if the system were not checked.
    model->profile = &kSystemProfileGba;
    std::strcpy(model->settings.pad_guid[0], "");
    launcher_binds_hydrate_snes_pad_names(model.get(), connected, 2);
    EXPECT_STREQ(model->settings.pad_guid[0], "") << "only the SNES system gives pads";
}

}  // namespace

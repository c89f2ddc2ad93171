// The PLAYSTATION players' pads against made-up arrays of connected pads: who takes which pad,
// names that follow plugging and the user's own names, forgetting a pad, and the profiles saved
// when the game starts.
#include <cstring>
#include <string>
#include <vector>

#include "binds_model.h"
#include "launcher/binds/stores/console_pad_binds.h"

namespace {

using binds_test::BindsModel;
constexpr auto plugged = binds_test::connected_pad;

// The fallback name of a pad ends in the last eight characters of its GUID, so these two endings,
// 10010000 and 00810000, reappear in the names expected below.
constexpr char kGuidA[] = "030000005e0400008e02000010010000";
constexpr char kGuidB[] = "050000004c050000cc09000000810000";
constexpr char kEllipsis[] = "\xE2\x80\xA6";

class PsxPadSources : public BindsModel {
protected:
    void SetUp() override {
        // Four visible players need both settings: with the multitap off, only two of them are
        // served, as a test below shows.
        model->player_count = 4;
        model->settings.multitap = 1;
        load(&kSystemProfilePsx, "keybinds.ini");
    }
    // Pad profiles go to input.ini in the scratch folder, not to the keybinds.ini that the model
    // loads. Reading this file directly checks what was saved rather than what the model still
    // holds in memory.
    std::string pads_file() const { return dir.file("input.ini"); }
    std::string stored_name(const char* guid) const {
        // The buffer starts empty, so a lookup that writes nothing reads as an empty name.
        char name[64] = "";
        lks_psx_pad_binds_name(pads_file().c_str(), guid, name, sizeof name);
        return name;
    }
    // Player `player` (1-based) on a gamepad, with no pad chosen yet.
    void wants_pad(int player) {
        // Source 2 is a gamepad and 1 the keyboard. Players count from 1 but the arrays from 0,
        // hence the -1. GUID, name and instance are cleared together so that no trace of an
        // earlier pad can influence the choice.
        model->settings.player_source[player - 1] = 2;
        model->settings.pad_guid[player - 1][0] = '\0';
        model->pad_name[player - 1][0] = '\0';
        model->pad_instance[player - 1] = 0;
    }
    void sync(const std::vector<LauncherPadState>& pads) {
        launcher_binds_sync_psx_pad_sources(model.get(), pads.data(), static_cast<int>(pads.size()));
    }
    void prepare(const std::vector<LauncherPadState>& pads) {
        launcher_binds_prepare_psx_launch(model.get(), pads.data(), static_cast<int>(pads.size()));
    }
};

TEST_F(PsxPadSources, PlayersWithoutAPadTakeAFreeOneOrShareTheFirst) {
    // In the last case player 1 skips the first pad because it has no GUID and takes Pad B. Player
    // 2 then gets the pad without a GUID, instance 3, since an unheld pad is preferred to sharing
    // Pad B.
    const struct {
        const char* what;
        std::vector<LauncherPadState> pads;
        const char* guid1;
        const char* guid2;
        int instance2;
    } cases[] = {
        {"one pad for two players", {plugged(7, "Pad A", kGuidA)}, kGuidA, kGuidA, 7},
        {"two pads", {plugged(7, "Pad A", kGuidA), plugged(9, "Pad B", kGuidB)}, kGuidA, kGuidB, 9},
        {"a pad without GUID only when none is free", {plugged(3, "Odd", ""), plugged(9, "Pad B", kGuidB)}, kGuidB,
         "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one model, so both players must give up the pads of the previous case
        // before each sync.
        wants_pad(1);
        wants_pad(2);
        sync(c.pads);
        EXPECT_STREQ(model->settings.pad_guid[0], c.guid1);
        EXPECT_STREQ(model->settings.pad_guid[1], c.guid2);
        EXPECT_EQ(model->pad_instance[1], c.instance2);
    }
}

TEST_F(PsxPadSources, OnlyVisibleGamepadPlayersAreGivenPads) {
    model->settings.multitap = 0;  // two players without the multitap
    // Player 3 asks for a pad while hidden, and player 1 is visible but on the keyboard. The one
    // connected pad is free, so an empty GUID for either shows that the player was left out, not
    // that pads had run out.
    wants_pad(3);
    model->settings.player_source[0] = 1;
    sync({plugged(7, "Pad A", kGuidA)});
    EXPECT_STREQ(model->settings.pad_guid[2], "");
    EXPECT_EQ(model->settings.player_source[0], 1);
    EXPECT_STREQ(model->settings.pad_guid[0], "");
}

TEST_F(PsxPadSources, APadComingAndGoingChangesTheInstanceAndKeepsAName) {
    // The stored name "Gamepad" gives way to the fallback once the pad is missing. Instance 0
    // stands for a pad that is not connected, while the GUID keeps the player tied to it.
    give_pad(1, kGuidA, "Gamepad");
    sync({});
    EXPECT_EQ(model->pad_instance[0], 0);
    EXPECT_EQ(std::string(model->pad_name[0]), std::string("Controller ") + kEllipsis + "10010000");
    sync({plugged(12, "Wireless Pad", kGuidA)});
    EXPECT_EQ(model->pad_instance[0], 12);
    EXPECT_STREQ(model->pad_name[0], "Wireless Pad");
    EXPECT_EQ(stored_name(kGuidA), "Wireless Pad") << "a reported name is remembered";
    // Another pad being free does not move the player: a GUID already chosen is kept, and only the
    // instance drops to 0.
    sync({plugged(4, "Other", kGuidB)});
    EXPECT_EQ(model->pad_instance[0], 0);
    EXPECT_STREQ(model->pad_name[0], "Wireless Pad") << "the remembered name while unplugged";
}

TEST_F(PsxPadSources, ANameTheUserGaveWinsOverTheReportedOne) {
    give_pad(1, kGuidA, "Pad");
    // The profile is saved first, then renamed, which marks its name as the user's own. The strcpy
    // spoils only the model's copy, so the sync has to bring "Couch Pad" back from the profile and
    // ignore the reported name.
    launcher_binds_save_psx_gamepad(model.get(), 1);
    launcher_binds_rename_psx_gamepad(model.get(), 1, "Couch Pad");
    std::strcpy(model->pad_name[0], "Something else");
    sync({plugged(5, "Xbox Controller", kGuidA)});
    EXPECT_STREQ(model->pad_name[0], "Couch Pad");
    EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuidA), 1);
    EXPECT_EQ(launcher_binds_psx_name_is_custom(""), 0);
    EXPECT_EQ(launcher_binds_psx_name_is_custom(nullptr), 0);
}

TEST_F(PsxPadSources, WithoutConnectedPadsAPlayerTakesARememberedOneNobodyHolds) {
    // Player 1 saves both pads in turn and ends up holding the second. That leaves the first as
    // the only remembered pad nobody holds, which is what player 2 must receive, with instance 0
    // because it is not plugged in.
    give_pad(1, kGuidA, "First");
    launcher_binds_save_psx_gamepad(model.get(), 1);
    give_pad(1, kGuidB, "Second");
    launcher_binds_save_psx_gamepad(model.get(), 1);
    ASSERT_EQ(launcher_binds_psx_known_count(), 2);
    wants_pad(2);
    sync({});
    EXPECT_STREQ(model->settings.pad_guid[1], kGuidA);
    EXPECT_STREQ(model->pad_name[1], "First");
    EXPECT_EQ(model->pad_instance[1], 0);
    char guid[40] = "";
    char name[64] = "";
    // Remembered pads are counted from 0 in the order they were saved, so index 1 is the second
    // pad.
    EXPECT_EQ(launcher_binds_psx_known_at(1, guid, sizeof guid, name, sizeof name), 1);
    EXPECT_STREQ(guid, kGuidB);
    EXPECT_STREQ(name, "Second");
}

TEST_F(PsxPadSources, NamesAreFilledOnLoadingAndApplyingTakesTheRememberedDeadZone) {
    give_pad(2, kGuidA, "Arcade Stick");
    // Dead zones are stored within 0 to 100, so 150 becomes 100 on saving.
    model->settings.deadzone[1] = 150;
    launcher_binds_save_psx_gamepad(model.get(), 2);
    EXPECT_EQ(lks_psx_pad_binds_deadzone(pads_file().c_str(), kGuidA), 100) << "clamped";
    give_pad(2, kGuidA, "Gamepad");
    // A GUID this short appears whole in the fallback name, without the ellipsis, and it has no
    // profile to take a name from.
    give_pad(3, "abc", "");
    load(&kSystemProfilePsx, "keybinds.ini");
    EXPECT_STREQ(model->pad_name[1], "Arcade Stick");
    EXPECT_STREQ(model->pad_name[2], "Controller abc");
    model->settings.deadzone[1] = 3;
    std::strcpy(model->pad_name[1], "Gamepad");
    // This call counts players from 0, unlike the save call above: 1 is player 2. The dead zone of
    // 3 and the name "Gamepad" are put in beforehand so that both visibly have to come from the
    // profile.
    launcher_binds_apply_psx_pad_profile(model.get(), 1);
    EXPECT_EQ(model->settings.deadzone[1], 100);
    EXPECT_STREQ(model->pad_name[1], "Arcade Stick");
}

TEST_F(PsxPadSources, ForgettingAPadSendsEveryPlayerOnItToTheKeyboard) {
    give_pad(1, kGuidA);
    give_pad(3, kGuidA);
    give_pad(2, kGuidB);
    // Only pad A gets a profile, so none is left after the deletion. The call names player 1 but
    // works on that player's GUID, which is why player 3 loses the pad too and player 2 keeps pad
    // B.
    launcher_binds_save_psx_gamepad(model.get(), 1);
    launcher_binds_delete_psx_gamepad(model.get(), 1);
    for (int p : {0, 2}) {
        EXPECT_EQ(model->settings.player_source[p], 1) << p;
        EXPECT_STREQ(model->settings.pad_guid[p], "");
    }
    EXPECT_STREQ(model->settings.pad_guid[1], kGuidB);
    EXPECT_EQ(launcher_binds_psx_known_count(), 0);
}

TEST_F(PsxPadSources, LaunchPreparationSavesAProfileForEveryGamepadPlayerInOrder) {
    model->settings.player_source[0] = 1;
    wants_pad(2);
    wants_pad(3);
    wants_pad(6);  // beyond the visible players, still prepared
    // Player 4 already holds pad B, yet player 3 also gets it, because only the players before the
    // current one count as holders. With A held by player 2 and B by player 3, player 6 falls back
    // to the first pad.
    give_pad(4, kGuidB, "Gamepad");
    model->settings.deadzone[3] = -5;
    prepare({plugged(21, "Pad A", kGuidA), plugged(22, "Pad B", kGuidB)});
    EXPECT_STREQ(model->settings.pad_guid[0], "") << "the keyboard player keeps the keyboard";
    EXPECT_STREQ(model->settings.pad_guid[1], kGuidA) << "player 2 takes the first pad";
    EXPECT_STREQ(model->settings.pad_guid[2], kGuidB) << "player 3 the first one nobody earlier holds";
    EXPECT_STREQ(model->settings.pad_guid[5], kGuidA) << "all held: the first";
    EXPECT_STREQ(model->pad_name[3], "Pad B") << "the connected pad's name";
    EXPECT_EQ(model->pad_instance[3], 22);
    EXPECT_EQ(stored_name(kGuidA), "Pad A");
    EXPECT_EQ(stored_name(kGuidB), "Pad B");
    // Player 4 is on pad B with a dead zone of -5, which is raised to 0 when the profile is saved.
    EXPECT_EQ(lks_psx_pad_binds_deadzone(pads_file().c_str(), kGuidB), 0);
}

TEST_F(PsxPadSources, LaunchPreparationKeepsACustomNameAndNamesUnpluggedPads) {
    give_pad(1, kGuidA, "Pad");
    launcher_binds_save_psx_gamepad(model.get(), 1);
    launcher_binds_rename_psx_gamepad(model.get(), 1, "Mine");
    // Pad B is not among the connected pads, so it has no reported name and is saved under the
    // fallback made from its GUID.
    give_pad(2, kGuidB, "Gamepad");
    prepare({plugged(3, "Reported", kGuidA)});
    EXPECT_EQ(stored_name(kGuidA), "Mine");
    EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuidA), 1);
    EXPECT_EQ(stored_name(kGuidB), std::string("Controller ") + kEllipsis + "00810000");
}

TEST_F(PsxPadSources, OtherSystemsAreLeftAlone) {
    load(&kSystemProfileSnes, "keybinds.ini");
    // The player waits for a pad and one is connected, so only the loaded system can keep the GUID
    // empty and the pad file without profiles.
    wants_pad(1);
    sync({plugged(7, "Pad A", kGuidA)});
    prepare({plugged(7, "Pad A", kGuidA)});
    launcher_binds_save_psx_gamepad(model.get(), 1);
    EXPECT_STREQ(model->settings.pad_guid[0], "");
    EXPECT_EQ(lks_psx_pad_binds_known_count(pads_file().c_str()), 0);
}

}  // namespace

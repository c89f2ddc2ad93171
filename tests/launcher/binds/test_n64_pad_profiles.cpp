// N64 pad profiles through the dispatch: saving under a made-up name when the pad has none,
// renaming, and forgetting a pad that several players use.
#include <cstring>
#include <string>

#include "binds_model.h"
#include "launcher/binds/stores/console_pad_binds.h"

namespace {

using binds_test::BindsModel;

constexpr char kGuid[] = "030000005e0400008e02000010010000";

class N64PadProfiles : public BindsModel {
protected:
    // Pad profiles live in input.ini, beside the input.cfg that load opens.
    std::string pads() const { return dir.file("input.ini"); }
    // Asks the store and not the model, so a test can check that the name on screen and the saved
    // one agree.
    std::string stored_name(const char* guid) const {
        char name[64] = "";
        lks_n64_pad_binds_name(pads().c_str(), guid, name, sizeof name);
        return name;
    }
};

TEST_F(N64PadProfiles, SavingAPadWithoutANameStoresOneMadeFromItsGuid) {
    load(&kSystemProfileN64, "input.cfg");
    // "Gamepad" and an empty name both count as no name. A long GUID is cut to an ellipsis and its
    // last eight characters, while "abc123" is used whole. The literal is split after \xA6 because
    // a hex escape would otherwise swallow the digits that follow.
    const struct {
        const char* guid;
        const char* name;
        const char* saved;
    } cases[] = {
        {kGuid, "Gamepad", "Controller \xE2\x80\xA6" "10010000"},
        {"abc123", "", "Controller abc123"},
        {"0300000000f000000300000000010000", "Arcade Stick", "Arcade Stick"},
    };
    for (const auto& c : cases) {
        give_pad(3, c.guid, c.name);
        // Index 2 is player 3. The value is above the limit on purpose: 140 must be stored as 100.
        model->settings.deadzone[2] = 140;
        launcher_binds_save_n64_gamepad(model.get(), 3);
        EXPECT_STREQ(model->pad_name[2], c.saved);
        EXPECT_EQ(stored_name(c.guid), c.saved);
        EXPECT_EQ(lks_n64_pad_binds_deadzone(pads().c_str(), c.guid), 100);
    }
    // The pad identity is still set, so only the keyboard source can stop this save. The name goes
    // back to "Gamepad" because a save would visibly replace it.
    model->settings.player_source[2] = 1;
    std::strcpy(model->pad_name[2], "Gamepad");
    launcher_binds_save_n64_gamepad(model.get(), 3);
    EXPECT_STREQ(model->pad_name[2], "Gamepad") << "only a gamepad player saves";
}

TEST_F(N64PadProfiles, RenamingTakesOnlyANameThatIsThere) {
    load(&kSystemProfileN64, "input.cfg");
    give_pad(1, kGuid, "Old");
    launcher_binds_save_n64_gamepad(model.get(), 1);
    // The cast gives both list elements the type const char*; a bare nullptr would leave the
    // loop's list without a common type.
    for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
        launcher_binds_rename_n64_gamepad(model.get(), 1, empty);
        EXPECT_STREQ(model->pad_name[0], "Old");
    }
    launcher_binds_rename_n64_gamepad(model.get(), 1, "New");
    EXPECT_STREQ(model->pad_name[0], "New");
    EXPECT_EQ(stored_name(kGuid), "New");
    // A name the user typed is marked as custom in the store.
    EXPECT_EQ(lks_n64_pad_binds_name_is_custom(pads().c_str(), kGuid), 1);
}

TEST_F(N64PadProfiles, ForgettingAPadSendsEveryPlayerOnItToTheKeyboard) {
    load(&kSystemProfileN64, "input.cfg");
    give_pad(2, kGuid);
    give_pad(5, kGuid);
    give_pad(3, "ffff0000");
    launcher_binds_save_n64_gamepad(model.get(), 2);
    // Player 2 saved the pad, but player 5 deletes it: the pad's identity decides who is affected,
    // not the player who asked.
    launcher_binds_delete_n64_gamepad(model.get(), 5);
    // These are zero-based indexes, so they stand for players 2 and 5.
    for (int p : {1, 4}) {
        EXPECT_EQ(model->settings.player_source[p], 1) << p;
        EXPECT_STREQ(model->settings.pad_guid[p], "");
    }
    // Player 3 uses another pad and stays on source 2, the gamepad. That pad was never saved, so
    // the store's count drops to zero.
    EXPECT_EQ(model->settings.player_source[2], 2);
    EXPECT_EQ(lks_n64_pad_binds_known_count(pads().c_str()), 0);
}

TEST_F(N64PadProfiles, OtherSystemsAndPlayersWithoutAPadChangeNothing) {
    load(&kSystemProfileSnes, "keybinds.ini");
    // The player is a gamepad user with the placeholder name, so on an N64 profile the save would
    // rename the pad and the delete would change the source. Only the SNES profile holds both
    // back.
    give_pad(1, kGuid, "Gamepad");
    launcher_binds_save_n64_gamepad(model.get(), 1);
    launcher_binds_delete_n64_gamepad(model.get(), 1);
    EXPECT_STREQ(model->pad_name[0], "Gamepad");
    EXPECT_EQ(model->settings.player_source[0], 2);
    // The system is switched without a reload. Player 9 is out of range and player 2 has no pad,
    // so neither save may create input.ini.
    model->profile = &kSystemProfileN64;
    launcher_binds_save_n64_gamepad(model.get(), 9);
    launcher_binds_save_n64_gamepad(model.get(), 2);
    EXPECT_FALSE(dir.exists("input.ini"));
}

}  // namespace

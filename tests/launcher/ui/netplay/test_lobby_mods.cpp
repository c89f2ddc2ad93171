// The lobby's mod dialogs over the fake service and a fake mod provider: the host switching
// features (and being asked for their files at once), a guest's view of the host's plan with its
// downloads, and the Mod files needed dialog that reopens only for newly missing files. No
// desktop picker is on PATH, so every pick goes to the built-in browser.
#include "launcher/ui/netplay/lobby/lobby_mods.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "fake_lobby_mods.h"
#include "launcher/ui/pickers/file_browser.h"
#include "lobby_screen.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kelvarune::launcher;
using netplay_test::feature;
using netplay_test::member;
using netplay_test::plan_entry;
using netplay_test::resource;

// The local player starts as a guest with a mod provider attached; tests of the host's side set
// fake.host to 1. The two dialogs are drawn together in each frame and decide from the model and
// the plan whether to open.
class LobbyMods : public netplay_test::LobbyScreen {
protected:
    void SetUp() override {
        // The value is copied into a string because the setenv call below may invalidate the
        // pointer getenv returned; an unset PATH is kept as empty text.
        saved_path_ = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", bin_.path().c_str(), 1);
        m->mod_provider = &provider;
        fake.members = {member(0, "Ana", 0, 1), member(1, "You", 1)};
        draw = [this] { draw_lobby_mod_dialogs(m.get(), h.theme, &table); };
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        // The picker's state is global, so one left open by a test would still be open in the
        // next.
        ui::g_picker = ui::BuiltinPickerState{};
        // The dialog remembers the missing files it last saw; a test ends with none missing.
        fake.plan.clear();
        frames(1);
    }

    // The provider's table is made from mods, so mods has to be declared first. Both live in the
    // fixture, which keeps the pointer stored in the model valid for the whole test.
    netplay_test::FakeLobbyMods mods;
    RecompLauncherCModProvider provider = mods.table();

private:
    // Nothing is ever put into this folder, so a search along PATH finds no program.
    kvtest::ScratchDir bin_;
    std::string saved_path_;
};

// Only the hd feature has a file that is still to be picked, so switching it on opens the picker,
// titled with the file's label. The change is also announced to the service once.
TEST_F(LobbyMods, TheHostSwitchesAFeatureAndIsAskedForItsFilesAtOnce) {
    fake.host = 1;
    mods.features = {feature("pk", "hd", "HD textures", "Texture Pack", "2.1"),
                     feature("pk", "snd", "Sound", "Texture Pack", "2.1")};
    mods.resources = {resource("pk", "hd", "tex", "Texture disc")};
    m->lobby_mods_open = 1;
    frames(2);
    ASSERT_TRUE(popup("Lobby Mods"));
    EXPECT_TRUE(shown_now("HD textures"));
    EXPECT_TRUE(shown_now("(Texture Pack 2.1)"));
    ASSERT_TRUE(click("enable hd"));
    EXPECT_EQ(mods.calls.at(0), "enable pk/hd on");
    EXPECT_EQ(fake.count("mods_changed"), 1);
    EXPECT_TRUE(ui::g_picker.open);
    EXPECT_STREQ(ui::g_picker.title, "Texture disc");
    // Ending the pick without a path closes the picker, so that it is not in the way of the next
    // click.
    ui::builtin_picker_finish(nullptr);

    mods.enable_result = 0;  // refused: the provider's reason in the mods status line
    frames(2);
    ASSERT_TRUE(click("enable snd"));
    EXPECT_STREQ(m->mods_status, "mods: that feature cannot be switched here");
    // The count is still 1: a refused switch changed nothing, so the other players are not told of
    // a change.
    EXPECT_EQ(fake.count("mods_changed"), 1);
}

// The provider is present but lists no features, which gives a message and a working Close button
// instead of an empty list.
TEST_F(LobbyMods, AHostWithoutFeaturesPlaysVanilla) {
    fake.host = 1;
    m->lobby_mods_open = 1;
    frames(2);
    EXPECT_TRUE(shown_now("No mod features installed."));
    ASSERT_TRUE(click("Close"));
    EXPECT_FALSE(m->lobby_mods_open);
}

TEST_F(LobbyMods, AGuestWithTheWholePlanHasNothingToDownload) {
    fake.plan = {plan_entry("pk", "Texture Pack", "hd")};
    m->lobby_mods_open = 1;
    frames(2);
    EXPECT_TRUE(shown_now("OK"));
    EXPECT_TRUE(shown_now("You have every mod this lobby needs."));
    EXPECT_FALSE(shown_now("Download All"));
    EXPECT_FALSE(shown_now("Download"));
}

// The two entries are missing for different reasons: a failed download can be tried again, while a
// mod built for another image can't be helped by downloading, so it gets its own reason and a
// warning below the list.
TEST_F(LobbyMods, AGuestSeesWhatIsMissingAndFetchesIt) {
    ModPlanEntry missing = plan_entry("far", "Far Mod", "", 0);
    ModPlanEntry other_dump = plan_entry("dump", "Dump Mod", "", 0);
    std::snprintf(other_dump.reason, sizeof other_dump.reason, "%s", "built for another image");
    fake.plan = {missing, other_dump};
    fake.plan_missing = 2;
    // The states stand in the same order as the plan. Here -2 marks a failed download, which is
    // separate from download_result, where -2 means another download is already running.
    fake.download_states = {-2, -1};
    m->lobby_mods_open = 1;
    frames(2);
    EXPECT_TRUE(shown_now("--"));
    EXPECT_TRUE(shown_now("1.0  \xE2\x80\x94 download failed"));
    EXPECT_TRUE(shown_now("1.0  \xE2\x80\x94 built for another image"));
    EXPECT_TRUE(shown_now("2 mod(s) unavailable. The match cannot start until they are."));
    EXPECT_TRUE(
        shown_now("One or more mods target a different dump of this game than yours. Downloading will not help "
                  "\xE2\x80\x94 the host and you need the same disc image."));
    ASSERT_TRUE(click("get far"));
    // The number sent is the entry's position in the plan, not its id.
    EXPECT_EQ(fake.count("download_mod 0"), 1);
    fake.download_result = -2;
    frames(2);
    ASSERT_TRUE(click("get far"));
    EXPECT_STREQ(m->mods_status, "Already downloading \xE2\x80\x94 let it finish, then get Far Mod.");
    // Any other nonzero result means the download did not begin; for Download All the message
    // names no single mod.
    fake.download_result = 1;
    frames(2);
    ASSERT_TRUE(click("Download All"));
    EXPECT_STREQ(
        m->mods_status,
        "The download did not start. Leave and re-join to be offered these mods, or install them yourself.");
    fake.transfer_error = "checksum mismatch";
    frames(2);
    EXPECT_TRUE(shown_now("Transfer failed: checksum mismatch"));
}

// A null mod_download_supported is taken as a yes, so the buttons stay. With download_mod null as
// well, pressing one has to end in a message and not in a call through a null pointer.
TEST_F(LobbyMods, ADownloadServiceThatDoesNotSayCountsAsSupported) {
    fake.plan = {plan_entry("far", "Far Mod", "", 0)};
    fake.plan_missing = 1;
    m->lobby_mods_open = 1;
    frames(2);
    table.mod_download_supported = nullptr;
    table.download_mod = nullptr;
    frames(2);
    EXPECT_TRUE(shown_now("Download"));  // one missing mod
    ASSERT_TRUE(click("get far"));
    EXPECT_STREQ(m->mods_status, "Could not start the download for Far Mod.");
}

// The progress of 40 is set on purpose: without download support it must not bring up a Cancel
// button. The get button can still be clicked, but sends nothing to the service.
TEST_F(LobbyMods, WithoutDownloadsTheGuestIsToldToInstall) {
    fake.plan = {plan_entry("far", "Far Mod", "", 0)};
    fake.plan_missing = 1;
    fake.download_supported = 0;
    fake.download_progress = 40;
    m->lobby_mods_open = 1;
    frames(2);
    EXPECT_TRUE(
        shown_now("This build cannot download mods from the host yet. Install them yourself to play. You can stay "
                  "in the lobby \xE2\x80\x94 the match simply will not start until every player has them."));
    EXPECT_FALSE(shown_now("Cancel"));
    ASSERT_TRUE(click("get far"));
    EXPECT_EQ(fake.count("download_mod"), 0);
}

// The dialog opens by itself and remembers the set of missing files it last saw. Two missing files
// open it, and Later closes it; when one is accepted the rest is a part of the known set, so it
// stays closed; a third, unknown file opens it again.
TEST_F(LobbyMods, MissingFilesReopenTheDialogOnlyWhenNewOnesAppear) {
    fake.plan = {plan_entry("pk", "Texture Pack", "hd,snd")};
    mods.resources = {resource("pk", "hd", "tex", "Texture disc"), resource("pk", "snd", "ost", "Soundtrack")};
    frames(2);
    ASSERT_TRUE(popup("Mod files needed"));
    EXPECT_TRUE(
        shown_now("The host enabled mods that use files from your own copy of other games. Select them so the "
                  "match can start."));
    EXPECT_TRUE(shown_now("(Texture Pack)"));
    EXPECT_TRUE(shown_now("Select file pk/hd/tex"));
    ASSERT_TRUE(click("Later"));
    frames(2);
    EXPECT_FALSE(popup("Mod files needed"));

    mods.resources[0].path = "/games/disc.bin";  // one picked and accepted: the key shrinks, no reopening
    mods.resources[0].accepted = 1;
    frames(2);
    EXPECT_FALSE(popup("Mod files needed"));
    // The new file belongs to hd, which is in the plan's "hd,snd" list, so it counts as needed.
    mods.resources.push_back(resource("pk", "hd", "pal", "Palette"));  // a new one is missing
    frames(2);
    EXPECT_TRUE(popup("Mod files needed"));
    ASSERT_TRUE(click("Select file pk/snd/ost"));
    EXPECT_TRUE(ui::g_picker.open);
    EXPECT_STREQ(ui::g_picker.title, "Soundtrack");
    // Finishing the picker with a path hands it to the provider under the pack, feature and file
    // ids of the button that was pressed.
    ui::builtin_picker_finish("/music/ost.cue");
    EXPECT_EQ(mods.calls.back(), "resource pk/snd/ost /music/ost.cue");
}

// The two conditions are lifted one after the other, and the dialog still opens at the end. While
// it waits, the missing files must not be remembered as seen, or it would never appear.
TEST_F(LobbyMods, TheFilesDialogWaitsForTheGameAndForLobbyMods) {
    fake.plan = {plan_entry("pk", "Texture Pack", "hd")};
    mods.resources = {resource("pk", "hd", "tex", "Texture disc")};
    m->media_chosen = 0;
    frames(2);
    EXPECT_FALSE(popup("Mod files needed"));
    m->media_chosen = 1;
    m->lobby_mods_open = 1;
    frames(2);
    EXPECT_FALSE(popup("Mod files needed"));
    m->lobby_mods_open = 0;
    frames(2);
    EXPECT_TRUE(popup("Mod files needed"));
}

}  // namespace

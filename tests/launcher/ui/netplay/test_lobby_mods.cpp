// The lobby's mod dialogs over the fake service and a fake mod provider: the host switching
// features (and being asked for their files at once), a guest's view of the host's plan with its
// downloads, and the Mod files needed dialog that reopens only for newly missing files. No
// desktop picker is on PATH, so every pick goes to the built-in browser.
#include "launcher/ui/netplay/lobby_mods.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <memory>
#include <string>

#include "fake_lobby_mods.h"
#include "fake_netplay.h"
#include "launcher/launcher_model.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/file_browser.h"
#include "launcher/ui/ui_harness.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kelvarune::launcher;
using netplay_test::feature;
using netplay_test::member;
using netplay_test::plan_entry;
using netplay_test::resource;

class LobbyMods : public testing::Test {
protected:
    void SetUp() override {
        saved_path_ = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", bin_.path().c_str(), 1);
        m->netplay_enabled = 1;
        m->netplay = &service;
        m->mod_provider = &provider;
        fake.room = 1;
        fake.members = {member(0, "Ana", 0, 1), member(1, "You", 1)};
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        ui::g_picker = ui::BuiltinPickerState{};
        // The dialog remembers the missing files it last saw; a test ends with none missing.
        fake.plan.clear();
        draw(1);
    }
    void draw(int n = 2) {
        for (int i = 0; i < n; ++i) {
            service = fake.table();
            provider = mods.table();
            h.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(1100, 700));
                ImGui::Begin("launcher", nullptr, ImGuiWindowFlags_NoDecoration);
                draw_lobby_mod_dialogs(m.get(), h.theme, &service);
                ImGui::End();
            });
        }
    }
    bool shown(const std::string& label) const { return h.item(label) != nullptr; }
    static bool popup(const char* name) {
        for (const ImGuiPopupData& p : GImGui->OpenPopupStack) {
            if (p.Window && std::strcmp(p.Window->Name, name) == 0) return true;
        }
        return false;
    }
    bool click(const std::string& label) { return h.click(label, [&] { draw(1); }); }

    ui_test::Harness h;
    netplay_test::FakeNetplay fake;
    netplay_test::FakeLobbyMods mods;
    RecompLauncherCNetplayCallbacks service{};
    RecompLauncherCModProvider provider{};
    std::unique_ptr<LauncherModel> m = model_test::playable_gba_model();

private:
    kvtest::ScratchDir bin_;
    std::string saved_path_;
};

TEST_F(LobbyMods, TheHostSwitchesAFeatureAndIsAskedForItsFilesAtOnce) {
    fake.host = 1;
    mods.features = {feature("pk", "hd", "HD textures", "Texture Pack", "2.1"),
                     feature("pk", "snd", "Sound", "Texture Pack", "2.1")};
    mods.resources = {resource("pk", "hd", "tex", "Texture disc")};
    m->lobby_mods_open = 1;
    draw();
    ASSERT_TRUE(popup("Lobby Mods"));
    EXPECT_TRUE(shown("HD textures"));
    EXPECT_TRUE(shown("(Texture Pack 2.1)"));
    ASSERT_TRUE(click("enable hd"));
    EXPECT_EQ(mods.calls.at(0), "enable pk/hd on");
    EXPECT_EQ(fake.count("mods_changed"), 1);
    EXPECT_TRUE(ui::g_picker.open);
    EXPECT_STREQ(ui::g_picker.title, "Texture disc");
    ui::builtin_picker_finish(nullptr);

    mods.enable_result = 0;  // refused: the provider's reason in the mods status line
    draw();
    ASSERT_TRUE(click("enable snd"));
    EXPECT_STREQ(m->mods_status, "mods: that feature cannot be switched here");
    EXPECT_EQ(fake.count("mods_changed"), 1);
}

TEST_F(LobbyMods, AHostWithoutFeaturesPlaysVanilla) {
    fake.host = 1;
    m->lobby_mods_open = 1;
    draw();
    EXPECT_TRUE(shown("No mod features installed."));
    ASSERT_TRUE(click("Close"));
    EXPECT_FALSE(m->lobby_mods_open);
}

TEST_F(LobbyMods, AGuestWithTheWholePlanHasNothingToDownload) {
    fake.plan = {plan_entry("pk", "Texture Pack", "hd")};
    m->lobby_mods_open = 1;
    draw();
    EXPECT_TRUE(shown("OK"));
    EXPECT_TRUE(shown("You have every mod this lobby needs."));
    EXPECT_FALSE(shown("Download All"));
    EXPECT_FALSE(shown("Download"));
}

TEST_F(LobbyMods, AGuestSeesWhatIsMissingAndFetchesIt) {
    ModPlanEntry missing = plan_entry("far", "Far Mod", "", 0);
    ModPlanEntry other_dump = plan_entry("dump", "Dump Mod", "", 0);
    std::snprintf(other_dump.reason, sizeof other_dump.reason, "%s", "built for another image");
    fake.plan = {missing, other_dump};
    fake.plan_missing = 2;
    fake.download_states = {-2, -1};
    m->lobby_mods_open = 1;
    draw();
    EXPECT_TRUE(shown("--"));
    EXPECT_TRUE(shown("1.0  \xE2\x80\x94 download failed"));
    EXPECT_TRUE(shown("1.0  \xE2\x80\x94 built for another image"));
    EXPECT_TRUE(shown("2 mod(s) unavailable. The match cannot start until they are."));
    EXPECT_TRUE(shown("One or more mods target a different dump of this game than yours. Downloading will not help "
                      "\xE2\x80\x94 the host and you need the same disc image."));
    ASSERT_TRUE(click("get far"));
    EXPECT_EQ(fake.count("download_mod 0"), 1);
    fake.download_result = -2;
    draw();
    ASSERT_TRUE(click("get far"));
    EXPECT_STREQ(m->mods_status, "Already downloading \xE2\x80\x94 let it finish, then get Far Mod.");
    fake.download_result = 1;
    draw();
    ASSERT_TRUE(click("Download All"));
    EXPECT_STREQ(m->mods_status,
                 "The download did not start. Leave and re-join to be offered these mods, or install them yourself.");
    fake.transfer_error = "checksum mismatch";
    draw();
    EXPECT_TRUE(shown("Transfer failed: checksum mismatch"));
}

TEST_F(LobbyMods, ADownloadServiceThatDoesNotSayCountsAsSupported) {
    fake.plan = {plan_entry("far", "Far Mod", "", 0)};
    fake.plan_missing = 1;
    m->lobby_mods_open = 1;
    draw();
    service = fake.table();
    provider = mods.table();
    service.mod_download_supported = nullptr;
    service.download_mod = nullptr;
    auto once = [&] {
        h.frame([&] {
            ImGui::Begin("launcher");
            draw_lobby_mod_dialogs(m.get(), h.theme, &service);
            ImGui::End();
        });
    };
    once();
    EXPECT_TRUE(shown("Download"));  // one missing mod
    ASSERT_TRUE(h.click("get far", once));
    EXPECT_STREQ(m->mods_status, "Could not start the download for Far Mod.");
}

TEST_F(LobbyMods, WithoutDownloadsTheGuestIsToldToInstall) {
    fake.plan = {plan_entry("far", "Far Mod", "", 0)};
    fake.plan_missing = 1;
    fake.download_supported = 0;
    fake.download_progress = 40;
    m->lobby_mods_open = 1;
    draw();
    EXPECT_TRUE(shown("This build cannot download mods from the host yet. Install them yourself to play. You can stay "
                      "in the lobby \xE2\x80\x94 the match simply will not start until every player has them."));
    EXPECT_FALSE(shown("Cancel"));
    ASSERT_TRUE(click("get far"));
    EXPECT_EQ(fake.count("download_mod"), 0);
}

TEST_F(LobbyMods, MissingFilesReopenTheDialogOnlyWhenNewOnesAppear) {
    fake.plan = {plan_entry("pk", "Texture Pack", "hd,snd")};
    mods.resources = {resource("pk", "hd", "tex", "Texture disc"), resource("pk", "snd", "ost", "Soundtrack")};
    draw();
    ASSERT_TRUE(popup("Mod files needed"));
    EXPECT_TRUE(shown("The host enabled mods that use files from your own copy of other games. Select them so the "
                      "match can start."));
    EXPECT_TRUE(shown("(Texture Pack)"));
    EXPECT_TRUE(shown("Select file pk/hd/tex"));
    ASSERT_TRUE(click("Later"));
    draw();
    EXPECT_FALSE(popup("Mod files needed"));

    mods.resources[0].path = "/games/disc.bin";  // one picked: the key shrinks, no reopening
    draw();
    EXPECT_FALSE(popup("Mod files needed"));
    mods.resources.push_back(resource("pk", "hd", "pal", "Palette"));  // a new one is missing
    draw();
    EXPECT_TRUE(popup("Mod files needed"));
    ASSERT_TRUE(click("Select file pk/snd/ost"));
    EXPECT_TRUE(ui::g_picker.open);
    EXPECT_STREQ(ui::g_picker.title, "Soundtrack");
    ui::builtin_picker_finish("/music/ost.cue");
    EXPECT_EQ(mods.calls.back(), "resource pk/snd/ost /music/ost.cue");
}

TEST_F(LobbyMods, TheFilesDialogWaitsForTheGameAndForLobbyMods) {
    fake.plan = {plan_entry("pk", "Texture Pack", "hd")};
    mods.resources = {resource("pk", "hd", "tex", "Texture disc")};
    m->media_chosen = 0;
    draw();
    EXPECT_FALSE(popup("Mod files needed"));
    m->media_chosen = 1;
    m->lobby_mods_open = 1;
    draw();
    EXPECT_FALSE(popup("Mod files needed"));
    m->lobby_mods_open = 0;
    draw();
    EXPECT_TRUE(popup("Mod files needed"));
}

}  // namespace

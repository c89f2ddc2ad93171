// The netplay browser's footer actions against the fake service: what Host Lobby checks and
// prepares before its dialog opens, the automatch button's states and what pressing it does, and
// the narrow layout's menu.
#include "launcher/ui/netplay/lobby_browser_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_netplay.h"
#include "launcher/launcher_model.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/ui_harness.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kelvarune::launcher;

class BrowserActions : public testing::Test {
protected:
    BrowserActions() {
        m->netplay_enabled = 1;
        m->netplay = &service;
        m->netplay_mode = 2;
        m->view = 3;
        m->host_lobby_name[0] = '\0';
        std::snprintf(m->settings.netplay_name, sizeof m->settings.netplay_name, "%s", "Ann");
        std::snprintf(m->host_password, sizeof m->host_password, "%s", "old");
    }
    void draw(float width = 1000, int n = 2) {
        for (int i = 0; i < n; ++i) {
            service = fake.table();
            h.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(1100, 200));
                ImGui::Begin("footer", nullptr, ImGuiWindowFlags_NoDecoration);
                draw_netplay_browser_actions(m.get(), h.theme, ImGui::GetCursorScreenPos(), width);
                ImGui::End();
            });
        }
    }
    bool click(const char* label, float width = 1000) { return h.click(label, [&] { draw(width, 1); }); }

    ui_test::Harness h;
    netplay_test::FakeNetplay fake;
    RecompLauncherCNetplayCallbacks service{};
    std::unique_ptr<LauncherModel> m = model_test::playable_gba_model();
    kvtest::ScratchDir folder;
    kvtest::WorkingDir in_folder{folder.path()};
};

TEST_F(BrowserActions, HostLobbyPreparesItsDialog) {
    draw();
    ASSERT_TRUE(click("Host Lobby"));
    EXPECT_TRUE(m->host_dialog_open);
    EXPECT_FALSE(m->host_lan_only);
    EXPECT_STREQ(m->host_lobby_name, "Ann's Lobby");
    EXPECT_STREQ(m->host_password, "");
    EXPECT_EQ(fake.count("connect"), 1);  // an online room connects first

    m->host_dialog_open = 0;
    m->netplay_mode = 1;
    fake.calls.clear();
    draw();
    ASSERT_TRUE(click("Host Lobby"));
    EXPECT_TRUE(m->host_lan_only);
    EXPECT_EQ(fake.count("connect"), 0);
}

TEST_F(BrowserActions, HostLobbyAsksForANameFirst) {
    m->settings.netplay_name[0] = '\0';
    draw();
    ASSERT_TRUE(click("Host Lobby"));
    EXPECT_TRUE(m->name_dialog_open);
    EXPECT_FALSE(m->host_dialog_open);
}

TEST_F(BrowserActions, TheAutomatchButtonFollowsTheQueue) {
    struct Case {
        int offered, state, waiting;
        bool enabled;
        const char* label;
    };
    const Case cases[] = {
        {0, 0, 0, false, "##np_automatch"},
        {1, 0, 0, true, "##np_automatch"},
        {1, 2, 0, false, "##np_automatch"},
        {1, 1, 3, true, "3 waiting"},
    };
    for (const Case& c : cases) {
        fake.automatch = c.offered, fake.state = c.state, fake.waiting = c.waiting;
        draw();
        ASSERT_NE(h.item("##np_automatch"), nullptr);
        EXPECT_EQ(h.item("##np_automatch")->enabled, c.enabled) << c.offered << c.state;
        EXPECT_NE(h.item(c.label), nullptr) << c.label;
    }
}

TEST_F(BrowserActions, AutomatchJoinsLeavesOrAsksForAQueue) {
    fake.automatch = 1;
    draw();
    ASSERT_TRUE(click("##np_automatch"));
    EXPECT_EQ(fake.count("join_queue "), 1);  // one queue at most: the server's default
    fake.queues = {MatchQueue{}, MatchQueue{}};
    draw();
    ASSERT_TRUE(click("##np_automatch"));
    EXPECT_TRUE(m->automatch_dialog_open);
    fake.state = 1;
    draw();
    ASSERT_TRUE(click("##np_automatch"));
    EXPECT_EQ(fake.count("leave_queue"), 1);
}

TEST_F(BrowserActions, LanModeOffersJoinDirectAndNarrowFootersAMenu) {
    m->netplay_mode = 1;
    draw();
    ASSERT_TRUE(click("Join Direct"));
    EXPECT_TRUE(m->direct_dialog_open);
    draw(707);
    EXPECT_EQ(h.item("Host Lobby"), nullptr);
    EXPECT_NE(h.item("Actions##np_footer"), nullptr);
    draw(708);
    EXPECT_NE(h.item("Host Lobby"), nullptr);
}

TEST_F(BrowserActions, NetworkSettingsStartsFromTheServicesAddress) {
    fake.lobby_url = "wss://lobby.test";
    draw();
    ASSERT_TRUE(click("Network Settings"));
    EXPECT_TRUE(m->network_dialog_open);
    EXPECT_STREQ(m->netplay_service_text, "wss://lobby.test");
}

}  // namespace

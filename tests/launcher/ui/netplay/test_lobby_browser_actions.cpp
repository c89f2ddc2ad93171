// The netplay browser's footer actions against the fake service: what Host Lobby checks and
// prepares before its dialog opens, the automatch button's states and what pressing it does, and
// the narrow layout's menu.
#include "launcher/ui/netplay/browser/lobby_browser_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "netplay_screen.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kelvarune::launcher;

// Only the footer is drawn, so a dialog flag set by a click stays set and no dialog covers the
// buttons for the next click. `draw` reads `width` on each frame, which lets a test change the
// layout midway.
class BrowserActions : public netplay_test::NetplayScreen {
protected:
    BrowserActions() {
        m->view = 3;
        m->host_lobby_name[0] = '\0';
        std::snprintf(m->settings.netplay_name, sizeof m->settings.netplay_name, "%s", "Ann");
        std::snprintf(m->host_password, sizeof m->host_password, "%s", "old");
        // The cursor position is read inside the lambda because it needs a current window, which
        // exists only while `frame` is drawing.
        draw = [this] { draw_netplay_browser_actions(m.get(), h.theme, ImGui::GetCursorScreenPos(), width); };
    }

    float width = 1000;
    kvtest::ScratchDir folder;
    // Built from `folder`, so it must be declared after it; it is also destroyed first, before the
    // folder goes.
    kvtest::WorkingDir in_folder{folder.path()};
};

TEST_F(BrowserActions, HostLobbyPreparesItsDialog) {
    frames(2);
    ASSERT_TRUE(click("Host Lobby"));
    EXPECT_TRUE(m->host_dialog_open);
    EXPECT_FALSE(m->host_lan_only);
    // The model's lobby name was empty, so a default is made from the player's name. The old
    // password is cleared, so a new room doesn't inherit it.
    EXPECT_STREQ(m->host_lobby_name, "Ann's Lobby");
    EXPECT_STREQ(m->host_password, "");
    EXPECT_EQ(fake.count("connect"), 1);  // an online room connects first

    m->host_dialog_open = 0;
    m->netplay_mode = 1;
    // Drops the connect of the online case above, so the zero below speaks for the LAN case alone.
    fake.calls.clear();
    frames(2);
    ASSERT_TRUE(click("Host Lobby"));
    EXPECT_TRUE(m->host_lan_only);
    EXPECT_EQ(fake.count("connect"), 0);
}

TEST_F(BrowserActions, HostLobbyAsksForANameFirst) {
    m->settings.netplay_name[0] = '\0';
    frames(2);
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
    // The button is enabled when the service offers automatch and the state is 0 or 1, and
    // disabled in state 2 even though it is offered. In state 1 its visible text gives the number
    // waiting. ImGui doesn't display what follows `##`, so the id finds the button whatever it
    // reads.
    const Case cases[] = {
        {0, 0, 0, false, "##np_automatch"},
        {1, 0, 0, true, "##np_automatch"},
        {1, 2, 0, false, "##np_automatch"},
        {1, 1, 3, true, "3 waiting"},
    };
    for (const Case& c : cases) {
        fake.automatch = c.offered, fake.state = c.state, fake.waiting = c.waiting;
        frames(2);
        ASSERT_NE(item("##np_automatch"), nullptr);
        EXPECT_EQ(item("##np_automatch")->enabled, c.enabled) << c.offered << c.state;
        EXPECT_NE(item(c.label), nullptr) << c.label;
    }
}

TEST_F(BrowserActions, AutomatchJoinsLeavesOrAsksForAQueue) {
    fake.automatch = 1;
    frames(2);
    ASSERT_TRUE(click("##np_automatch"));
    EXPECT_EQ(fake.count("join_queue "), 1);  // one queue at most: the server's default
    // With two queues there is a choice to make, so the press opens the dialog instead of joining.
    fake.queues = {MatchQueue{}, MatchQueue{}};
    frames(2);
    ASSERT_TRUE(click("##np_automatch"));
    EXPECT_TRUE(m->automatch_dialog_open);
    // The two queues are still listed, so this also shows that being in a queue is looked at
    // first: the press leaves it and asks nothing.
    fake.state = 1;
    frames(2);
    ASSERT_TRUE(click("##np_automatch"));
    EXPECT_EQ(fake.count("leave_queue"), 1);
}

TEST_F(BrowserActions, LanModeOffersJoinDirectAndNarrowFootersAMenu) {
    m->netplay_mode = 1;
    frames(2);
    ASSERT_TRUE(click("Join Direct"));
    EXPECT_TRUE(m->direct_dialog_open);
    // 707 and 708 are the two sides of the limit: one unit below it the buttons fold into the
    // menu, and at 708 they are back.
    width = 707;
    frames(2);
    EXPECT_EQ(item("Host Lobby"), nullptr);
    EXPECT_NE(item("Actions##np_footer"), nullptr);
    width = 708;
    frames(2);
    EXPECT_NE(item("Host Lobby"), nullptr);
}

TEST_F(BrowserActions, NetworkSettingsStartsFromTheServicesAddress) {
    // The dialog's text field is filled from the service when the button is pressed, so the user
    // edits the address in use.
    fake.lobby_url = "wss://lobby.test";
    frames(2);
    ASSERT_TRUE(click("Network Settings"));
    EXPECT_TRUE(m->network_dialog_open);
    EXPECT_STREQ(m->netplay_service_text, "wss://lobby.test");
}

}  // namespace

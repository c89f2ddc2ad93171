// The lobby's footer and settings dialog against the fake service: what PLAY sends and when it
// may be pressed, Leave Lobby, the guest's buttons, and the room panel and match settings as the
// host edits them and guests follow them.
#include "launcher/ui/netplay/lobby/lobby_footer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/ui/netplay/lobby/lobby_settings.h"
#include "lobby_screen.h"

namespace {

using namespace kelvarune::launcher;
using netplay_test::member;

// The local player starts as host with one guest, enough for PLAY to be allowed. Tests of the
// guest's side set fake.host to 0, and footer() or settings() chooses which part of the lobby is
// drawn.
class LobbyFooter : public netplay_test::LobbyScreen {
protected:
    LobbyFooter() {
        fake.members = {member(0, "You", 1, 1), member(1, "Bo")};
        fake.host = 1;
        // This flag is a global and survives from one test to the next, so it is cleared here to
        // make the host's first settings frame copy the room's values.
        g_lobby_settings_synced = false;
    }
    // Replaces whatever draw held before, so the footer and the settings are not on screen
    // together; the helper called last decides.
    void footer(int n = 2) {
        draw = [this] { draw_lobby_footer(m.get(), h.theme, ImGui::GetCursorScreenPos(), 1000); };
        frames(n);
    }
    // The host argument is read from the fake in each frame, so a role set by the test applies at
    // the next call. Passing 1 draws a single frame, which the mouse steps in
    // StepsOfTheDelayAreClampedAndSent need.
    void settings(int n = 2) {
        draw = [this] {
            draw_lobby_room_panel(m.get(), h.theme, &table);
            draw_lobby_match_settings(m.get(), h.theme, &table, fake.host != 0);
        };
        frames(n);
    }
    // Keeps the calls in the order they were made, so comparing the list checks the sequence too:
    // room settings first, then readiness, then the start. The "set_room" prefix covers rollback,
    // delay and prediction.
    std::vector<std::string> match_calls() const {
        std::vector<std::string> out;
        for (const auto& c : fake.calls) {
            if (c.rfind("set_room", 0) == 0 || c.rfind("set_mods_ready", 0) == 0 || c == "start_match")
                out.push_back(c);
        }
        return out;
    }
};

// A value goes out only when PLAY derives it: a hand-set delay or prediction is not sent again,
// and prediction is left out when rollback is off. For example, at 250 ms with rollback the
// derived delay is 10 and the prediction 14; with a hand-set delay of 13 the prediction becomes 16
// and no delay is sent.
TEST_F(LobbyFooter, PlaySendsTheDerivedDelayAndPrediction) {
    struct Case {
        const char* name;
        std::vector<int> latencies;  // of the guests; the host's own is 400 ms and never counts
        int rollback;
        int manual_delay;  // 0: automatic, else the hand-set delay
        bool manual_prediction;
        std::vector<std::string> calls;
    };
    // A latency of -1 is an unknown one and gives a delay of 4. With guests at 34 and 12 ms the
    // slower one decides, giving 5.
    const Case cases[] = {
        {"unknown latencies, rollback",
         {-1, -1},
         1,
         0,
         false,
         {"set_room_rollback 1", "set_room_input_delay 4", "set_room_input_prediction 8", "set_mods_ready 1",
          "start_match"}},
        {"unknown latencies, delay-sync",
         {-1},
         0,
         0,
         false,
         {"set_room_rollback 0", "set_room_input_delay 4", "set_mods_ready 1", "start_match"}},
        {"34 ms, delay-sync",
         {34, 12},
         0,
         0,
         false,
         {"set_room_rollback 0", "set_room_input_delay 5", "set_mods_ready 1", "start_match"}},
        {"250 ms, rollback",
         {250},
         1,
         0,
         false,
         {"set_room_rollback 1", "set_room_input_delay 10", "set_room_input_prediction 14", "set_mods_ready 1",
          "start_match"}},
        {"manual delay 13 with rollback",
         {250},
         1,
         13,
         false,
         {"set_room_rollback 1", "set_room_input_prediction 16", "set_mods_ready 1", "start_match"}},
        {"everything by hand", {250}, 1, 13, true, {"set_room_rollback 1", "set_mods_ready 1", "start_match"}},
    };
    for (const Case& c : cases) {
        fake.calls.clear();
        fake.members = {member(0, "You", 1, 1)};
        // The 400 ms is above every guest's latency in the table, so the host would show up as the
        // slowest player if it were counted.
        fake.members[0].latency_ms = 400;
        for (int l : c.latencies) {
            // The current member count serves as the next seat number: the host has 0, so the
            // guests get 1, then 2.
            fake.members.push_back(member(static_cast<int>(fake.members.size()), "G"));
            fake.members.back().latency_ms = l;
        }
        m->rollback_enabled = static_cast<uint8_t>(c.rollback);
        m->manual_input_delay = c.manual_delay != 0;
        // The 6 used for automatic rows differs from every derived delay in the table (4, 5 and
        // 10), so sending the old field value in place of the derived one would fail the
        // comparison.
        m->input_delay = c.manual_delay ? c.manual_delay : 6;
        m->manual_input_prediction = c.manual_prediction;
        lobby_press_play(m.get(), &table);
        EXPECT_EQ(match_calls(), c.calls) << c.name;
    }
}

// Presses PLAY directly four times on one model, so each status must replace the one before it.
// With two mods missing the host reports itself as not ready, yet the accepted start still shows
// the starting text.
TEST_F(LobbyFooter, PlayReportsTheServicesAnswer) {
    fake.plan_missing = 2;
    lobby_press_play(m.get(), &table);
    EXPECT_EQ(fake.count("set_mods_ready 0"), 1);
    EXPECT_STREQ(m->netplay_status, "Starting match\xE2\x80\xA6");

    fake.start_result = 1;
    lobby_press_play(m.get(), &table);
    EXPECT_STREQ(m->netplay_status, "Could not start lobby (need at least two players, or server rejected start).");

    // A match that is already pending when PLAY returns is launched within the same press, which
    // is why the starting text is gone again and launch_result is set.
    fake.start_result = 0, fake.pending = 1;
    fake.launch.valid = 1;
    lobby_press_play(m.get(), &table);
    EXPECT_STREQ(m->netplay_status, "");
    EXPECT_EQ(m->launch_result, 1);  // the pending match was taken at once

    // A service table may lack this function. The press then counts as a failed start and gives
    // the same message as a refusal.
    table.start_match = nullptr;
    lobby_press_play(m.get(), &table);
    EXPECT_STREQ(m->netplay_status, "Could not start lobby (need at least two players, or server rejected start).");
}

// The first row fails every check and each later row clears one more, so the reason returned shows
// the order of the checks. When none fails the function returns null, which means PLAY is allowed.
TEST_F(LobbyFooter, PlayIsBlockedByTheFirstFailingCheck) {
    struct Case {
        int seated, local_not_ready, local_missing, not_ready, needs_files;
        const char* reason;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 1, "Waiting for another player to join"},
        {2, 1, 1, 1, 1, "Select your copy of the game first"},
        {2, 0, 1, 1, 1, "Select the files this lobby's mods need first"},
        {2, 0, 0, 1, 1, "Waiting for every player to be ready (their copy of the game, or this lobby's mods)"},
        {2, 0, 0, 0, 1, "Waiting for every player to select the files this lobby's mods need"},
        {2, 0, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        // The snapshot is zeroed first, so fields the table doesn't name cannot bring in a reason
        // of their own.
        LobbySnapshot s{};
        s.seated = c.seated, s.local_not_ready = static_cast<uint8_t>(c.local_not_ready);
        s.local_missing_count = c.local_missing, s.not_ready_count = c.not_ready,
        s.needs_files_count = c.needs_files;
        const char* reason = lobby_play_blocker(s);
        // A null reason is turned into an empty string on both sides, because a null pointer can't
        // be compared or printed as text.
        EXPECT_EQ(reason ? std::string(reason) : "", c.reason ? c.reason : "") << c.seated << c.local_not_ready;
    }
}

// PLAY is drawn even while the host is alone, and the click finds it, so the missing start_match
// call is what proves that it was blocked.
TEST_F(LobbyFooter, TheHostsPlayWaitsForASecondPlayer) {
    fake.members = {member(0, "You", 1, 1)};
    footer();
    ASSERT_NE(h.item("##lobby_play"), nullptr);
    EXPECT_NE(h.item("Settings"), nullptr);
    EXPECT_EQ(h.item("Mods"), nullptr);  // no mod provider
    ASSERT_TRUE(click("##lobby_play"));
    EXPECT_EQ(fake.count("start_match"), 0);

    fake.members.push_back(member(1, "Bo"));
    footer();
    ASSERT_TRUE(click("##lobby_play"));
    EXPECT_EQ(fake.count("start_match"), 1);
}

// A guest gets no PLAY button. With a game chosen the place is taken by the waiting text; with
// media_chosen at 0 it offers the game selection.
TEST_F(LobbyFooter, GuestsPickTheirGameOrWait) {
    fake.host = 0;
    fake.members = {member(0, "Ana", 0, 1), member(1, "You", 1)};
    footer();
    EXPECT_EQ(h.item("##lobby_play"), nullptr);
    EXPECT_NE(h.item("Room Info"), nullptr);
    EXPECT_NE(h.item("Waiting for the host to start\xE2\x80\xA6"), nullptr);
    m->media_chosen = 0;
    footer();
    EXPECT_NE(h.item("##lobby_select_rom"), nullptr);
}

// Every field is first given a value it must lose, and view starts at something other than 3, so a
// field that leaving forgets to reset is noticed.
TEST_F(LobbyFooter, LeaveLobbyForgetsTheRoom) {
    m->view = 7;
    m->room_is_lan = 1, m->lobby_settings_open = 1, m->lobby_mods_open = 1, m->room_max_players = 4;
    m->list_requested = 1;
    footer();
    ASSERT_TRUE(click("Leave Lobby"));
    EXPECT_EQ(fake.count("leave_lobby 0"), 1);
    EXPECT_EQ(m->view, 3);
    EXPECT_EQ(m->room_is_lan + m->lobby_settings_open + m->lobby_mods_open + m->list_requested, 0);
    EXPECT_EQ(m->room_max_players, 0);
}

// Clearing the flag makes the next settings frame copy the room's values, as
// TheHostTakesTheRoomsSettingsOnceThenEdits shows; without it the dialog would open on the host's
// older numbers.
TEST_F(LobbyFooter, TheSettingsButtonMakesTheHostTakeTheRoomsValuesAgain) {
    g_lobby_settings_synced = true;
    footer();
    ASSERT_TRUE(click("Settings"));
    EXPECT_TRUE(m->lobby_settings_open);
    EXPECT_FALSE(g_lobby_settings_synced);
}

// The split is at the last colon, so "::1:7781" gives the address "::1" and port 7781. Without a
// colon the whole text is the address and the port shown is 7777. The item names carry the field's
// text after the equals sign.
TEST_F(LobbyFooter, LanRoomPanelSplitsTheAddress) {
    struct Case {
        const char* address;
        const char* ip;
        const char* port;
    };
    const Case cases[] = {{"192.168.1.4:7790", "192.168.1.4", "7790"},
                          {"myhost", "myhost", "7777"},
                          {"", "", "7777"},
                          {"::1:7781", "::1", "7781"}};
    m->room_is_lan = 1;
    for (const Case& c : cases) {
        std::snprintf(m->room_address, sizeof m->room_address, "%s", c.address);
        settings();
        EXPECT_NE(h.item(std::string("##lobby_ip=") + c.ip), nullptr) << c.address;
        EXPECT_NE(h.item(std::string("##lobby_port=") + c.port), nullptr) << c.address;
    }
    EXPECT_NE(h.item("##lobby_public_ip=Unavailable"), nullptr);  // the fake knows no public address
}

// The first answer is kept while the room lasts, so changing the fake's address has no effect
// until lobby_leave drops it.
TEST_F(LobbyFooter, ThePublicAddressIsAskedOncePerRoom) {
    m->room_is_lan = 1;
    fake.public_address = "203.0.113.9";
    settings();
    EXPECT_NE(h.item("##lobby_public_ip=203.0.113.9"), nullptr);
    fake.public_address = "198.51.100.1";
    settings();
    EXPECT_NE(h.item("##lobby_public_ip=203.0.113.9"), nullptr);
    lobby_leave(m.get(), &table);
    // Leaving also cleared room_is_lan, so it must be set again or the LAN rows would not be
    // drawn.
    m->room_is_lan = 1;
    settings();
    EXPECT_NE(h.item("##lobby_public_ip=198.51.100.1"), nullptr);
}

// The server name has three sources, tried in order: the address the service reports, then the
// text typed in the netplay screen, then the words "lobby server". Each step adds a source of
// higher rank and expects it to win.
TEST_F(LobbyFooter, OnlineRoomPanelNamesTheServerAndRelay) {
    fake.lobby_url = "";
    settings();
    EXPECT_NE(h.item("##lobby_server=lobby server"), nullptr);
    std::snprintf(m->netplay_service_text, sizeof m->netplay_service_text, "%s", "wss://lobby.test");
    fake.relay = "relay eu-1";
    settings();
    EXPECT_NE(h.item("##lobby_server=wss://lobby.test"), nullptr);
    EXPECT_NE(h.item("Match Relay"), nullptr);
    fake.lobby_url = "wss://table.test";
    settings();
    EXPECT_NE(h.item("##lobby_server=wss://table.test"), nullptr);
}

// A guest copies the room's values again each time the settings are drawn, so the second change
// arrives too, unlike for the host. The switch for a manual delay is disabled along with the
// field.
TEST_F(LobbyFooter, GuestsFollowTheHostsSettingsReadOnly) {
    fake.host = 0;
    fake.delay = 9;
    settings();
    EXPECT_EQ(m->input_delay, 9);
    ASSERT_NE(h.item("##lobby_input_delay"), nullptr);
    EXPECT_FALSE(h.item("##lobby_input_delay")->enabled);
    EXPECT_FALSE(h.item("##manual_input_delay")->enabled);
    fake.delay = 25;  // clamped into the field's range
    fake.rollback = 0;
    settings();
    EXPECT_EQ(m->input_delay, 20);
    EXPECT_EQ(m->rollback_enabled, 0);
}

// The first frame copies the room's delay of 8 and sets the flag; from then on the room's 12 is
// ignored, or it would overwrite what the host is editing.
TEST_F(LobbyFooter, TheHostTakesTheRoomsSettingsOnceThenEdits) {
    fake.delay = 8;
    settings();
    EXPECT_EQ(m->input_delay, 8);
    EXPECT_TRUE(g_lobby_settings_synced);
    fake.delay = 12;
    settings();
    EXPECT_EQ(m->input_delay, 8);  // the host's own value stays
    // With the manual delay off the field and its help are disabled.
    EXPECT_FALSE(h.item("##lobby_input_delay")->enabled);
    EXPECT_FALSE(h.item("?##input_delay_help")->enabled);
    m->manual_input_delay = 1;
    settings();
    EXPECT_TRUE(h.item("##lobby_input_delay")->enabled);
    EXPECT_TRUE(h.item("?##input_delay_help")->enabled);
    // Prediction is locked while rollback is off.
    m->rollback_enabled = 0;
    settings();
    EXPECT_FALSE(h.item("##manual_input_prediction")->enabled);
}

// The delay runs from 2 to 20. A step past either end leaves the value at the limit, and that
// limit is still sent: pressing plus at 20 sends 20, not 21.
TEST_F(LobbyFooter, StepsOfTheDelayAreClampedAndSent) {
    // The field takes input only with the manual delay on, so without this the presses would do
    // nothing.
    m->manual_input_delay = 1;
    fake.delay = 20;
    settings();
    const auto* field = h.item("##lobby_input_delay");
    ASSERT_NE(field, nullptr);
    const float side = ImGui::GetFrameHeight();
    // Moving, pressing and releasing get a frame each, so ImGui sees the pointer over the button
    // before the press and a release after it. One call therefore makes one step.
    auto press = [&](float x) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, field->rect.GetCenter().y);
        settings(1);
        io.MouseDown[0] = true;
        settings(1);
        io.MouseDown[0] = false;
        settings(1);
    };
    // The step buttons are squares of one frame height at the field's right end. The centre of
    // plus is half a side in from the edge; the centre of minus is one and a half sides plus the
    // gap between them.
    press(field->rect.Max.x - side / 2);  // "+" at the top of the range
    EXPECT_EQ(m->input_delay, 20);
    EXPECT_EQ(fake.count("set_room_input_delay 20"), 1);
    EXPECT_EQ(fake.count("set_room_input_delay 21"), 0);
    m->input_delay = 2;
    press(field->rect.Max.x - side * 1.5f - ImGui::GetStyle().ItemInnerSpacing.x);  // "-" at the bottom
    EXPECT_EQ(m->input_delay, 2);
    EXPECT_EQ(fake.count("set_room_input_delay 2"), 1);
}

// The row depends on the service listing connection types: with an empty list it disappears, even
// though a connection value is still set.
TEST_F(LobbyFooter, ConnectionTypesComeFromTheService) {
    fake.connection_types = {{3, "Direct"}, {5, "Relay"}};
    fake.connection = 5;
    settings();
    EXPECT_NE(h.item("Connection type"), nullptr);
    fake.connection_types.clear();
    settings();
    EXPECT_EQ(h.item("Connection type"), nullptr);
}

}  // namespace

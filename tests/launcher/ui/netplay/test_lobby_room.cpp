// The lobby room view in a headless ImGui against the fake service: what each frame asks of the
// service, the linked-console tables, seat-swap requests with the decline timer on ImGui's
// clock, the "Game ROM needed" prompt across rooms, and the chat side panel.
#include "launcher/ui/netplay/lobby_room.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "fake_netplay.h"
#include "launcher/launcher_model.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/netplay/lobby_footer.h"
#include "launcher/ui/netplay/lobby_settings.h"
#include "launcher/ui/ui_harness.h"

namespace {

using namespace kelvarune::launcher;
using netplay_test::member;

class LobbyRoom : public testing::Test {
protected:
    LobbyRoom() {
        m->netplay_enabled = 1;
        m->netplay = &service;
        m->view = 7;
        fake.room = 1;
        fake.seat_count = 2;
        fake.members = {member(0, "Ana", 0, 1), member(1, "You", 1)};
    }
    ~LobbyRoom() override {
        refresh();
        lobby_leave(m.get(), &service);  // the prompt's dismissal is the view's own memory
    }
    void refresh() { service = fake.table(); }
    void draw(int n = 2, float seconds = 1.0f / 60) {
        for (int i = 0; i < n; ++i) {
            refresh();
            ImGui::GetIO().DeltaTime = seconds;
            h.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(1100, 700));
                ImGui::Begin("launcher", nullptr, ImGuiWindowFlags_NoDecoration);
                draw_lobby(m.get(), h.theme);
                ImGui::End();
            });
        }
        ImGui::GetIO().DeltaTime = 1.0f / 60;
    }
    bool shown(const std::string& label) const { return h.item(label) != nullptr; }
    // Whether the last frame left the modal `name` open.
    static bool popup(const char* name) {
        for (const ImGuiPopupData& p : GImGui->OpenPopupStack) {
            if (p.Window && std::strcmp(p.Window->Name, name) == 0) return true;
        }
        return false;
    }
    template <class F> bool click(const char* label, F after) { return h.click(label, after); }

    ui_test::Harness h;
    netplay_test::FakeNetplay fake;
    RecompLauncherCNetplayCallbacks service{};
    std::unique_ptr<LauncherModel> m = model_test::playable_gba_model();
};

TEST_F(LobbyRoom, EachFrameTalksToTheServiceFirst) {
    fake.pending = 1;
    fake.launch.valid = 1;
    draw(1);
    ASSERT_GE(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0], "poll");
    EXPECT_EQ(fake.count("set_local_ready 1"), 1);
    EXPECT_EQ(fake.count("launch_taken"), 1);
    EXPECT_EQ(m->launch_result, 1);
    EXPECT_EQ(fake.count("offer_memory_card"), 0);  // not the PlayStation profile
}

TEST_F(LobbyRoom, WithoutTheRoomOnlyLeavingIsShown) {
    fake.room = 0;
    draw();
    EXPECT_TRUE(shown("Leaving lobby\xE2\x80\xA6"));
    EXPECT_FALSE(shown("PLAYERS"));
    // Without in_room a LAN room is taken as confirmed.
    refresh();
    service.in_room = nullptr;
    m->room_is_lan = 1;
    h.frame([&] {
        ImGui::Begin("launcher");
        draw_lobby(m.get(), h.theme);
        ImGui::End();
    });
    EXPECT_TRUE(shown("PLAYERS"));
}

TEST_F(LobbyRoom, ALinkedRoomSaysWhenConsoleBIsEmpty) {
    fake.seat_count = 4, fake.kind = 1;
    draw();
    EXPECT_TRUE(shown("DAV-Aviv lobby"));
    EXPECT_TRUE(shown("row P4"));
    EXPECT_TRUE(shown("Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race."));
    fake.members.push_back(member(2, "Cy"));
    draw();
    EXPECT_FALSE(shown("Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race."));
    fake.kind = 0;
    draw();
    EXPECT_FALSE(shown("DAV-Aviv lobby"));
    EXPECT_TRUE(shown("row P4"));
}

TEST_F(LobbyRoom, KeepMySeatDeclinesRequestsForThirtySeconds) {
    fake.swap_from = "Ana", fake.swap_slot = 0;
    draw();
    ASSERT_TRUE(popup("Swap seats?"));
    EXPECT_TRUE(shown("Ana wants to swap seats with you."));
    EXPECT_TRUE(shown("They are in P1; you would move there."));
    ASSERT_TRUE(click("Keep my seat", [&] { draw(1); }));
    EXPECT_EQ(fake.count("answer_swap 0"), 1);
    EXPECT_FALSE(popup("Swap seats?"));

    fake.swap_from = "Ana";  // asked again at once: declined with no popup
    draw(1, 5.0f);
    EXPECT_EQ(fake.count("answer_swap 0"), 2);
    EXPECT_FALSE(popup("Swap seats?"));
    // Pressed at 0.083 s, now 5.083 s: 25 s left, shown truncated plus one.
    EXPECT_TRUE(shown("Declining seat requests for another 26 s."));

    draw(1, 24.5f);
    EXPECT_TRUE(shown("Declining seat requests for another 1 s."));
    draw(1, 1.0f);
    EXPECT_FALSE(shown("Declining seat requests for another 1 s."));
    fake.swap_from = "Ana";
    draw();
    EXPECT_TRUE(popup("Swap seats?"));
    ASSERT_TRUE(click("Swap", [&] { draw(1); }));
    EXPECT_EQ(fake.count("answer_swap 1"), 1);
}

TEST_F(LobbyRoom, LeavingEndsTheDeclinesOfThatRoom) {
    fake.swap_from = "Ana";
    draw();
    ASSERT_TRUE(click("Keep my seat", [&] { draw(1); }));
    refresh();
    lobby_leave(m.get(), &service);
    fake.room = 1;
    fake.swap_from = "Cy";
    draw();
    EXPECT_TRUE(popup("Swap seats?"));
    EXPECT_TRUE(shown("Cy wants to swap seats with you."));
}

TEST_F(LobbyRoom, ASwapFromTheSpectatorTableNamesTheSeat) {
    fake.spectator_table = 1, fake.spectator_seats = 2, fake.first_spectator = 8;
    fake.swap_from = "", fake.swap_slot = 9;
    refresh();
    fake.swap_from = " ";  // a name of blanks only
    draw();
    EXPECT_TRUE(shown("They are watching from S2; you would move there and they would take your seat."));
}

TEST_F(LobbyRoom, OwnSwapRequestsShowTheirOutcome) {
    fake.outgoing_swap = 1;
    draw();
    EXPECT_TRUE(shown("Waiting for the other player to accept the seat swap\xE2\x80\xA6"));
    fake.outgoing_swap = -1;
    draw(3);
    EXPECT_TRUE(shown("That player kept their seat."));
    EXPECT_EQ(fake.count("acknowledge_swap"), 0);  // stays until OK
    ASSERT_TRUE(click("OK##swapres", [&] { draw(1); }));
    EXPECT_EQ(fake.count("acknowledge_swap"), 1);
    fake.outgoing_swap = 2;
    draw(1);
    EXPECT_EQ(fake.count("acknowledge_swap"), 2);  // a swap that happened is acknowledged silently
}

TEST_F(LobbyRoom, TheGameRomPromptComesBackInTheNextRoom) {
    m->media_chosen = 0;
    draw();
    ASSERT_TRUE(popup("Game ROM needed"));
    EXPECT_TRUE(shown("Every player runs the match from their own copy of Thornvale. Select your ROM so the match can "
                      "start."));
    ASSERT_TRUE(click("Later", [&] { draw(1); }));
    draw();
    EXPECT_FALSE(popup("Game ROM needed"));
    refresh();
    lobby_leave(m.get(), &service);
    fake.room = 1;
    m->view = 7;
    draw();
    EXPECT_TRUE(popup("Game ROM needed"));
    m->media_chosen = 1;  // ready again: the prompt closes itself
    draw();
    EXPECT_FALSE(popup("Game ROM needed"));
}

TEST_F(LobbyRoom, AnUnrecognizedFileIsNamedInThePrompt) {
    m->rom_crc_ok = 0;
    std::snprintf(m->rom_file_name, sizeof m->rom_file_name, "%s", "other.gba");
    draw();
    ASSERT_TRUE(popup("Game ROM needed"));
    EXPECT_TRUE(shown("other.gba is not a recognized copy of Thornvale."));
}

TEST_F(LobbyRoom, TheSidePanelIsTheChatWhenTheServiceHasIt) {
    draw();
    EXPECT_FALSE(shown("This build does not have lobby chat."));
    refresh();
    service.lobby_chat_get = nullptr;
    h.frame([&] {
        ImGui::Begin("launcher");
        draw_lobby(m.get(), h.theme);
        ImGui::End();
    });
    EXPECT_TRUE(shown("This build does not have lobby chat."));
}

TEST_F(LobbyRoom, AHostWatchingFromTheSpectatorTableIsExplained) {
    fake.spectator_table = 1, fake.spectator_seats = 2, fake.first_spectator = 8;
    LobbyMember host = member(8, "Ana", 0, 1);
    host.spectator = 1;
    fake.members = {host, member(0, "You", 1), member(1, "Bo")};
    draw();
    EXPECT_TRUE(shown("Spectators"));
    EXPECT_TRUE(shown("Players"));
    EXPECT_TRUE(shown("The host is spectating and still runs the match."));
}

TEST_F(LobbyRoom, TheWindowFollowsTheServicesRoom) {
    m->view = 0;
    g_lobby_settings_synced = true;
    refresh();
    lobby_follow_room(m.get());
    EXPECT_EQ(m->view, 7);
    EXPECT_FALSE(g_lobby_settings_synced);

    fake.room = 0;
    m->room_is_lan = 1, m->lobby_settings_open = 1, m->lobby_mods_open = 1, m->list_requested = 1;
    refresh();
    service.in_room = nullptr;  // without the query a LAN room counts as the room
    lobby_follow_room(m.get());
    EXPECT_EQ(m->view, 7);
    refresh();
    lobby_follow_room(m.get());
    EXPECT_EQ(m->view, 3);
    EXPECT_EQ(m->room_is_lan + m->lobby_settings_open + m->lobby_mods_open + m->list_requested, 0);
}

TEST_F(LobbyRoom, TheSettingsDialogOpensFromItsFlag) {
    m->lobby_settings_open = 1;
    draw();
    ASSERT_TRUE(popup("Lobby Settings"));
    EXPECT_TRUE(shown("MATCH SETTINGS"));
    ASSERT_TRUE(click("Close", [&] { draw(1); }));
    draw();
    EXPECT_FALSE(popup("Lobby Settings"));
    EXPECT_FALSE(m->lobby_settings_open);
}

}  // namespace

// The lobby room view in a headless ImGui against the fake service: what each frame asks of the
// service, the linked-console tables, seat-swap requests with the decline timer on ImGui's
// clock, the "Game ROM needed" prompt across rooms, and the chat side panel.
#include "launcher/ui/netplay/lobby/lobby_room.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/netplay/lobby/lobby_footer.h"
#include "launcher/ui/netplay/lobby/lobby_settings.h"
#include "lobby_screen.h"

namespace {

using namespace kelvarune::launcher;
using netplay_test::member;

// Puts the local user in slot 1 as a guest beside the host Ana in slot 0. The tests change the
// fake, its callback table or the model between frames, then check what the following frames show
// and call.
class LobbyRoom : public netplay_test::LobbyScreen {
protected:
    LobbyRoom() {
        fake.members = {member(0, "Ana", 0, 1), member(1, "You", 1)};
        // Reads m and h.theme when a frame is drawn, so a change made halfway through a test still
        // reaches the view.
        draw = [this] { draw_lobby(m.get(), h.theme); };
    }
    // Without this, a dismissed prompt or a running decline period would carry over from one test
    // into the next.
    ~LobbyRoom() override { lobby_leave(m.get(), &table); }  // the view's prompts are its own memory
};

TEST_F(LobbyRoom, EachFrameTalksToTheServiceFirst) {
    fake.pending = 1;
    // A valid launch has to be taken within the frame that sees it, exactly once, and its outcome
    // left in launch_result.
    fake.launch.valid = 1;
    frames(1);
    // An assertion, because calls[0] below would read past the end of an empty list. Poll has to
    // come first so that the rest of the frame works with what it brought in.
    ASSERT_GE(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0], "poll");
    EXPECT_EQ(fake.count("set_local_ready 1"), 1);
    EXPECT_EQ(fake.count("launch_taken"), 1);
    EXPECT_EQ(m->launch_result, 1);
    EXPECT_EQ(fake.count("offer_memory_card"), 0);  // not the PlayStation profile
}

TEST_F(LobbyRoom, WithoutTheRoomOnlyLeavingIsShown) {
    // The service answers that there is no room, so the seat tables must give way to the leaving
    // text even though the fake still lists members.
    fake.room = 0;
    frames(2);
    EXPECT_TRUE(shown_now("Leaving lobby\xE2\x80\xA6"));
    EXPECT_FALSE(shown_now("PLAYERS"));
    // Without in_room a LAN room is taken as confirmed.
    table.in_room = nullptr;
    m->room_is_lan = 1;
    frames(2);
    EXPECT_TRUE(shown_now("PLAYERS"));
}

TEST_F(LobbyRoom, ALinkedRoomSaysWhenConsoleBIsEmpty) {
    // Four seats of kind 1 make a linked room. Ana and You hold slots 0 and 1, which leaves
    // console B without anyone.
    fake.seat_count = 4, fake.kind = 1;
    frames(2);
    EXPECT_TRUE(shown_now("DAV-Aviv lobby"));
    EXPECT_TRUE(shown_now("row P4"));
    EXPECT_TRUE(shown_now("Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race."));
    // One player in slot 2 is enough to count console B as occupied; slot 3 is still open when the
    // notice goes away.
    fake.members.push_back(member(2, "Cy"));
    frames(2);
    EXPECT_FALSE(shown_now("Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race."));
    // The room keeps its four seats but is no longer linked: the lobby tag disappears while row P4
    // stays, so the rows follow the seat count and not the link.
    fake.kind = 0;
    frames(2);
    EXPECT_FALSE(shown_now("DAV-Aviv lobby"));
    EXPECT_TRUE(shown_now("row P4"));
}

TEST_F(LobbyRoom, KeepMySeatDeclinesRequestsForThirtySeconds) {
    // Slot 0 is shown as P1, since seat labels count from one.
    fake.swap_from = "Ana", fake.swap_slot = 0;
    frames(2);
    ASSERT_TRUE(popup("Swap seats?"));
    EXPECT_TRUE(shown_now("Ana wants to swap seats with you."));
    EXPECT_TRUE(shown_now("They are in P1; you would move there."));
    ASSERT_TRUE(click("Keep my seat"));
    EXPECT_EQ(fake.count("answer_swap 0"), 1);
    EXPECT_FALSE(popup("Swap seats?"));

    fake.swap_from = "Ana";  // asked again at once: declined with no popup
    tick(1, 5.0f);
    // The count runs on from the button press: one answer from the click and one given
    // automatically during the decline period.
    EXPECT_EQ(fake.count("answer_swap 0"), 2);
    EXPECT_FALSE(popup("Swap seats?"));
    // Pressed at 0.083 s, now 5.083 s: 25 s left, shown truncated plus one.
    EXPECT_TRUE(shown_now("Declining seat requests for another 26 s."));

    // Now 29.5 s after the press: the 0.5 s left truncates to 0, and plus one shows as 1, so the
    // text never reads 0 s while requests are still declined.
    tick(1, 24.5f);
    EXPECT_TRUE(shown_now("Declining seat requests for another 1 s."));
    // 30.5 s after the press the period is over, so the next request must open the popup again.
    tick(1, 1.0f);
    EXPECT_FALSE(shown_now("Declining seat requests for another 1 s."));
    fake.swap_from = "Ana";
    frames(2);
    EXPECT_TRUE(popup("Swap seats?"));
    ASSERT_TRUE(click("Swap"));
    EXPECT_EQ(fake.count("answer_swap 1"), 1);
}

TEST_F(LobbyRoom, LeavingEndsTheDeclinesOfThatRoom) {
    fake.swap_from = "Ana";
    frames(2);
    ASSERT_TRUE(click("Keep my seat"));
    lobby_leave(m.get(), &table);
    // The fake is put into a room again, because without one the view would draw just the leaving
    // text.
    fake.room = 1;
    // Only a few frames have passed since the press, far less than thirty seconds, so the popup
    // can appear only if leaving ended the decline period.
    fake.swap_from = "Cy";
    frames(2);
    EXPECT_TRUE(popup("Swap seats?"));
    EXPECT_TRUE(shown_now("Cy wants to swap seats with you."));
}

TEST_F(LobbyRoom, ASwapFromTheSpectatorTableNamesTheSeat) {
    // Spectator slots start at 8, so the asker's slot 9 is index 1 of that table and is labelled
    // S2.
    fake.spectator_table = 1, fake.spectator_seats = 2, fake.first_spectator = 8;
    fake.swap_from = "", fake.swap_slot = 9;
    fake.swap_from = " ";  // a name of blanks only
    frames(2);
    EXPECT_TRUE(shown_now("They are watching from S2; you would move there and they would take your seat."));
}

TEST_F(LobbyRoom, OwnSwapRequestsShowTheirOutcome) {
    // The tests use three states of an outgoing request: 1 is waiting for an answer, -1 is
    // declined and 2 is a swap that took place.
    fake.outgoing_swap = 1;
    frames(2);
    EXPECT_TRUE(shown_now("Waiting for the other player to accept the seat swap\xE2\x80\xA6"));
    fake.outgoing_swap = -1;
    // Several frames, to show that redrawing the refusal does not acknowledge it by itself.
    frames(3);
    EXPECT_TRUE(shown_now("That player kept their seat."));
    EXPECT_EQ(fake.count("acknowledge_swap"), 0);  // stays until OK
    // ImGui shows the text before ## and uses the whole string as the identity, so this button is
    // told apart from other OK buttons.
    ASSERT_TRUE(click("OK##swapres"));
    EXPECT_EQ(fake.count("acknowledge_swap"), 1);
    fake.outgoing_swap = 2;
    frames(1);
    EXPECT_EQ(fake.count("acknowledge_swap"), 2);  // a swap that happened is acknowledged silently
}

TEST_F(LobbyRoom, TheGameRomPromptComesBackInTheNextRoom) {
    // No game file is chosen, which is what raises the prompt.
    m->media_chosen = 0;
    frames(2);
    ASSERT_TRUE(popup("Game ROM needed"));
    EXPECT_TRUE(
        shown_now("Every player runs the match from their own copy of Thornvale. Select your ROM so the match can "
                  "start."));
    ASSERT_TRUE(click("Later"));
    // Later must hold for the rest of this room, although the ROM is still missing on these
    // frames.
    frames(2);
    EXPECT_FALSE(popup("Game ROM needed"));
    lobby_leave(m.get(), &table);
    fake.room = 1;
    // View 7 is the one lobby_follow_room selects while the service is in a room.
    m->view = 7;
    frames(2);
    EXPECT_TRUE(popup("Game ROM needed"));
    m->media_chosen = 1;  // ready again: the prompt closes itself
    frames(2);
    EXPECT_FALSE(popup("Game ROM needed"));
}

TEST_F(LobbyRoom, AnUnrecognizedFileIsNamedInThePrompt) {
    // The model still has a chosen file, but one whose check failed; that raises the same prompt
    // with a line naming the file.
    m->rom_crc_ok = 0;
    std::snprintf(m->rom_file_name, sizeof m->rom_file_name, "%s", "other.gba");
    frames(2);
    ASSERT_TRUE(popup("Game ROM needed"));
    EXPECT_TRUE(shown_now("other.gba is not a recognized copy of Thornvale."));
}

TEST_F(LobbyRoom, TheSidePanelIsTheChatWhenTheServiceHasIt) {
    frames(2);
    EXPECT_FALSE(shown_now("This build does not have lobby chat."));
    // A null callback stands for a service without that feature, so the view has to test the
    // pointer before it calls through it.
    table.lobby_chat_get = nullptr;
    frames(2);
    EXPECT_TRUE(shown_now("This build does not have lobby chat."));
}

TEST_F(LobbyRoom, AHostWatchingFromTheSpectatorTableIsExplained) {
    fake.spectator_table = 1, fake.spectator_seats = 2, fake.first_spectator = 8;
    // The host sits in slot 8, the first spectator slot, and is flagged as a spectator below; the
    // local user and Bo take the two player seats.
    LobbyMember host = member(8, "Ana", 0, 1);
    host.spectator = 1;
    fake.members = {host, member(0, "You", 1), member(1, "Bo")};
    frames(2);
    EXPECT_TRUE(shown_now("Spectators"));
    EXPECT_TRUE(shown_now("Players"));
    EXPECT_TRUE(shown_now("The host is spectating and still runs the match."));
}

TEST_F(LobbyRoom, TheWindowFollowsTheServicesRoom) {
    m->view = 0;
    // A global, set beforehand to show that entering a room clears it.
    g_lobby_settings_synced = true;
    lobby_follow_room(m.get());
    EXPECT_EQ(m->view, 7);
    EXPECT_FALSE(g_lobby_settings_synced);

    fake.room = 0;
    m->room_is_lan = 1, m->lobby_settings_open = 1, m->lobby_mods_open = 1, m->list_requested = 1;
    table.in_room = nullptr;  // without the query a LAN room counts as the room
    lobby_follow_room(m.get());
    EXPECT_EQ(m->view, 7);
    // Brings the in_room query back. It answers 0, and that outweighs the LAN flag: the view falls
    // back to 3.
    table = fake.table();
    lobby_follow_room(m.get());
    EXPECT_EQ(m->view, 3);
    // The four flags were set to 1 above, so one left standing would make the sum non-zero.
    EXPECT_EQ(m->room_is_lan + m->lobby_settings_open + m->lobby_mods_open + m->list_requested, 0);
}

TEST_F(LobbyRoom, TheSettingsDialogOpensFromItsFlag) {
    m->lobby_settings_open = 1;
    frames(2);
    ASSERT_TRUE(popup("Lobby Settings"));
    EXPECT_TRUE(shown_now("MATCH SETTINGS"));
    ASSERT_TRUE(click("Close"));
    frames(2);
    EXPECT_FALSE(popup("Lobby Settings"));
    // The flag has to fall together with the dialog, since a set flag is what opens it.
    EXPECT_FALSE(m->lobby_settings_open);
}

}  // namespace

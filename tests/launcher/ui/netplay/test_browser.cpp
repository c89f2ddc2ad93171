// The netplay browser in the harness against the scriptable service: connecting and listing, the
// lobby table and its join paths, the players online, the host's addresses and the blocked list
// sent once per connection.
#include "launcher/ui/netplay/browser/browser.h"

#include <gtest/gtest.h>

#include "launcher/netplay/moderation.h"
#include "netplay_screen.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kelvarune::launcher;
using netplay_test::lobby;
using netplay_test::NetplayScreen;
using netplay_test::online_player;

// The three escaped bytes are a UTF-8 ellipsis. Tests compare this text with the status byte for
// byte.
constexpr char kConnecting[] = "Connecting to lobby server\xE2\x80\xA6";

// Starts with a player name and with the list already requested, so a plain frame neither opens
// the name dialog nor refreshes. Tests of those two paths clear the matching field first.
class Browser : public NetplayScreen {
protected:
    Browser() {
        recomp_moderation_load(dir.path().c_str());
        m->view = 3;
        m->list_requested = 1;
        std::snprintf(m->settings.netplay_name, sizeof m->settings.netplay_name, "Ann");
        draw = [this] { draw_netplay(m.get(), h.theme); };
    }
    ~Browser() override {
        // Moderation entries are set without any handle to the fixture, so they would outlive it
        // and hide players in later tests. A null name with level 0 removes an entry.
        for (const char* id : {"acct-bo", "acct-cy"}) recomp_moderation_set(id, nullptr, 0);
    }
    // A verified disc of a disc profile: the only media the netplay screens accept for joining.
    void accept_media() {
        m->profile = &kSystemProfilePsx;
        m->disc_identity.verdict = 1;
        m->disc_identity.netplay_ready = 1;
        std::snprintf(m->disc_identity.title, sizeof m->disc_identity.title, "Thornvale");
    }

    kvtest::ScratchDir dir;
};

// In every state the list is requested and the name sent once; only the connect differs. It goes
// out when the service is neither connected nor connecting, and a service without an
// `is_connecting` entry counts as not connecting.
TEST_F(Browser, ConnectAndListFollowsTheConnectionState) {
    const struct {
        const char* name;
        int connected;
        int connecting;
        bool has_connecting;
        int connects;
        const char* status;
    } cases[] = {
        {"connected_without_connecting_entry", 1, 0, false, 0, ""},
        {"connected", 1, 0, true, 0, ""},
        {"connecting", 0, 1, true, 0, kConnecting},
        {"idle", 0, 0, true, 1, kConnecting},
        {"idle_without_connecting_entry", 0, 0, false, 1, kConnecting},
    };
    for (const auto& c : cases) {
        fake.calls.clear();
        fake.connected = c.connected;
        fake.connecting = c.connecting;
        // A null entry stands for a service that lacks the operation. Taking the pointer from a
        // fresh table restores it after a row that removed it.
        table.is_connecting = c.has_connecting ? fake.table().is_connecting : nullptr;
        // Cleared for each row, so that a row expecting an empty status can't pass or fail on the
        // text of the row before.
        m->netplay_status[0] = '\0';
        m->list_requested = 0;
        np_connect_and_list(m.get());
        EXPECT_EQ(fake.count("connect"), c.connects) << c.name;
        EXPECT_EQ(fake.count("request_lobby_list"), 1) << c.name;
        EXPECT_EQ(fake.count("set_player_name Ann"), 1) << c.name;
        EXPECT_EQ(m->list_requested, 1) << c.name;
        EXPECT_STREQ(m->netplay_status, c.status) << c.name;
    }
}

// The selection is an index into the list, so it can't be kept once the list may change; both
// modes set it back to -1.
TEST_F(Browser, RefreshRescansTheLanOrReconnectsAndDropsTheSelection) {
    m->netplay_mode = 1;
    m->selected_lobby = 2;
    std::snprintf(m->netplay_status, sizeof m->netplay_status, "old");
    np_refresh_lobby_list(m.get());
    // Comparing the whole call list also proves that a LAN refresh never connects, which is why
    // the count of one connect below belongs to the online refresh alone.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"set_list_source 1", "request_lobby_list"}));
    EXPECT_EQ(m->selected_lobby, -1);
    EXPECT_STREQ(m->netplay_status, "");
    m->netplay_mode = 2;
    m->selected_lobby = 0;
    np_refresh_lobby_list(m.get());
    EXPECT_EQ(fake.count("connect"), 1);
    EXPECT_EQ(m->selected_lobby, -1);
}

TEST_F(Browser, AFrameRefreshesOnceThenPollsAndKeepsTheStatusTrue) {
    m->list_requested = 0;
    frame();
    EXPECT_EQ(fake.count("request_lobby_list"), 1);
    EXPECT_STREQ(m->netplay_status, kConnecting);
    frame();
    EXPECT_EQ(fake.count("request_lobby_list"), 1);
    EXPECT_GE(fake.count("poll"), 2);
    // Neither connected nor connecting after an attempt is how a failed connection looks to the
    // screen, and the waiting text has to give way to the error.
    fake.connecting = 0;
    frame();
    EXPECT_STREQ(m->netplay_status, "Could not reach lobby server.");
    // The waiting text is put back by hand to show that a frame with a live connection clears it.
    std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s", kConnecting);
    fake.connected = 1;
    frame();
    EXPECT_STREQ(m->netplay_status, "");
    EXPECT_EQ(fake.calls.back(), "set_list_source 2");
}

TEST_F(Browser, WithoutANameTheDialogIsAskedForOnce) {
    m->settings.netplay_name[0] = '\0';
    frame();
    EXPECT_EQ(m->name_dialog_open, 1);
    EXPECT_EQ(m->name_prompted, 1);
    // Stands for the user closing the dialog without giving a name. `name_prompted` stays 1, so
    // the still empty name doesn't open it again on the next frame.
    m->name_dialog_open = 0;
    frame();
    EXPECT_EQ(m->name_dialog_open, 0);
}

TEST_F(Browser, TheTableListsWhatTheServiceGives) {
    frame();
    EXPECT_NE(h.item("No lobbies yet - host one."), nullptr);
    fake.lobbies = {lobby("l1", "Friday\x1b[0m", 1, 2, 1), lobby("l2", "", 2, 4)};
    fake.lobbies[0].kind = 1;
    fake.lobbies[1].latency_ms = 48;
    fake.lobbies[1].latency_estimated = 1;
    fake.lobbies[1].spectators_allowed = 1;
    fake.lobbies[1].spectator_seats = 4;
    fake.lobbies[1].spectators = 1;
    frame();
    EXPECT_EQ(h.item("No lobbies yet - host one."), nullptr);
    // Only the escape byte is stripped from the first name, so its `[0m` stays as plain text. In
    // the second lobby, `1/4` is one spectator in four seats, and the tilde marks the latency as
    // estimated.
    for (const char* text : {"Friday[0m  [DAV-Aviv] [locked]", "1/2", "No", "\xE2\x80\x94", "Unnamed lobby", "2/4",
                             "1/4", "~48 ms"}) {
        EXPECT_NE(h.item(text), nullptr) << text;
    }
    // A count with no record behind it draws no rows at all.
    fake.lobbies.clear();
    fake.lobby_count_override = 2;
    frame();
    EXPECT_EQ(h.item("No lobbies yet - host one."), nullptr);
    EXPECT_EQ(h.item("Join"), nullptr);
}

TEST_F(Browser, JoinNeedsAcceptedMediaButADoubleClickStillTries) {
    m->profile = &kSystemProfilePsx;  // a disc the host has not accepted for netplay
    fake.lobbies = {lobby("lan:10.0.0.5:7777", "Den")};
    EXPECT_FALSE(enabled("Join Den"));
    // The button is disabled at this point, yet a double click on the row selects it and still
    // sends the join, leaving the answer to the service.
    ASSERT_TRUE(double_click("row Den"));
    EXPECT_EQ(m->selected_lobby, 0);
    EXPECT_EQ(fake.count("join_lobby lan:10.0.0.5:7777 "), 1);
    accept_media();
    EXPECT_TRUE(enabled("Join Den"));
}

TEST_F(Browser, EachJoinResultEndsInTheRoomOrAMessage) {
    accept_media();
    m->player_count = 3;
    // The `lan:` prefix decides `room_is_lan`, and what follows it becomes the address, which may
    // be empty. Seat counts of 0 and 1 are too small for a room, so those rows fall back to
    // `player_count`, here 3. Result -3 has a message of its own, while -1 gets the general one.
    const struct {
        const char* id;
        int seats;
        int result;
        int lan;
        const char* address;
        int room_seats;
        const char* status;
    } cases[] = {
        {"lan:10.0.0.5:7777", 4, 0, 1, "10.0.0.5:7777", 4, ""},
        {"lan:", 0, 0, 1, "", 3, ""},
        {"online-17", 1, 0, 0, "", 3, ""},
        {"lan:10.0.0.6:7777", 2, -3, 0, "", 0,
         "No LAN/Direct IP lobby at that address. If the host is online, join from the server list."},
        {"online-18", 2, -1, 0, "", 0, "Could not join lobby."},
    };
    for (const auto& c : cases) {
        fake.lobbies = {lobby(c.id, "Room", 1, c.seats)};
        fake.join_result = c.result;
        // The room fields are reset for each row, so the zeros expected after a failed join show
        // that nothing was filled in or left from an earlier success.
        m->room_is_lan = 0;
        m->room_address[0] = '\0';
        m->room_max_players = 0;
        ASSERT_TRUE(click("Join Room")) << c.id;
        EXPECT_EQ(m->room_is_lan, c.lan) << c.id;
        EXPECT_STREQ(m->room_address, c.address) << c.id;
        EXPECT_EQ(m->room_max_players, c.room_seats) << c.id;
        EXPECT_STREQ(m->netplay_status, c.status) << c.id;
    }
    // Every join binds a local port of its own, from 7778 up, and sends no password.
    EXPECT_EQ(fake.count("join_lobby online-18"), 1);
    // The two spaces in a row enclose the empty password, between the lobby id and the bind
    // address. Only the port's first digit is checked, as the port changes from join to join.
    EXPECT_NE(fake.calls.back().find("online-18  0.0.0.0:7"), std::string::npos);
}

TEST_F(Browser, ALockedLobbyAsksForItsPasswordAndOtherCasesExplain) {
    np_join_selected(m.get());
    EXPECT_STREQ(m->netplay_status, "Select a lobby from the server list.");
    // An index past the end of the list, as when the selected lobby has gone since the click. The
    // list is empty here, so 3 must be refused before it is used to read a lobby.
    m->selected_lobby = 3;
    np_join_selected(m.get());
    EXPECT_STREQ(m->netplay_status, "Selected lobby is no longer available.");
    fake.lobbies = {lobby("l1", "Vault", 1, 2, 1)};
    m->selected_lobby = 0;
    // A leftover password shows that opening the dialog wipes the field, so one lobby's password
    // isn't offered for the next.
    std::snprintf(m->join_password, sizeof m->join_password, "old");
    np_join_selected(m.get());
    EXPECT_EQ(m->password_dialog_open, 1);
    EXPECT_STREQ(m->join_password, "");
    EXPECT_EQ(fake.count("join_lobby"), 0);
}

// Level 2 hides a player's row and level 1 keeps it with an ignored mark. The local user stays
// listed even at level 2, and an empty name is shown as `Player`.
TEST_F(Browser, PlayersOnlineHideTheBlockedButNeverTheLocalUser) {
    fake.connected = 1;
    fake.online = {online_player("Ann", "acct-ann", 1), online_player("Bo", "acct-bo"), online_player("Cy", "acct-cy"),
                   online_player("", "")};
    // Bo is the only one hosting, so the missing `Hosting` text proves that his whole row is gone
    // and not just his name. It comes back once his entry is removed.
    fake.online[1].in_lobby = fake.online[1].hosting = 1;
    recomp_moderation_set("acct-bo", "Bo", 2);
    recomp_moderation_set("acct-cy", "Cy", 1);
    recomp_moderation_set("acct-ann", "Ann", 2);
    frame();
    EXPECT_NE(h.item("Ann"), nullptr);
    EXPECT_EQ(h.item("Bo"), nullptr);
    EXPECT_EQ(h.item("Hosting"), nullptr);
    EXPECT_NE(h.item("Cy"), nullptr);
    EXPECT_NE(h.item("(ignored)"), nullptr);
    EXPECT_NE(h.item("Player"), nullptr);
    EXPECT_NE(h.item("Browsing"), nullptr);
    // This entry is removed here because the fixture's destructor clears only the other two
    // accounts.
    recomp_moderation_set("acct-ann", nullptr, 0);
    recomp_moderation_set("acct-bo", nullptr, 0);
    frame();
    EXPECT_NE(h.item("Hosting"), nullptr);
}

TEST_F(Browser, TheHostAddressKeepsTheUsersChoice) {
    fake.addresses = {LocalAddress{"10.0.0.4", "Wi-Fi"}, LocalAddress{"10.0.0.4", "again"},
                      LocalAddress{"", "none"}, LocalAddress{"10.0.0.9", "Ethernet"}};
    for (int i = 0; i < 8; ++i) fake.addresses.push_back(LocalAddress{{char('a' + i)}, ""});
    np_refresh_host_ip(m.get());
    EXPECT_EQ(fake.count("local_address_at"), 8);
    EXPECT_EQ(m->local_address_count, 6);
    EXPECT_STREQ(m->host_ip, "10.0.0.4");
    // A host address that is still in the list survives the refresh, although another comes first,
    // and is copied into the empty `preferred_ip`.
    std::snprintf(m->host_ip, sizeof m->host_ip, "10.0.0.9");
    m->preferred_ip[0] = '\0';
    np_refresh_host_ip(m.get());
    EXPECT_STREQ(m->host_ip, "10.0.0.9");
    EXPECT_STREQ(m->preferred_ip, "10.0.0.9");

    fake.addresses.clear();
    // With no enumerated addresses, the service's single local address is used under a general
    // label; when that is empty too, the host address reads `Unavailable`.
    fake.local_address = "192.168.0.3";
    np_refresh_host_ip(m.get());
    EXPECT_STREQ(m->local_addresses[0].label, "Local network");
    EXPECT_STREQ(m->host_ip, "192.168.0.3");
    fake.local_address.clear();
    np_refresh_host_ip(m.get());
    EXPECT_EQ(m->local_address_count, 0);
    EXPECT_STREQ(m->host_ip, "Unavailable");
}

TEST_F(Browser, TheBlockedListIsSentOncePerConnection) {
    np_push_blocks(m.get());  // not connected: the next connection sends
    recomp_moderation_set("acct-bo", "Bo", 2);
    fake.connected = 1;
    np_push_blocks(m.get());
    np_push_blocks(m.get());
    // Checked before the second account is added, because `count` also matches calls whose text
    // goes on, and the longer list starts the same way.
    EXPECT_EQ(fake.count("set_blocked_list acct-bo"), 1);
    recomp_moderation_set("acct-cy", "Cy", 2);
    np_push_blocks(m.get());
    EXPECT_EQ(fake.count("set_blocked_list acct-bo;acct-cy"), 1);
    fake.connected = 0;
    // A push while disconnected sends nothing but forgets that the list was sent, so the unchanged
    // list goes out again on the next connection. The sends are then one for Bo, one for the
    // changed list and one after the reconnect, three in all.
    np_push_blocks(m.get());
    fake.connected = 1;
    np_push_blocks(m.get());
    EXPECT_EQ(fake.count("set_blocked_list acct-bo;acct-cy"), 2);
    EXPECT_EQ(fake.count("set_blocked_list"), 3);
}

TEST_F(Browser, APendingLaunchIsTakenFromTheFrame) {
    fake.pending = 1;
    fake.launch.valid = 1;
    frame();
    EXPECT_EQ(m->launch_result, 1);
    // The frame stores the launch in the model and acknowledges it to the service, once for the
    // one launch.
    EXPECT_EQ(fake.count("launch_taken"), 1);
}

TEST_F(Browser, LanModeShowsOnlyTheList) {
    m->netplay_mode = 1;
    // The service is connected and has a player to list, so only the LAN mode can be what hides
    // the player list and the chat.
    fake.connected = 1;
    fake.online = {online_player("Bo", "acct-bo")};
    frame();
    EXPECT_EQ(h.item("Bo"), nullptr);
    EXPECT_EQ(h.item("Send"), nullptr);
    EXPECT_EQ(fake.calls.back(), "set_list_source 1");
    m->netplay_mode = 2;
    frame();
    EXPECT_NE(h.item("Bo"), nullptr);
    EXPECT_NE(h.item("Send"), nullptr);
}

}  // namespace

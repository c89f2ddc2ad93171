// The dialogs that lead into a room, in a headless ImGui against the fake service: when Create
// Lobby and Join Direct may be pressed, what creating and joining send and keep, the seat and
// spectator rows of LAN rooms, the password prompt, and automatch's picker and offer. Port probes
// bind only to the loopback, and the settings file is written in a scratch working folder.
#include "launcher/ui/netplay/browser/lobby_entry_dialogs.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/netplay/udp_socket.h"
#include "launcher/ui/netplay/browser/lobby_port_rule.h"
#include "netplay_screen.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kelvarune::launcher;
namespace net = kelvarune::launcher_net;

// A UDP port held on the loopback while this lives; 0 when none could be taken.
class LoopbackPort {
public:
    // Leaving sin_port at zero makes bind pick a free port, so the test depends on no fixed
    // number; getsockname then reads back which one was given, in network byte order, hence the
    // ntohs.
    LoopbackPort() {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Leaving here keeps port_ at 0, which ALanRoomNeedsItsPortFree asserts against before it
        // relies on the port.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    // The port stays taken only while the descriptor is open, so the object has to outlive the
    // click it is meant to disturb.
    ~LoopbackPort() { close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Starts each test with a usable host address, lobby name and direct target, so a test spoils just
// the one value it is about. Which dialog appears depends on the open flags in the model and, for
// the match offer, on the fake's automatch state.
class EntryDialogs : public netplay_test::NetplayScreen {
protected:
    EntryDialogs() {
        // The probe scope is set through a free function and outlives the fixture, so the
        // destructor puts back kAllInterfaces for whatever runs next in the process.
        net::set_probe_scope(net::ProbeScope::kLoopback);
        std::snprintf(m->host_ip, sizeof m->host_ip, "%s", "192.168.1.4");
        std::snprintf(m->host_lobby_name, sizeof m->host_lobby_name, "%s", "Ana's Lobby");
        std::snprintf(m->direct_host, sizeof m->direct_host, "%s", "127.0.0.1");
        std::snprintf(m->direct_port, sizeof m->direct_port, "%s", "7777");
        m->host_max_players = 2;
        // All four dialogs are drawn in every frame, in this order. The lambda reads the model
        // when a frame runs, so changes a test makes afterwards take effect at the next frames()
        // call.
        draw = [this] {
            draw_netplay_host_modal(m.get(), h.theme);
            draw_netplay_password_modal(m.get(), h.theme);
            draw_netplay_direct_modal(m.get(), h.theme);
            draw_netplay_automatch_modal(m.get(), h.theme);
        };
    }
    ~EntryDialogs() override { net::set_probe_scope(net::ProbeScope::kAllInterfaces); }
    // Sets the room kind before opening, so the first drawn frame already shows the right rows.
    // The second frame gives ImGui time to open and measure the popup before a test looks for
    // items in it.
    void host_lobby(bool lan) {
        m->host_lan_only = lan;
        m->host_dialog_open = 1;
        frames(2);
    }

    // The order of these two members matters: in_folder is built from folder's path, and since
    // members are destroyed in reverse, it goes away before the folder it points to.
    kvtest::ScratchDir folder;
    kvtest::WorkingDir in_folder{folder.path()};
};

// One dialog stays open for the whole table, because no row presses the button; only the two text
// fields change between rows.
TEST_F(EntryDialogs, CreateLobbyNeedsAUsableAddressAndPort) {
    struct Case {
        const char* ip;
        const char* port;
        bool enabled;
    };
    // The address field can also hold status words such as "Detecting...", which must not count as
    // an address. The port rows cover zero, empty text and 65536, one above the largest UDP port.
    const Case cases[] = {{"192.168.1.4", "7777", true},  {"Detecting...", "7777", false},
                          {"Unavailable", "7777", false}, {"", "7777", false},
                          {"192.168.1.4", "0", false},    {"192.168.1.4", "", false},
                          {"192.168.1.4", "65536", false}};
    m->host_lan_only = 1;
    m->host_dialog_open = 1;
    for (const Case& c : cases) {
        std::snprintf(m->host_ip, sizeof m->host_ip, "%s", c.ip);
        std::snprintf(m->preferred_port, sizeof m->preferred_port, "%s", c.port);
        frames(2);
        EXPECT_EQ(enabled("Create Lobby"), c.enabled) << c.ip << ":" << c.port;
    }
}

// The service may answer with another port than the one asked for. Here it returns 7790, and that
// number has to reach the port field, the room address and the settings file alike, or players
// would be given a port nobody listens on.
TEST_F(EntryDialogs, AnOnlineRoomKeepsThePortTheServiceChose) {
    fake.create_rewrites_port = "7790";
    fake.connected = 1;
    m->rollback_enabled = 1, m->input_prediction = 10, m->input_delay = 6;
    host_lobby(false);
    ASSERT_TRUE(click("Create Lobby"));
    ASSERT_EQ(fake.count("create_lobby"), 1);
    // The three messages carry the values set before the dialog opened, and their counts are added
    // so that one check covers rollback, prediction and delay.
    EXPECT_EQ(fake.count("set_room_rollback 1") + fake.count("set_room_input_prediction 10") +
                  fake.count("set_room_input_delay 6"),
              3);
    EXPECT_STREQ(m->preferred_port, "7790");
    EXPECT_STREQ(m->room_address, "192.168.1.4:7790");
    EXPECT_EQ(m->room_max_players, 2);
    EXPECT_EQ(m->room_is_lan, 0);  // connected to the lobby server
    EXPECT_FALSE(m->host_dialog_open);
    // The path is relative to the working folder, which in_folder has moved into the scratch
    // folder. The newline in the searched text keeps 7790 from matching the start of a longer
    // number.
    const std::string file = folder.read("saves/netplay/network settings");
    EXPECT_NE(file.find("preferred_port=7790\n"), std::string::npos) << file;
    EXPECT_NE(file.find("preferred_ip=192.168.1.4\n"), std::string::npos) << file;
}

// Walks through the refusals in one open dialog: a rejected name stops before the service is
// called, while the later two come from the service's own answer. Each leaves the dialog open for
// another try.
TEST_F(EntryDialogs, CreatingReportsEachRefusal) {
    fake.refused_names = {"Ana's Lobby"};
    host_lobby(true);
    ASSERT_TRUE(click("Create Lobby"));
    EXPECT_STREQ(m->lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_EQ(fake.count("create_lobby"), 0);

    fake.refused_names.clear();
    // A result of -4 is reported as a port in use, with the same words as the local probe in
    // ALanRoomNeedsItsPortFree; the 3 further down stands for the other nonzero results, which
    // share the general message.
    fake.create_result = -4;
    frames(2);
    ASSERT_TRUE(click("Create Lobby"));
    EXPECT_TRUE(shown("Port 7777 is already in use. Choose a different port for this LAN lobby."));
    fake.create_result = 3;
    frames(2);
    ASSERT_TRUE(click("Create Lobby"));
    EXPECT_TRUE(shown("Could not create lobby."));
    EXPECT_TRUE(m->host_dialog_open);
    // Closing and reopening is what shows that the error is dropped, since merely drawing more
    // frames would keep it on screen.
    ASSERT_TRUE(click("Cancel"));
    m->host_dialog_open = 1;
    frames(2);
    EXPECT_FALSE(shown("Could not create lobby."));  // the error line never outlives the dialog
}

// The probe runs before the service is asked, so a taken port means no create_lobby call at all.
// The fixture's loopback scope is what lets the probe meet this socket, which is bound to the
// loopback alone.
TEST_F(EntryDialogs, ALanRoomNeedsItsPortFree) {
    const LoopbackPort held;
    ASSERT_NE(held.port(), 0);
    std::snprintf(m->preferred_port, sizeof m->preferred_port, "%d", held.port());
    host_lobby(true);
    ASSERT_TRUE(click("Create Lobby"));
    EXPECT_EQ(fake.count("create_lobby"), 0);
    EXPECT_TRUE(shown("Port " + std::to_string(held.port()) +
                      " is already in use. Choose a different port for this LAN lobby."));
}

// The room kind is switched while the dialog is open, so the spectator row and the seat hint must
// follow the model in each frame and not be fixed when the dialog opens.
TEST_F(EntryDialogs, LanRoomsHaveNoSpectatorsAndMayHaveFewerSeats) {
    m->player_count = 4;
    fake.spectators_on = 1;
    host_lobby(false);
    EXPECT_TRUE(shown("Allow Spectators"));
    // Replaces the service's seat limit with one that depends on the room kind: 2 seats for LAN, 4
    // online. The lambda captures nothing, so it can stand in the table as a plain function
    // pointer.
    table.service_seat_limit = [](void*, int lan, int) { return lan ? 2 : 4; };
    m->host_lan_only = 1;
    frames(2);
    EXPECT_FALSE(shown("Allow Spectators"));
    EXPECT_TRUE(shown("(LAN / Direct IP rooms are 2-player)"));
    EXPECT_TRUE(shown("Host online for up to 4 players."));
    // With a limit of 2 there is no other seat count to choose, so the control is shown but
    // disabled.
    EXPECT_FALSE(enabled("##host_max_players"));
}

// The fixture starts with 2 seats, so the 4 proves that kind 1 overwrites the host's number. Going
// back to kind 0 gives 2 again even though seat_limit is still 4.
TEST_F(EntryDialogs, TheLobbyTypeSetsTheSeats) {
    fake.link_offered = 1, fake.kind = 1, fake.seat_limit = 4;
    host_lobby(false);
    EXPECT_EQ(m->host_max_players, 4);
    EXPECT_TRUE(shown("P1/P2 on console A, P3/P4 on console B"));
    EXPECT_TRUE(shown("(set by lobby type)"));
    fake.kind = 0;
    frames(2);
    EXPECT_EQ(m->host_max_players, 2);
    EXPECT_TRUE(shown("(one console seats 2)"));
}

TEST_F(EntryDialogs, JoinDirectNeedsAHostAndAPort) {
    m->direct_dialog_open = 1;
    frames(2);
    EXPECT_TRUE(enabled("Join Direct"));
    m->direct_host[0] = '\0';
    frames(2);
    EXPECT_FALSE(enabled("Join Direct"));
    // The host is made valid again before the port is spoiled, so this refusal can only come from
    // port 0.
    std::snprintf(m->direct_host, sizeof m->direct_host, "%s", "10.0.0.7");
    std::snprintf(m->direct_port, sizeof m->direct_port, "%s", "0");
    frames(2);
    EXPECT_FALSE(enabled("Join Direct"));
}

// The failures come first because each must leave the dialog open; the same dialog is then used
// for the join that succeeds. The last failure row, 5, stands for results without a message of
// their own.
TEST_F(EntryDialogs, JoinDirectEntersTheRoomOrSaysWhy) {
    std::snprintf(m->direct_host, sizeof m->direct_host, "%s", "10.0.0.7");
    std::snprintf(m->direct_port, sizeof m->direct_port, "%s", "7781");
    struct Case {
        int result;
        const char* status;
    };
    const Case failures[] = {
        {-2, "Incorrect password."},
        {-3,
         "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the "
         "firewall allows the game port."},
        {5, "Could not join (lobby full, already started, or game/version mismatch)."},
    };
    m->direct_dialog_open = 1;
    for (const Case& c : failures) {
        fake.join_result = c.result;
        frames(2);
        ASSERT_TRUE(click("Join Direct"));
        EXPECT_STREQ(m->netplay_status, c.status);
        EXPECT_TRUE(m->direct_dialog_open);
    }
    fake.join_result = 0;
    frames(2);
    ASSERT_TRUE(click("Join Direct"));
    ASSERT_FALSE(fake.calls.empty());
    // Calling rfind with position 0 tests for a prefix: the target and the wildcard local address
    // are fixed, while the text after the last colon is left unchecked.
    EXPECT_EQ(fake.calls.back().rfind("join_lobby lan:10.0.0.7:7781  0.0.0.0:", 0), 0u) << fake.calls.back();
    EXPECT_STREQ(m->room_address, "10.0.0.7:7781");
    EXPECT_EQ(m->room_is_lan, 1);
    EXPECT_EQ(m->room_max_players, 2);
    // The status still held the last failure's text, so the empty string shows that a successful
    // join clears it.
    EXPECT_STREQ(m->netplay_status, "");
    EXPECT_FALSE(m->direct_dialog_open);
}

// The room address is the listing's id without its "lan:" prefix, and the seat count is the
// listing's 3, not the 2 that a direct join assumes. A wrong password keeps the prompt open for
// the second click.
TEST_F(EntryDialogs, ThePasswordPromptJoinsTheSelectedLobby) {
    fake.lobbies = {netplay_test::lobby("lan:10.0.0.9:7790", "Bo's Lobby", 1, 3, 1)};
    m->selected_lobby = 0;
    m->password_dialog_open = 1;
    fake.join_result = -2;
    frames(2);
    ASSERT_TRUE(click("Join"));
    EXPECT_STREQ(m->netplay_status, "Incorrect password.");
    fake.join_result = 0;
    frames(2);
    ASSERT_TRUE(click("Join"));
    EXPECT_FALSE(m->password_dialog_open);
    EXPECT_STREQ(m->room_address, "10.0.0.9:7790");
    EXPECT_EQ(m->room_max_players, 3);
    // Index 4 lies past the one listing, so it must be checked before the list is read. The calls
    // are cleared first because the earlier joins would otherwise be counted.
    m->selected_lobby = 4;  // a listing that is gone: nothing happens
    m->password_dialog_open = 1;
    fake.calls.clear();
    frames(2);
    ASSERT_TRUE(click("Join"));
    EXPECT_EQ(fake.count("join_lobby"), 0);
}

// The queues start zeroed, so the casual one has an empty label and release. The button carries
// the label, but the id is what goes to the service.
TEST_F(EntryDialogs, TheQueuePickerJoinsTheChosenQueue) {
    MatchQueue ranked{}, casual{};
    std::snprintf(ranked.id, sizeof ranked.id, "%s", "ranked");
    std::snprintf(ranked.label, sizeof ranked.label, "%s", "Ranked");
    std::snprintf(ranked.release, sizeof ranked.release, "%s", "1.2");
    std::snprintf(casual.id, sizeof casual.id, "%s", "casual");
    fake.queues = {ranked, casual};
    m->automatch_dialog_open = 1;
    frames(2);
    EXPECT_TRUE(shown("Release 1.2"));
    EXPECT_TRUE(shown("casual"));  // no label: the id
    // A nonzero result is a refusal: the status then takes the service's own matchmaking text, and
    // the picker closes all the same.
    fake.join_queue_result = 1;
    fake.matchmaking = "Cooldown: 2 min";
    ASSERT_TRUE(click("Ranked"));
    EXPECT_EQ(fake.count("join_queue ranked"), 1);
    EXPECT_STREQ(m->netplay_status, "Cooldown: 2 min");
    EXPECT_FALSE(m->automatch_dialog_open);
    fake.queues.clear();
    m->automatch_dialog_open = 1;
    frames(2);
    EXPECT_TRUE(shown("This server has no automatch queues."));
}

// No test code opens this dialog: drawing it sets match_found_open from the automatch state. State
// 3 shows the waiting text without an Accept button, state 2 shows the offer, and state 1 closes
// it.
TEST_F(EntryDialogs, TheMatchOfferFollowsTheAutomatchState) {
    fake.state = 3;
    frames(2);
    EXPECT_TRUE(m->match_found_open);
    EXPECT_TRUE(shown("An opponent is ready."));
    EXPECT_TRUE(shown("Waiting for the other player to accept..."));
    EXPECT_FALSE(shown("Accept"));

    fake.state = 2, fake.offer_filled = 1;
    std::snprintf(fake.offer.name, sizeof fake.offer.name, "%s", "Zed");
    // A latency of -1 means not measured, so it is shown as unknown and not as a number.
    fake.offer.latency_ms = -1, fake.offer.seconds_left = 4;
    frames(2);
    EXPECT_TRUE(shown("Zed"));
    EXPECT_TRUE(shown("Estimated latency: unknown"));
    EXPECT_TRUE(shown("Auto-declines in 4s"));
    ASSERT_TRUE(click("Accept"));
    EXPECT_EQ(fake.count("answer_match_offer 1"), 1);

    fake.state = 1;
    frames(2);
    EXPECT_FALSE(m->match_found_open);
    EXPECT_FALSE(shown("Zed"));
}

// Calls the function directly, without a frame. The refusal here comes with no matchmaking text
// set by the test, so the general message appears, unlike in TheQueuePickerJoinsTheChosenQueue.
TEST_F(EntryDialogs, JoiningAQueueClearsTheStatus) {
    std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s", "old");
    np_automatch_queue(m.get(), "");
    EXPECT_EQ(fake.count("join_queue "), 1);
    EXPECT_STREQ(m->netplay_status, "");
    fake.join_queue_result = 1;
    np_automatch_queue(m.get(), "");
    EXPECT_STREQ(m->netplay_status, "Could not join the automatch queue.");
}

}  // namespace

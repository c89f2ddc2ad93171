// The service's error codes in the user's words, and a pending match taken as the launch or
// refused, against the scriptable service.
#include "launcher/ui/netplay/netplay_launch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_netplay.h"
#include "launcher/model_fixture.h"

namespace {

using namespace kelvarune::launcher;
using netplay_test::FakeNetplay;

// A model wired to its own fake service. The model points at table and table points at fake, so a
// copy of this struct would still refer to the original; tests build it in place and edit table
// directly.
struct Netplay {
    Netplay() {
        m->netplay_enabled = 1;
        m->netplay = &table;
    }
    FakeNetplay fake;
    // Must come after fake, since members are initialised in order of declaration and this one is
    // filled from it.
    RecompLauncherCNetplayCallbacks table = fake.table();
    std::unique_ptr<LauncherModel> m = model_test::playable_gba_model();
};

// One error code, with the two other service answers that can change its wording.
struct CodeCase {
    const char* code;
    int nat;
    const char* matchmaking;
    const char* status;
};

TEST(NetplayErrors, EachCodeBecomesItsStatusLine) {
    // The code alone does not settle the text. relay_unavailable has one wording with nat 1 and
    // another with 0, and cooldown prefers the service's matchmaking text when there is one. The
    // last row has no wording of its own, so the code itself is shown, with its escape byte
    // dropped and "[2J" kept.
    const CodeCase cases[] = {
        {"password_invalid", 0, "", "That password can't be used. Use a shorter one without control characters."},
        {"need_players", 0, "", "Need two players before starting."},
        {"missing_endpoints", 0, "", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
        {"relay_unavailable", 1, "",
         "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to show connected "
         "and remove any spectators."},
        {"relay_unavailable", 0, "",
         "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. Check port "
         "forwarding/UPnP and remove any spectators."},
        {"host_relay_spectators", 0, "",
         "A match carried by the host can't include spectators. Remove them and press Play again."},
        {"not_host", 0, "", "Only the host can start the match."},
        {"peer_disconnected", 0, "", "The other player stopped responding. Rejoin to retry."},
        {"game_mismatch", 0, "", "This lobby is for a different game."},
        {"mod_offer_too_large", 0, "", "Too many mods installed to announce to the lobby. Remove some and try again."},
        {"cooldown", 0, "3 minutes left", "Matchmaking: 3 minutes left"},
        {"cooldown", 0, "", "Matchmaking: Cooldown For Declining"},
        {"ice_down\x1b[2J", 0, "", "Lobby error: ice_down[2J"},
    };
    for (const CodeCase& c : cases) {
        // A new fixture for each row, so the status and the count of clear calls start from
        // nothing.
        Netplay n;
        n.fake.error = c.code;
        n.fake.nat_traversal = c.nat;
        n.fake.matchmaking = c.matchmaking;
        np_ingest_last_error(n.m.get(), &n.table);
        EXPECT_STREQ(n.m->netplay_status, c.status) << c.code;
        // Reading an error also uses it up: one clear call for each code, after which the fake
        // holds no error.
        EXPECT_EQ(n.fake.count("clear_last_error"), 1) << c.code;
        EXPECT_TRUE(n.fake.error.empty());
    }
}

TEST(NetplayErrors, RejectedNamesOpenTheirDialogs) {
    Netplay n;
    std::snprintf(n.m->settings.netplay_name, sizeof n.m->settings.netplay_name, "Ann");
    n.fake.error = "name_rejected";
    np_ingest_last_error(n.m.get(), &n.table);
    EXPECT_STREQ(n.m->name_error, "That name can't be used. Please pick another one.");
    // The refused name is wiped from the settings and the reason goes to the dialog's own error
    // field, which is why the status line stays empty.
    EXPECT_STREQ(n.m->settings.netplay_name, "");
    EXPECT_EQ(n.m->name_dialog_open, 1);
    EXPECT_EQ(n.m->name_prompted, 1);
    EXPECT_STREQ(n.m->netplay_status, "");

    n.fake.error = "lobby_name_rejected";
    np_ingest_last_error(n.m.get(), &n.table);
    EXPECT_STREQ(n.m->lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_EQ(n.m->host_dialog_open, 1);
}

TEST(NetplayErrors, NoCodeOrNoOperationChangesNothing) {
    Netplay n;
    np_ingest_last_error(n.m.get(), &n.table);
    EXPECT_EQ(n.fake.count("clear_last_error"), 0);
    // A null last_error entry means that the code cannot be read, so the status stays empty even
    // though the fake has one.
    n.table.last_error = nullptr;
    n.fake.error = "not_host";
    np_ingest_last_error(n.m.get(), &n.table);
    EXPECT_STREQ(n.m->netplay_status, "");
    // The whole table is restored before another entry is removed. Without clear_last_error the
    // message must still appear.
    n.table = n.fake.table();
    n.table.clear_last_error = nullptr;
    np_ingest_last_error(n.m.get(), &n.table);
    EXPECT_STREQ(n.m->netplay_status, "Only the host can start the match.");
    // A null model has to be accepted; this call passes simply by returning.
    np_ingest_last_error(nullptr, &n.table);
}

// given spoils one condition of a match that is otherwise ready. taken is the expected number of
// launch_taken calls, kept apart from launch_result because a refused match can still be taken.
struct LaunchCase {
    const char* name;
    void (*given)(Netplay&);
    int launch_result;
    int taken;
    const char* status;
};

// A result of 0 from netplay_apply counts as a refusal and stops the launch.
int apply_none(void*, const char*) { return 0; }
const char* broken(void*) { return "mods: the package is broken"; }

TEST(NetplayLaunch, APendingMatchIsTakenOrRefused) {
    // Static for two reasons: the models keep a pointer to the provider, and a lambda without
    // captures, the only kind that converts to the plain function pointer in given, can name only
    // static variables.
    static RecompLauncherCModProvider refusing{};
    refusing.netplay_apply = apply_none;
    // Copied after netplay_apply is set, so this provider refuses as well and differs only in
    // giving a reason.
    static RecompLauncherCModProvider refusing_with_text = refusing;
    refusing_with_text.error = broken;
    // A missing ROM takes the match off the service without launching it (taken 1, result 0),
    // while a refusal by the mods does not take it (taken 0). Both leave a status line; a match
    // that is absent or not valid leaves none.
    const LaunchCase cases[] = {
        {"taken", [](Netplay&) {}, 1, 1, ""},
        {"no_record", [](Netplay& n) { n.fake.launch_filled = 0; }, 0, 0, ""},
        {"first_word_zero", [](Netplay& n) { n.fake.launch.valid = 0; }, 0, 0, ""},
        {"no_verified_rom", [](Netplay& n) { n.m->rom_crc_ok = 0; }, 0, 1, "Cannot start: select your ROM first."},
        {"no_media_word", [](Netplay& n) { n.m->rom_crc_ok = 0, n.m->media_noun = ""; }, 0, 1,
         "Cannot start: select your ROM first."},
        {"disc_word", [](Netplay& n) { n.m->rom_crc_ok = 0, n.m->media_noun = "Disc"; }, 0, 1,
         "Cannot start: select your Disc first."},
        {"mods_refused", [](Netplay& n) { n.m->mod_provider = &refusing; }, 0, 0,
         "Cannot start: The mod operation failed."},
        {"mods_refused_with_reason", [](Netplay& n) { n.m->mod_provider = &refusing_with_text; }, 0, 0,
         "Cannot start: mods: the package is broken"},
        {"netplay_off", [](Netplay& n) { n.m->netplay_enabled = 0; }, 0, 0, ""},
    };
    for (const LaunchCase& c : cases) {
        Netplay n;
        n.fake.launch.valid = 1;
        n.fake.launch.seat = 1;
        // A mark deep in the record. After a launch it is expected at netplay_launch[247], eight
        // places further on; after a refusal that place must still be 0.
        n.fake.launch.match[239] = 42;
        c.given(n);
        np_try_launch(n.m.get());
        EXPECT_EQ(n.m->launch_result, c.launch_result) << c.name;
        EXPECT_EQ(n.fake.count("launch_taken"), c.taken) << c.name;
        EXPECT_STREQ(n.m->netplay_status, c.status) << c.name;
        EXPECT_EQ(n.m->settings.netplay_launch[247], c.launch_result ? 42 : 0) << c.name;
    }
}

}  // namespace

// The lobby's picture of the room, built from a fake service and a fake mod provider: seat
// counts and where members land, who holds the match up and why, and what this machine lacks.
#include "launcher/ui/netplay/lobby/lobby_snapshot.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_lobby_mods.h"
#include "fake_netplay.h"
#include "launcher/model_fixture.h"

namespace {

using namespace kelvarune::launcher;
using netplay_test::member;
using netplay_test::plan_entry;
using netplay_test::resource;

// Compares the values np_lobby_snapshot computes, with no drawing. The model points at the two
// callback tables held here, and the fakes behind them supply the answers.
class LobbySnapshotTest : public testing::Test {
protected:
    // Both tables are still empty at this point, but their addresses stay the same, so snap() can
    // fill them later without touching the model.
    LobbySnapshotTest() {
        m->netplay = &service;
        m->netplay_enabled = 1;
        m->mod_provider = &provider;
    }
    // Renews both tables on every call, so a test changes the fakes and not the tables. A test
    // that needs a callback missing has to call the functions directly, because snap() would put
    // it back.
    LobbySnapshot snap() {
        service = fake.table();
        provider = mods.table();
        LobbySnapshot s;
        np_lobby_snapshot(m.get(), &service, &s);
        return s;
    }
    LobbyMember guest(int slot, const char* name) { return member(slot, name); }

    netplay_test::FakeNetplay fake;
    netplay_test::FakeLobbyMods mods;
    RecompLauncherCNetplayCallbacks service{};
    RecompLauncherCModProvider provider{};
    // Declared last and therefore destroyed first, while the tables it points to still exist.
    std::unique_ptr<LauncherModel> m = model_test::playable_gba_model();
};

TEST_F(LobbySnapshotTest, SeatCountComesFromTheRoomThenTheModel) {
    struct Case {
        int room_answer;
        int model_max;
        int seats;
        int stored_max;
    };
    const Case cases[] = {
        {4, 0, 4, 4},    // the room's answer is kept in the model
        {12, 0, 8, 12},  // at most eight seats are drawn
        {1, 3, 3, 3},    // one seat is no answer: the model's room size
        {0, 0, 2, 0},    // nothing known: this game's two-player room
        {1, 1, 2, 1},
    };
    // The snapshot may write room_max_players, so both inputs are set again for each row. With 12
    // from the room, the model keeps 12 although eight seats are drawn; answers of 1 or 0 leave
    // the model's value alone.
    for (const Case& c : cases) {
        fake.seat_count = c.room_answer;
        m->room_max_players = c.model_max;
        const LobbySnapshot s = snap();
        EXPECT_EQ(s.seat_count, c.seats) << c.room_answer << "/" << c.model_max;
        EXPECT_EQ(m->room_max_players, c.stored_max) << c.room_answer << "/" << c.model_max;
    }
}

TEST_F(LobbySnapshotTest, MembersLandInTheirTablesAndOutOfRangeOnesAreDropped) {
    fake.seat_count = 4;
    fake.spectator_table = 1;
    fake.spectator_seats = 6;  // at most four are kept
    fake.first_spectator = 8;
    // Slot 9 less the first spectator slot 8 gives index 1 in the spectator table.
    LobbyMember watcher = member(9, "Wen");
    watcher.spectator = 1;
    // Slot 13 would be index 5, past the four spectator seats that are kept, so it must be dropped
    // and not written out of bounds.
    LobbyMember far_watcher = member(13, "Zed");
    far_watcher.spectator = 1;
    LobbyMember empty = member(1, "");
    // Sia in slot 6 lies past the room's four seats but within the eight player entries. Ola, in
    // slot 9 without the spectator flag, and the negative slot have no player entry at all.
    fake.members = {member(0, "Ana", 1, 1), empty, member(6, "Sia"), member(9, "Ola"), watcher, far_watcher,
                    member(-1, "Neg")};
    const LobbySnapshot s = snap();
    EXPECT_EQ(s.spectator_seats, 4);
    EXPECT_EQ(s.first_spectator_slot, 8);
    EXPECT_STREQ(s.players[0].name, "Ana");
    EXPECT_FALSE(s.player_present[1]);  // a record with no name is an open seat
    EXPECT_TRUE(s.player_present[6]);   // stored beyond the room's seats...
    EXPECT_EQ(s.seated, 1);             // ...but not counted
    EXPECT_STREQ(s.spectators[1].name, "Wen");
    EXPECT_TRUE(s.spectator_present[1]);
    EXPECT_FALSE(s.spectator_present[0]);
    for (int i = 0; i < kLobbyPlayerSeats; ++i) EXPECT_STRNE(s.players[i].name, "Ola") << "a player slot past 7";
    // Ana's record marks her as both the local user and the host, so the 0 shows that the value
    // comes from the service's own answer and not from the member list.
    EXPECT_TRUE(s.local_is_host == 0);  // the fake's is_host answers 0
}

// The watcher is in slot 0, which is also a valid player slot: with the spectator table ignored,
// the flag must still keep them out of the player seats.
TEST_F(LobbySnapshotTest, ASpectatorTableWithoutAFirstSlotIsIgnored) {
    fake.spectator_table = 1;
    fake.spectator_seats = 2;
    fake.first_spectator = 0;
    LobbyMember watcher = member(0, "Wen");
    watcher.spectator = 1;
    fake.members = {watcher};
    const LobbySnapshot s = snap();
    EXPECT_EQ(s.spectator_seats, 0);
    EXPECT_FALSE(s.spectator_present[0]);
    EXPECT_FALSE(s.player_present[0]);
}

TEST_F(LobbySnapshotTest, ReadinessSkipsTheHostAndTheLocalUserNeedsNoFiles) {
    fake.seat_count = 4;
    fake.host = 1;
    // Gives the key pk/hd its label, which the text about needed files shows in place of the key.
    mods.resources = {resource("pk", "hd", "tex", "Texture disc")};
    LobbyMember host = member(0, "Host", 1, 1);
    host.ready = 0;  // no copy of the game: still never listed
    LobbyMember slow = guest(1, "Bo");
    slow.ready = 0;
    LobbyMember lacking = guest(2, "Cy");
    // Cy is listed for the lacking mods and files, without the ready mark being cleared.
    lacking.mod_check = 1, lacking.mods_missing = 2, lacking.files_missing = 1;
    LobbyMember picking = guest(3, "Di");
    picking.mod_check = 1, picking.files_missing = 1, picking.ready = 0;
    std::snprintf(picking.file_keys, sizeof picking.file_keys, "%s", "pk/hd");
    LobbyMember beyond = guest(6, "Ev");
    // Slot 6 is outside the four seats, so Ev must not hold up the match even though the record
    // says not ready.
    beyond.ready = 0;
    fake.members = {host, slow, lacking, picking, beyond};
    const LobbySnapshot s = snap();
    EXPECT_TRUE(s.local_is_host);
    // Bo lacks the ready mark, Cy lacks mods and Di lacks a file; the host and Ev are left out,
    // which makes three.
    EXPECT_EQ(s.not_ready_count, 3);
    EXPECT_STREQ(s.not_ready_names, "Bo, Cy, Di");
    EXPECT_EQ(s.needs_files_count, 1);  // Cy still lacks mods; Di can be both
    EXPECT_STREQ(s.needs_files_text, "Di (Texture disc)");

    // The local user's own lack shows as this machine's files, never in the list of others.
    fake.members[3].is_self = 1;
    // Di was the one person counted, so marking that record as the local user brings the count to
    // zero.
    EXPECT_EQ(snap().needs_files_count, 0);
}

TEST_F(LobbySnapshotTest, LongNameListsAreCutToTheirFields) {
    fake.seat_count = 8;
    for (int i = 0; i < 8; ++i) {
        LobbyMember p = guest(i, std::string(40, static_cast<char>('a' + i)).c_str());
        p.ready = 0;
        fake.members.push_back(p);
    }
    const LobbySnapshot s = snap();
    EXPECT_EQ(s.not_ready_count, 8);
    // Eight names of 40 characters and seven separators would need 334 characters; the text is cut
    // at 159 with room for the terminator.
    EXPECT_EQ(std::string(s.not_ready_names).size(), 159u);
    // The 40 letters of the first name, the separator and two letters of the second make 44, so
    // the cut falls on the end of the list and not on each name.
    EXPECT_EQ(std::string(s.not_ready_names).substr(0, 44), std::string(40, 'a') + ", " + "bb");
}

TEST_F(LobbySnapshotTest, LocalMissingFilesFollowThePlanOnceEachLabel) {
    // The features form a comma-separated list. The empty entry in the first one must be skipped,
    // as must the last package, which has no features at all.
    fake.plan = {plan_entry("pk", "Pack", "hd,,music"), plan_entry("gone", "Gone", "x", 0),
                 plan_entry("pk2", "Other", "hd2"), plan_entry("none", "None", "")};
    mods.resources = {
        resource("pk", "hd", "tex", "Texture disc"),
        resource("pk", "music", "ost", "Soundtrack"),
        resource("pk", "music", "opt", "Extras", 0),               // optional: never missing
        resource("pk2", "hd2", "tex2", "Texture disc"),            // same label: listed once
        resource("pk", "hd", "done", "Picked", 1, "/a/b.bin"),     // picked and accepted
        resource("pk", "hd", "bad", "Refused", 1, "/a/c.bin", 1),  // picked but not accepted
        resource("gone", "x", "r", "Uninstalled"),                 // its package is not installed here
        resource("pk", "hd", "wait", "Unchecked", 1, "/a/d.bin"),  // picked, not flagged, not accepted
    };
    mods.resources.back().accepted = 0;
    // The comma expression fills both tables from left to right and yields service, whose address
    // is then passed. The direct call returns the entries themselves, where the snapshot keeps a
    // count and a text.
    const auto files =
        lobby_local_missing_files(m.get(), &(service = fake.table(), provider = mods.table(), service));
    // Results follow the plan's features and then the order of the resources: the three entries of
    // pk/hd come first and the soundtrack of pk/music last, although it is second in the resource
    // list.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].package_id + "/" + files[0].feature_id + "/" + files[0].resource.id, "pk/hd/tex");
    EXPECT_EQ(files[0].package_name, "Pack");
    EXPECT_EQ(files[1].resource.id, std::string("bad"));
    EXPECT_EQ(files[2].resource.id, std::string("wait")) << "only the provider's flag accepts a path";
    EXPECT_EQ(files[3].resource.id, std::string("ost"));
    const LobbySnapshot s = snap();
    EXPECT_EQ(s.local_missing_count, 4);
    EXPECT_STREQ(s.local_missing_text, "Texture disc, Refused, Unchecked, Soundtrack");
}

TEST_F(LobbySnapshotTest, MissingFilesNeedTheProviderAndThePlan) {
    fake.plan = {plan_entry("pk", "Pack", "hd")};
    mods.resources = {resource("pk", "hd", "tex", "Texture disc")};
    service = fake.table();
    provider = mods.table();
    // Shows that one file is missing while everything is in place, so the empty results below come
    // from the part taken away.
    EXPECT_EQ(lobby_local_missing_files(m.get(), &service).size(), 1u);
    provider.feature_resource_get = nullptr;
    EXPECT_TRUE(lobby_local_missing_files(m.get(), &service).empty());
    // Restored, so that the next check depends on the missing plan callback alone.
    provider = mods.table();
    service.get_mod_plan_entry = nullptr;
    EXPECT_TRUE(lobby_local_missing_files(m.get(), &service).empty());
    m->mod_provider = nullptr;
    // The assignment returns service itself, so its address can be taken. The plan is available
    // again and the provider is the one thing absent.
    EXPECT_TRUE(lobby_local_missing_files(m.get(), &(service = fake.table())).empty());
}

// Keys are separated by semicolons and split at their first slash: q/f/x is the package q with the
// feature f/x. Empty parts and keys without a slash add nothing, optional resources are left out,
// and a label shared by two keys appears once.
TEST_F(LobbySnapshotTest, FileLabelsSplitTheKeys) {
    mods.resources = {resource("pk", "hd", "a", "Disc A"), resource("pk", "hd", "b", "Disc B"),
                      resource("pk", "hd", "o", "Optional", 0), resource("q", "f/x", "c", "Slash"),
                      resource("q", "g", "d", "Disc A")};
    provider = mods.table();
    struct Case {
        const char* keys;
        const char* labels;
    };
    const Case cases[] = {
        {"pk/hd", "Disc A, Disc B"}, {"pk/hd;q/g", "Disc A, Disc B"},
        {";;q/g;", "Disc A"},        {"pkhd", ""},
        {"q/f/x", "Slash"},          {"", ""},
        {"nope/none", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(lobby_files_labels(m.get(), c.keys), c.labels) << c.keys;
    // A null key list counts as an empty one.
    EXPECT_EQ(lobby_files_labels(m.get(), nullptr), "");
}

TEST_F(LobbySnapshotTest, LinkedRoomsNeedMoreThanThreeSeats) {
    struct Case {
        int seats, kind, offered;
        bool linked;
    };
    // Either the room's kind or an offered link is enough, but the seat count decides first: three
    // seats with both set are still not linked.
    const Case cases[] = {{4, 1, 0, true}, {4, 0, 1, true}, {4, 0, 0, false}, {3, 1, 1, false}, {2, 1, 0, false}};
    for (const Case& c : cases) {
        fake.seat_count = c.seats, fake.kind = c.kind, fake.link_offered = c.offered;
        EXPECT_EQ(snap().linked != 0, c.linked) << c.seats << " " << c.kind << " " << c.offered;
    }
}

// A null service must not be called through; the room falls back to two open seats.
TEST_F(LobbySnapshotTest, AMissingServiceGivesAnEmptyTwoSeatRoom) {
    LobbySnapshot s;
    np_lobby_snapshot(m.get(), nullptr, &s);
    EXPECT_EQ(s.seat_count, 2);
    EXPECT_EQ(s.seated, 0);
    EXPECT_FALSE(s.local_not_ready);
    // The local user's readiness comes from the model, so it is still worked out without a
    // service. Reusing s also shows that a second call updates the earlier result.
    m->media_chosen = 0;
    np_lobby_snapshot(m.get(), nullptr, &s);
    EXPECT_TRUE(s.local_not_ready);
}

// The answer has three values: -1 when there is no model or the system has no memory card, 0 for
// no usable card and 1 for a card.
TEST(LobbyMemoryCard, OnlyThePlayStationProfileHasOne) {
    auto m = model_test::gba_model();
    EXPECT_EQ(np_local_memcard_has_card(m.get()), -1);
    m->profile = &kSystemProfilePsx;
    EXPECT_EQ(np_local_memcard_has_card(m.get()), 0);
    m->settings.memcard_enabled[0] = 1;
    EXPECT_EQ(np_local_memcard_has_card(m.get()), 1);  // no image checked: assumed there
    std::snprintf(m->settings.memcard_path[0], sizeof m->settings.memcard_path[0], "%s", "/cards/1.mcd");
    // Once the image has been inspected the assumption no longer holds: it counts as a card only
    // if it was found to be formatted, so the answer drops to 0 until the flag below is set.
    m->memcard_inspected[0] = 1;
    EXPECT_EQ(np_local_memcard_has_card(m.get()), 0);
    m->memcard_formatted[0] = 1;
    EXPECT_EQ(np_local_memcard_has_card(m.get()), 1);
    EXPECT_EQ(np_local_memcard_has_card(nullptr), -1);
}

}  // namespace

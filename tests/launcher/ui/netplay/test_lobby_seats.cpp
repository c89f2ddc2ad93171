// The lobby's seat rows in a headless ImGui against the fake service: what drops ask for and
// the messages refusals leave, the cells each seat shows, the host's kick button and the P2
// memory-card switch, and a drag carried out with the mouse.
#include "launcher/ui/netplay/lobby/lobby_seats.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "netplay_screen.h"

namespace {

using namespace kelvarune::launcher;
using netplay_test::member;

// Draws the seat tables without the rest of the room view. Tests either render frames and look at
// the recorded items, or call drop() to exercise the drop handling with no mouse involved.
class LobbySeats : public netplay_test::NetplayScreen {
protected:
    // The local user is a guest in slot 2 and slot 3 is left open, so a drop on P4 meets an empty
    // seat and a drop on P2 a taken one.
    LobbySeats() {
        fake.seat_count = 4;
        fake.members = {member(0, "Ana", 0, 1), member(1, "Bo"), member(2, "You", 1)};
        draw = [this] {
            // Has to come before the draw calls: context() refreshes snap and view_count, which
            // the lines below read.
            const LobbySeatContext c = context();
            draw_lobby_seat_table(c, "lobby_players", nullptr, 0, 0, snap.seat_count);
            if (view_count > 1)
                draw_lobby_seat_table(c, "lobby_spectators", "Spectators", 1, 0, snap.spectator_seats);
        };
    }
    // The frame's snapshot and tables, as the room view builds them.
    LobbySeatContext context() {
        // The order matters: the views are derived from the snapshot, and the context then takes
        // the views, their count and the host flag.
        np_lobby_snapshot(m.get(), &table, &snap);
        view_count = lobby_seat_views(snap, views);
        return {m.get(), &h.theme, &table, views, view_count, snap.local_is_host != 0, 18};
    }
    // from is a slot number, whereas view and row pick the target: view 0 is the player table and
    // view 1 the spectators. With spectators starting at slot 8, drop(0, 1, 1) aims at slot 9.
    void drop(int from, int view, int row) { lobby_drop_seat(context(), from, view, row); }
    std::string status() const { return m->netplay_status; }
    // Opens a two-seat spectator table and appends the watchers to the members already there.
    // Assign fake.members before calling this, as a later assignment would drop them.
    void spectators(std::vector<LobbyMember> watchers) {
        fake.spectator_table = 1, fake.spectator_seats = 2, fake.first_spectator = 8;
        for (LobbyMember w : watchers) {
            w.spectator = 1;
            fake.members.push_back(w);
        }
    }

    // Kept in the fixture because a context refers to views after context() has returned.
    LobbySnapshot snap{};
    LobbySeatView views[2]{};
    int view_count = 0;
};

TEST_F(LobbySeats, DropsAskTheServiceAndReportRefusals) {
    struct Case {
        const char* name;
        // Adjusts the fake or removes callbacks for one row. A plain function pointer is enough,
        // since the lambdas capture nothing.
        void (*given)(netplay_test::FakeNetplay&, RecompLauncherCNetplayCallbacks&);
        int from, view, row;
        const char* call;  // the service call made, "" for none
        const char* status;
    };
    const Case cases[] = {
        {"guest onto an empty seat", [](auto&, auto&) {}, 2, 0, 3, "move_self 3", ""},
        {"guest refused an empty seat", [](auto& f, auto&) { f.move_self_result = 1; }, 2, 0, 3, "move_self 3",
         "Could not move to P4 (seat refused by the host)."},
        {"no move_self", [](auto&, auto& t) { t.move_self = nullptr; }, 2, 0, 3, "",
         "Could not move to P4 (seat refused by the host)."},
        {"guest asks to swap", [](auto&, auto&) {}, 2, 0, 1, "request_swap 1", ""},
        {"swap not asked", [](auto& f, auto&) { f.swap_result = 1; }, 2, 0, 1, "request_swap 1",
         "Could not ask Bo to swap seats."},
        {"no swap between players", [](auto&, auto& t) { t.request_swap = nullptr; }, 2, 0, 1, "", ""},
        {"onto itself", [](auto&, auto&) {}, 2, 0, 2, "", ""},
        {"another player's seat as a guest", [](auto&, auto&) {}, 1, 0, 3, "", ""},
        {"a slot no table has", [](auto&, auto&) {}, 7, 0, 3, "", ""},
        {"an open seat dragged", [](auto&, auto&) {}, 3, 0, 0, "", ""},
    };
    // The callback table is renewed for every row but the fake's result fields are not: a refusal
    // set by one row stays for the rows after it. A new row expecting a successful move or swap
    // belongs before the refusing ones or has to reset the result.
    for (const Case& c : cases) {
        fake.calls.clear();
        m->netplay_status[0] = '\0';
        // Restores callbacks that the row before may have set to null; given must run after this
        // or its edits would be lost.
        table = fake.table();
        c.given(fake, table);
        lobby_drop_seat(context(), c.from, c.view, c.row);
        // Rows expecting an empty string also show that building the context leaves nothing in the
        // call list.
        const std::string call = fake.calls.empty() ? "" : fake.calls.back();
        EXPECT_EQ(call, c.call) << c.name;
        EXPECT_EQ(status(), c.status) << c.name;
    }
}

TEST_F(LobbySeats, TheHostMovesOthersAndMeetsTheSpectatorTable) {
    fake.host = 1;
    fake.members = {member(0, "You", 1, 1), member(1, "Bo")};
    spectators({member(8, "Wen")});
    // A non-zero result is a refusal, so the request is made and the message follows from its
    // answer.
    fake.move_result = 1;
    drop(1, 0, 3);
    EXPECT_EQ(fake.calls.back(), "move_member 1 3");
    EXPECT_EQ(status(), "Could not move Bo to P4.");

    fake.calls.clear();
    drop(0, 1, 1);  // the host into the spectator table, which this room cannot run
    // The room's limit is checked before anything is asked, so the service sees no call at all.
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(status(), "This room cannot run the match with the host in the spectator table.");

    fake.may_spectate = 1, fake.move_result = 0;
    // Cleared by hand, so that the empty status checked below can only come from this drop.
    m->netplay_status[0] = '\0';
    drop(0, 1, 1);
    // Row 1 of a spectator table that starts at slot 8 is slot 9.
    EXPECT_EQ(fake.calls.back(), "move_member 0 9");
    EXPECT_EQ(status(), "");
}

TEST_F(LobbySeats, SpectatorsMoveByAskingAndNeverDisplaceTheHostUnasked) {
    fake.members = {member(0, "Ana", 0, 1), member(1, "Bo")};
    spectators({member(8, "You", 1)});
    // A swap would put the host Ana into the spectator table, and the fake does not allow that
    // yet.
    drop(8, 0, 0);
    EXPECT_EQ(status(), "This room cannot run the match with the host in the spectator table.");
    fake.may_spectate = 1;
    drop(8, 0, 0);
    EXPECT_EQ(fake.calls.back(), "request_swap 0");
    // Without a swap call a spectator is told that the seat is taken, while the same lack between
    // two players leaves no message.
    table.request_swap = nullptr;
    drop(8, 0, 1);
    EXPECT_EQ(status(), "P2 is taken.");
}

TEST_F(LobbySeats, RowsShowEachSeatsState) {
    fake.members[1].latency_ms = 48;
    // Bo is given both a latency and a missing ready mark, so one frame shows the two texts. Slot
    // 3 has no member and supplies the open row.
    fake.members[1].ready = 0;
    frames(2);
    ASSERT_NE(h.item("Open slot"), nullptr);
    EXPECT_NE(h.item("Host"), nullptr);
    EXPECT_NE(h.item("Not ready"), nullptr);
    EXPECT_NE(h.item("48 ms"), nullptr);
    EXPECT_NE(h.item("Waiting"), nullptr);
    EXPECT_EQ(h.item("memory card P2"), nullptr);  // not the PlayStation profile
    EXPECT_EQ(h.item("Spectators"), nullptr);
    // A guest sees frames, not kick buttons.
    ASSERT_NE(h.item("kick P2"), nullptr);
    // ImGui gives the id 0 to items that cannot be interacted with, which is how a drawn frame is
    // told apart from a button.
    EXPECT_EQ(h.item("kick P2")->id, 0u);
}

TEST_F(LobbySeats, StatusesFollowTheModCheck) {
    // Two members with different lacks, as missing mods and missing files have separate texts. A
    // member with neither still reads Connected.
    LobbyMember needs_mods = member(1, "Bo"), needs_files = member(3, "Di");
    needs_mods.mod_check = 1, needs_mods.mods_missing = 1;
    needs_files.mod_check = 1, needs_files.files_missing = 2;
    fake.members = {member(0, "Ana", 0, 1), needs_mods, member(2, "You", 1), needs_files};
    frames(2);
    EXPECT_NE(h.item("Needs mods"), nullptr);
    EXPECT_NE(h.item("Needs files"), nullptr);
    EXPECT_NE(h.item("Connected"), nullptr);
}

TEST_F(LobbySeats, TheHostKicksOthersButNotItself) {
    fake.host = 1;
    fake.members = {member(0, "You", 1, 1), member(1, "Bo")};
    frames(2);
    ASSERT_NE(h.item("kick P2"), nullptr);
    EXPECT_NE(h.item("kick P2")->id, 0u);
    EXPECT_EQ(h.item("kick P1")->id, 0u);  // the host's own row has only a frame
    ASSERT_TRUE(click("kick P2"));
    // The label counts from one and the service from zero: the button on P2 must kick slot 1.
    EXPECT_EQ(fake.count("kick_member 1"), 1);
    EXPECT_EQ(fake.count("kick_member 0"), 0);
}

TEST_F(LobbySeats, TheMemoryCardSwitchIsOnlyOnP2OfThePlayStation) {
    m->profile = &kSystemProfilePsx;
    fake.members[1].card_capable = 1, fake.members[1].has_card = 1;
    spectators({member(9, "Wen")});  // S2 has slot 9 but is not P2
    frames(2);
    int switches = 0;
    // Adds one per matching label; looking up a single item would not reveal a second switch on
    // the spectator row.
    for (const auto& it : h.items) switches += it.label == "memory card P2";
    EXPECT_EQ(switches, 1);
    const auto* row = h.item("row P2");
    const auto* card = h.item("memory card P2");
    ASSERT_TRUE(row && card);
    // The switch has to lie within the height of P2's row, so it cannot have been drawn beside
    // another seat.
    EXPECT_GE(card->rect.Min.y, row->rect.Min.y);
    EXPECT_LE(card->rect.Max.y, row->rect.Max.y);

    // The guest's own seat on P2 offers the card when clicked; the local card check is off here.
    fake.members[1].is_self = 1, fake.members[2].is_self = 0;
    frames(2);
    ASSERT_TRUE(click("memory card P2"));
    EXPECT_EQ(fake.count("offer_memory_card 0 1"), 1);
}

TEST_F(LobbySeats, TheHostAllowsGuestCards) {
    m->profile = &kSystemProfilePsx;
    // For the host the same switch is a permission: guest cards are off, so a click asks to turn
    // them on and does not offer a card.
    fake.host = 1, fake.cards_allowed = 0;
    fake.members = {member(0, "You", 1, 1), member(1, "Bo")};
    fake.members[1].card_capable = 1, fake.members[1].has_card = 1;
    frames(2);
    ASSERT_TRUE(click("memory card P2"));
    EXPECT_EQ(fake.count("set_guest_cards_allowed 1"), 1);
}

TEST_F(LobbySeats, ADragWithTheMouseMovesTheSeat) {
    frames(2);
    const auto* handle = h.item("drag P3");
    const auto* target = h.item("row P4");
    ASSERT_TRUE(handle && target);
    // Both centres are copied before further frames run, so the path of the drag stays fixed while
    // the rows are drawn again.
    const ImVec2 from = handle->rect.GetCenter(), to = target->rect.GetCenter();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = from;
    // One frame with the pointer at rest lets ImGui find the handle under it before the button
    // goes down.
    frames(1);
    io.MouseDown[0] = true;
    frames(2);
    // ImGui starts a drag once a held mouse has moved far enough, so the pointer travels in steps
    // with a frame after each. Step 3 is halfway and step 6 lands exactly on the target.
    for (int step = 1; step <= 6; ++step) {
        io.MousePos = ImVec2(from.x + (to.x - from.x) * step / 6, from.y + (to.y - from.y) * step / 6);
        frames(1);
    }
    io.MouseDown[0] = false;
    // The drop is delivered when ImGui sees the button released; the count of one shows that the
    // extra frame does not repeat the move.
    frames(2);
    EXPECT_EQ(fake.count("move_self 3"), 1);
}

}  // namespace

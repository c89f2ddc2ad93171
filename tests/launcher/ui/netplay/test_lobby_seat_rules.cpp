// What a seat dropped onto another seat asks of the service, row by row of the room's rules:
// the host rearranging others, players moving themselves, and the spectator table's limits.
#include <gtest/gtest.h>

#include "launcher/ui/netplay/lobby/lobby_seat_rules.h"

namespace {

using namespace kelvarune::launcher;
using A = LobbyDropAction;

// One row of the table: the facts of a drop, the action expected from them, and a name printed
// when they disagree.
struct Case {
    const char* name;
    LobbyDropFacts facts;
    A action;
};

// A host dragging somebody else's seat: mover_is_self keeps its default of false. The builders
// below start from here or from plain default facts, so a row spells out only what differs.
LobbyDropFacts host() {
    LobbyDropFacts f;
    f.local_is_host = true;
    f.can_move_member = true;
    return f;
}
// The host dragging its own seat, still with the right to move members.
LobbyDropFacts self_host() {
    LobbyDropFacts f = host();
    f.mover_is_self = true;
    return f;
}
// A player without host rights dragging their own seat; can_move_member stays false.
LobbyDropFacts guest() {
    LobbyDropFacts f;
    f.mover_is_self = true;
    return f;
}
// Takes the facts by value and returns the edited copy, so rows cannot affect one another. Edit is
// a template parameter because every lambda has its own type.
template <class Edit>
LobbyDropFacts with(LobbyDropFacts f, Edit edit) {
    edit(f);
    return f;
}

// The decision depends on the facts alone, so no service or ImGui is needed. Facts a row leaves
// out keep their defaults: an empty player seat as the target, and a room that cannot say whether
// its host may spectate.
TEST(LobbySeatRules, DropActionsTable) {
    const Case cases[] = {
        // Someone else's seat: only the host moves it, and only with move_member.
        {"host moves another player", host(), A::move_member},
        {"host drops another player on its own seat", with(host(), [](auto& f) { f.same_seat = true; }),
         A::nothing},
        {"host without move_member", with(host(), [](auto& f) { f.can_move_member = false; }), A::nothing},
        {"guest drags another player", LobbyDropFacts{}, A::nothing},
        {"host moves a spectator into play", with(host(), [](auto& f) { f.mover_is_spectator = true; }),
         A::move_member},
        // One's own seat onto itself.
        {"own seat onto itself", with(guest(), [](auto& f) { f.same_seat = true; }), A::nothing},
        {"host's seat onto itself", with(self_host(), [](auto& f) { f.same_seat = true; }), A::nothing},
        // Between player seats, host or not.
        {"guest to an empty seat", guest(), A::move_self},
        {"guest onto a taken seat", with(guest(), [](auto& f) { f.target_occupied = true; }),
         A::ask_swap_if_offered},
        {"host to an empty player seat", self_host(), A::move_self},
        {"host onto a taken player seat", with(self_host(), [](auto& f) { f.target_occupied = true; }),
         A::ask_swap_if_offered},
        // The host and the spectator table.
        {"host into spectators, refused by the room",
         with(self_host(),
              [](auto& f) {
                  f.target_is_spectator = true;
                  // An outright refusal and the default, unanswered state of the next row lead to
                  // the same result, so the host needs an explicit grant to enter the spectator
                  // table.
                  f.host_may_spectate = LobbyAsk::refused;
              }),
         A::refuse_host_spectating},
        {"host into spectators, room cannot say", with(self_host(), [](auto& f) { f.target_is_spectator = true; }),
         A::refuse_host_spectating},
        {"host into spectators, allowed",
         with(self_host(),
              [](auto& f) {
                  f.target_is_spectator = true;
                  // Once granted, the host goes into the spectator table through move_member,
                  // whereas between player seats its own move is move_self.
                  f.host_may_spectate = LobbyAsk::granted;
              }),
         A::move_member},
        {"host into spectators, allowed but no move_member",
         with(self_host(),
              [](auto& f) {
                  f.target_is_spectator = true;
                  f.target_occupied = true;
                  f.host_may_spectate = LobbyAsk::granted;
                  // With no move_member to rely on, a host that may spectate falls back to asking
                  // the occupant for a swap.
                  f.can_move_member = false;
              }),
         A::ask_swap},
        {"spectating host back into an empty player seat, refused",
         with(self_host(),
              [](auto& f) {
                  f.mover_is_spectator = true;
                  // The permission concerns entering the spectator table. Going back to a player
                  // seat is an ordinary move, even where the room refuses a spectating host.
                  f.host_may_spectate = LobbyAsk::refused;
              }),
         A::move_self},
        {"spectating host back into a taken player seat",
         with(self_host(),
              [](auto& f) {
                  // The occupant who would end up among the spectators is not the host, so the
                  // unanswered permission does not matter here.
                  f.mover_is_spectator = true;
                  f.target_occupied = true;
              }),
         A::ask_swap},
        // Guests in the spectator table.
        {"spectator onto the host's seat, room cannot say",
         with(guest(),
              [](auto& f) {
                  f.mover_is_spectator = true;
                  f.target_occupied = true;
                  // A swap would send the host to the spectator's seat, so the host's permission
                  // is checked even though a guest does the dragging.
                  f.target_is_host = true;
              }),
         A::refuse_host_spectating},
        {"spectator onto the host's seat, allowed",
         with(guest(),
              [](auto& f) {
                  f.mover_is_spectator = true;
                  f.target_occupied = true;
                  f.target_is_host = true;
                  // The same drop with the permission granted becomes an ordinary swap request,
                  // which the host can still turn down.
                  f.host_may_spectate = LobbyAsk::granted;
              }),
         A::ask_swap},
        {"spectator to an empty player seat", with(guest(), [](auto& f) { f.mover_is_spectator = true; }),
         A::move_self},
        {"spectator onto a taken player seat",
         with(guest(),
              [](auto& f) {
                  // Across the two tables a taken seat gives ask_swap, while between player seats
                  // it gives ask_swap_if_offered. The difference shows when the service has no
                  // swap call: the first leaves a message, the second leaves none.
                  f.mover_is_spectator = true;
                  f.target_occupied = true;
              }),
         A::ask_swap},
        {"player to an empty spectator seat", with(guest(), [](auto& f) { f.target_is_spectator = true; }),
         A::move_self},
        {"player onto a taken spectator seat",
         with(guest(),
              [](auto& f) {
                  // The same holds in the other direction, from a player seat to a taken spectator
                  // seat.
                  f.target_is_spectator = true;
                  f.target_occupied = true;
              }),
         A::ask_swap},
        {"player onto the host's player seat",
         with(guest(),
              [](auto& f) {
                  f.target_occupied = true;
                  // Both seats are player seats, so the host would go on playing after the swap
                  // and no spectating permission is needed.
                  f.target_is_host = true;
              }),
         A::ask_swap_if_offered},
    };
    // The row's name is streamed into the failure, as the facts alone would not say which rule
    // broke.
    for (const Case& c : cases) EXPECT_EQ(lobby_drop_action(c.facts), c.action) << c.name;
}

}  // namespace

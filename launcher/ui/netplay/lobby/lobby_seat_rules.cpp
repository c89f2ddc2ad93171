#include "launcher/ui/netplay/lobby/lobby_seat_rules.h"

namespace kelvarune::launcher {
namespace {

// A move the requester cannot make by itself: into a free seat, or by asking the occupant.
LobbyDropAction self_move(const LobbyDropFacts& f, bool spectator_move) {
    if (!f.target_occupied) return LobbyDropAction::move_self;
    return spectator_move ? LobbyDropAction::ask_swap : LobbyDropAction::ask_swap_if_offered;
}

bool host_may_not_spectate(const LobbyDropFacts& f) { return f.host_may_spectate != LobbyAsk::granted; }

}  // namespace

LobbyDropAction lobby_drop_action(const LobbyDropFacts& f) {
    if (!f.mover_is_self) {
        const bool allowed = !f.same_seat && f.local_is_host && f.can_move_member;
        return allowed ? LobbyDropAction::move_member : LobbyDropAction::nothing;
    }
    if (f.same_seat) return LobbyDropAction::nothing;
    const bool spectator_move = f.mover_is_spectator || f.target_is_spectator;
    if (f.local_is_host && spectator_move) {
        if (!host_may_not_spectate(f) && f.can_move_member) return LobbyDropAction::move_member;
        if (f.target_is_spectator && host_may_not_spectate(f)) return LobbyDropAction::refuse_host_spectating;
    } else if (!f.local_is_host && f.mover_is_spectator && f.target_is_host && host_may_not_spectate(f)) {
        // Swapping with the host would put the host in the spectator table.
        return LobbyDropAction::refuse_host_spectating;
    }
    return self_move(f, spectator_move);
}

}  // namespace kelvarune::launcher

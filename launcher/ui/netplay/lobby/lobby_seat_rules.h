#pragma once
// What dropping a dragged seat onto another seat asks of the netplay service. The rules only
// look at who is moved, where to, and which requests the service offers, so the seat rows can
// act on the answer and the rules stay testable without a screen.

namespace kelvarune::launcher {

// A service request that answers 0 when granted; `absent` when the service lacks it.
enum class LobbyAsk { absent, refused, granted };

struct LobbyDropFacts {
    bool same_seat = false;           // dropped back where it came from
    bool mover_is_self = false;       // the dragged seat holds the local user
    bool mover_is_spectator = false;  // the dragged seat is in the spectator table
    bool target_is_spectator = false;
    bool target_occupied = false;
    bool target_is_host = false;  // the target seat holds the room's host
    bool local_is_host = false;
    bool can_move_member = false;
    LobbyAsk host_may_spectate = LobbyAsk::absent;  // granted: the service answered non-zero
};

enum class LobbyDropAction {
    nothing,
    move_member,          // the host rearranges: move_member(from, to)
    move_self,            // into an empty seat: move_self(to)
    ask_swap,             // request_swap(to); a missing request is reported as the seat taken
    ask_swap_if_offered,  // request_swap(to); a missing request does nothing
    refuse_host_spectating,
};

LobbyDropAction lobby_drop_action(const LobbyDropFacts& facts);

}  // namespace kelvarune::launcher

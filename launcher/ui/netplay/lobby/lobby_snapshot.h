#pragma once
// One consistent picture of the lobby room per frame: who sits in which player or spectator
// seat, who keeps the match from starting and why, and what this machine still lacks. The room
// view and the footer each build their own from the netplay service; nothing is kept between
// frames.
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/launcher_netplay.h"
#include "mods/mod_provider.h"

struct LauncherModel;

namespace kelvarune::launcher {

constexpr int kLobbyPlayerSeats = 8;
constexpr int kLobbySpectatorSeats = 4;

struct LobbySnapshot {
    LobbyMember players[kLobbyPlayerSeats];
    uint8_t player_present[kLobbyPlayerSeats];
    LobbyMember spectators[kLobbySpectatorSeats];
    uint8_t spectator_present[kLobbySpectatorSeats];
    int32_t seat_count;       // 2..8
    int32_t spectator_seats;  // 0..4
    int32_t first_spectator_slot;
    int32_t seated;
    int32_t not_ready_count;
    char not_ready_names[160];
    int32_t needs_files_count;
    char needs_files_text[256];
    int32_t local_missing_count;
    char local_missing_text[160];
    uint8_t local_not_ready;
    uint8_t local_is_host;
    uint8_t linked;  // two consoles of two players each
};

// One table of seats for the seat rows: a seat's slot is `first_slot` plus its row.
struct LobbySeatView {
    const LobbyMember* seats;
    const uint8_t* present;
    int count;
    int first_slot;
    bool spectator;
    const char* prefix;  // "P" or "S"
};

// A required mod file this machine has not picked yet.
struct LobbyMissingFile {
    std::string package_id;
    std::string feature_id;
    std::string package_name;  // as the host's plan names it
    RecompLauncherCModResource resource;
};

void np_lobby_snapshot(LauncherModel* model, const RecompLauncherCNetplayCallbacks* service, LobbySnapshot* out);

// The player table, then the spectator table when the room has one.
int lobby_seat_views(const LobbySnapshot& snapshot, LobbySeatView out[2]);

// The required files of the host's plan that are missing here, each label once, in plan order.
std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel* model,
                                                        const RecompLauncherCNetplayCallbacks* service);
// The labels of the required files of ';'-joined "package/feature" keys, each once, by ", ".
std::string lobby_files_labels(const LauncherModel* model, const char* keys);

// -1 off the PlayStation profile; 0 when memory-card slot 1 is off or its checked image is not
// usable; else 1.
int np_local_memcard_has_card(const LauncherModel* model);

// Asks for the player's copy of the game, which becomes the media.
void lobby_pick_game_rom(LauncherModel* model);

}  // namespace kelvarune::launcher

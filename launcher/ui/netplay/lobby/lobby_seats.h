#pragma once
// The lobby's seat tables: one row per seat with a drag handle to rearrange seats, the member's
// name, status, latency and the host's kick button, and on the PlayStation profile the P2
// memory-card switch. Every action is a request to the netplay service; the next snapshot
// shows how it went, and refusals land in the model's netplay status line.
#include "host/menu/launcher_theme.h"
#include "launcher/launcher_netplay.h"
#include "launcher/ui/netplay/lobby/lobby_snapshot.h"

struct LauncherModel;

namespace kelvarune::launcher {

// What every row of one frame's tables shares.
struct LobbySeatContext {
    LauncherModel* model;
    const LauncherTheme* theme;
    const RecompLauncherCNetplayCallbacks* service;
    const LobbySeatView* views;
    int view_count;
    bool local_is_host;
    float line_height;
};

// A table `id` of the rows first_row..end_row - 1 of view `view`, under an optional muted title.
void draw_lobby_seat_table(const LobbySeatContext& context, const char* id, const char* title, int view,
                           int first_row, int end_row);
void draw_lobby_seat_row(const LobbySeatContext& context, int view, int row);

// The seat with slot `from_slot` dropped on row `row` of view `view`.
void lobby_drop_seat(const LobbySeatContext& context, int from_slot, int view, int row);

}  // namespace kelvarune::launcher

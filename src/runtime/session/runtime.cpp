/*
 * Brackets a game session with the set-up and removal of process-wide hooks. The machine is reset
 * and old overrides are cleared before start-up, so whatever the new session installs is kept.
 * Once it returns, the dispatch hooks are taken out again, whether it ran or ended during
 * start-up.
 */
#include "runtime/session/runtime.h"

#include "gba/bus/gba_bus.h"
#include "gba/ppu/extended_view.h"
#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/dispatch/runtime_dispatch.h"
#include "runtime/core/runtime_yield.h"
#include "mods/mod_function_hooks.h"
#include "runtime/core/dispatch/mod_function_entry.h"
#include "runtime/session/session_machine.h"
#include "runtime/session/start/session_start.h"

namespace kelvarune {

namespace {

// A previous session or the game module may have left its overrides installed.
void clear_session_overrides() {
    g_rom_read16_override = nullptr;
    g_rom_read32_override = nullptr;
    g_runtime_fn_entry_hook = nullptr;
    g_runtime_bus_read_override = nullptr;
    gba::clear_extended_view_providers();
}

// The dispatch hooks point into the session that is ending.
void clear_dispatch_hooks() {
    g_runtime_ram_dispatch_hook = nullptr;
    g_runtime_force_interp_hook = nullptr;
    runtime_set_mod_entry_check(nullptr, nullptr);
}

int run_session(int argc, char** argv, const RunOptions& options) {
    SessionStart start;
    // A value here is an exit code that ends the session before the machine runs.
    if (const std::optional<int> ended = start_session(argc, argv, options, start)) return *ended;
    // `start` lives in this frame, so it outlasts the machine run and is destroyed before run_game
    // clears the dispatch hooks.
    return run_machine(start, options);
}

}  // namespace

int run_game(int argc, char** argv, const RunOptions& options) {
    runtime_machine_reset();
    clear_session_overrides();
    runtime_set_mod_entry_check(&mods::function_entry, mods::function_hooks_active_count());
    const int code = run_session(argc, argv, options);
    clear_dispatch_hooks();
    return code;
}

}  // namespace kelvarune

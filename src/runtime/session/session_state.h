#pragma once
#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"
#include "runtime/config/run_options.h"
#include "runtime/session/input/session_cheats.h"
#include "runtime/session/input/staged_keys.h"
#include "runtime/session/session_slice.h"
#include "runtime/session/start/session_start.h"
#include "runtime/diagnostics/wram_trace.h"

struct RecompRuntimeUi;

namespace kelvarune {

// What a session owns from the machine start-up until it returns.
struct SessionMachine {
    SessionMachine(SessionStart& session_start, const RunOptions& run_options)
        : start(session_start), options(run_options), args(session_start.args) {
        ppu.watch_video_writes(&bus.video_writes);
    }
    SessionMachine(const SessionMachine&) = delete;
    SessionMachine& operator=(const SessionMachine&) = delete;

    SessionStart& start;
    const RunOptions& options;
    Args& args;
    gba::GbaBus bus;
    gba::GbaPpu ppu;
    GuestSlicer slicer{bus, ppu};
    WramTrace trace;
    std::vector<Cheat> cheats;
    StagedKeys staged_keys;
    const RecompRuntimeUi* menu = nullptr;  // the in-game menu, when the window hosts one
};

}  // namespace kelvarune

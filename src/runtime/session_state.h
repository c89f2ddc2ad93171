/*
 * Gathers one session's emulated hardware, slicer, trace and cheats in a non-copyable object that
 * borrows the start data and options by reference, so both must outlive it.
 */
#pragma once
#include "gba/gba_bus.h"
#include "gba/gba_ppu.h"
#include "runtime/run_options.h"
#include "runtime/session_cheats.h"
#include "runtime/session_slice.h"
#include "runtime/session_start.h"
#include "runtime/wram_trace.h"

namespace kelvarune {

// What a session owns from the machine start-up until it returns.
struct SessionMachine {
    SessionMachine(SessionStart& session_start, const RunOptions& run_options)
        : start(session_start), options(run_options), args(session_start.args) {}
    SessionMachine(const SessionMachine&) = delete;
    SessionMachine& operator=(const SessionMachine&) = delete;

    SessionStart& start;
    const RunOptions& options;
    Args& args;
    gba::GbaBus bus;
    gba::GbaPpu ppu;
    // Stays below bus and ppu: members are initialised in declaration order, and this one is built
    // from both.
    GuestSlicer slicer{bus, ppu};
    WramTrace trace;
    std::vector<Cheat> cheats;
};

}  // namespace kelvarune

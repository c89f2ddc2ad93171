#include "runtime/session/stop_signals.h"

#include <signal.h>

#include <atomic>

namespace kelvarune {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

// Lock-free, so that a store is safe inside a handler and a load on any thread sees it.
std::atomic<int> g_stop_signal{0};
static_assert(ATOMIC_INT_LOCK_FREE == 2, "the stop flag must be lock-free");

struct sigaction g_previous[kSignalCount];

extern "C" void note_stop_signal(int number) { g_stop_signal.store(number); }

}  // namespace

StopSignals::StopSignals() {
    g_stop_signal.store(0);
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    // Blocking calls elsewhere go on; each waiter that must notice the flag polls it.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kStopSignals[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals() {
    for (int i = 0; i < kSignalCount; ++i) sigaction(kStopSignals[i], &g_previous[i], nullptr);
}

bool stop_signal_received() { return g_stop_signal.load() != 0; }

}  // namespace kelvarune

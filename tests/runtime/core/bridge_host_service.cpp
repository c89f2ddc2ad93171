// The host-service hook's cadence: looked at every 16,384 ticks, called once 8 ms have passed.
// Alone in its executable because the cadence counts for the whole process.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/core/runtime_yield.h"
#include "support/machine/bridge_machine.h"

namespace {

void ticks(int n) {
    for (int i = 0; i < n; ++i) runtime_tick(1);
}

TEST(BridgeHostService, IsCalledEvery16384TicksOnceEightMillisecondsHavePassed) {
    kvtest::BridgeMachine m;
    int calls = 0;
    ticks(20000);  // no hook: the cadence does not count
    runtime_set_host_service_hook([&] { ++calls; });
    ticks(16384);  // the first look only starts the clock
    EXPECT_EQ(calls, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(9));
    ticks(16383);
    EXPECT_EQ(calls, 0);
    ticks(1);
    EXPECT_EQ(calls, 1);
    // A slow machine may take the eight milliseconds over these ticks alone, and call once more.
    const auto start = std::chrono::steady_clock::now();
    ticks(16384);
    const int before_sleep = calls;
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(7)) {
        EXPECT_EQ(before_sleep, 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(9));
    ticks(16384);
    EXPECT_EQ(calls, before_sleep + 1);
    EXPECT_EQ(g_runtime_cycles, 20000u + 4 * 16384u);
}

}  // namespace

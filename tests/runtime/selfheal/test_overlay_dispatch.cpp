// The dispatcher meeting self-heal: an address that the tables miss is asked for and, once
// adopted, run natively, BIOS vectors included; under forced interpretation no dispatch asks for
// an overlay or runs one, so such a run leaves nothing in the cache for a later run to load.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "loader_fixture.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch_tables.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/dispatch/runtime_dispatch.h"

namespace {

using namespace kvtest;

constexpr uint32_t kSwiVector = 0x08;
constexpr uint32_t kIrqVector = 0x18;
constexpr uint32_t kCartCode = kCartBase + 0x100;
constexpr uint32_t kSupervisorArm = 0xD3;

std::vector<uint32_t> g_bridged;

int record_bridge(uint32_t pc, int, uint32_t, uint64_t) {
    g_bridged.push_back(pc);
    return 1;
}

class SelfHealDispatch : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        runtime_register_dispatch_tables(nullptr, 0, nullptr, 0);
        g_bridged.clear();
        g_runtime_interpret_fallback = record_bridge;
        std::memset(&g_cpu, 0, sizeof g_cpu);
        g_cpu.cpsr = kSupervisorArm;
    }
    void TearDown() override {
        g_force_interp = false;
        g_runtime_interpret_fallback = nullptr;
        LoaderTest::TearDown();
    }
};

struct DispatchCase {
    const char* name;
    uint32_t pc;
    bool forced;
};

constexpr DispatchCase kCases[] = {
    {"swi_vector", kSwiVector, false},          {"irq_vector", kIrqVector, false},
    {"cartridge", kCartCode, false},            {"swi_vector_forced", kSwiVector, true},
    {"irq_vector_forced", kIrqVector, true},    {"cartridge_forced", kCartCode, true},
};

TEST_F(SelfHealDispatch, AMissIsBridgedAndAskedForUnlessInterpretationIsForced) {
    for (const DispatchCase& c : kCases) {
        FakeCompiler::get().reset();
        start(true);
        g_bridged.clear();
        g_force_interp = c.forced;
        runtime_dispatch(c.pc);
        EXPECT_EQ(g_bridged, std::vector<uint32_t>{c.pc}) << c.name << ": the first dispatch is interpreted";
        ASSERT_TRUE(drain_until([] { return counters().inflight == 0; })) << c.name;
        EXPECT_EQ(FakeCompiler::get().builds().size(), c.forced ? 0u : 1u) << c.name;
        EXPECT_EQ(counters().healed, c.forced ? 0u : 1u) << c.name;
        kelvarune::overlay_loader_shutdown();
        g_force_interp = false;
    }
}

// An overlay adopted (or loaded warm) before forced interpretation began is not entered by it.
TEST_F(SelfHealDispatch, AnAdoptedOverlayRunsNativelyButNotUnderForcedInterpretation) {
    start(true);
    for (uint32_t pc : {kSwiVector, kCartCode}) runtime_dispatch(pc);
    ASSERT_TRUE(drain_until([] { return counters().inflight == 0; }));
    g_bridged.clear();
    for (uint32_t pc : {kSwiVector, kCartCode}) runtime_dispatch(pc);
    EXPECT_TRUE(g_bridged.empty()) << "both run natively now";
    EXPECT_EQ(counters().native_calls, 2u);
    g_force_interp = true;
    for (uint32_t pc : {kSwiVector, kCartCode}) runtime_dispatch(pc);
    EXPECT_EQ(g_bridged, (std::vector<uint32_t>{kSwiVector, kCartCode}));
    EXPECT_EQ(counters().native_calls, 2u) << "no overlay ran under forced interpretation";
}

}  // namespace

// Self-heal end to end: the codegen_functions guest program with empty translation tables, its
// routines called from the slice runner as translated code would call them. Every miss is built
// by tcc, in the background or at once, adopted and then run natively; a second start loads the
// same overlays from the cache. Registers, memory and cycles of every call equal those of the
// same calls run by the interpreter bridge alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "loader_fixture.h"
#include "overlay_fixture.h"
#include "runtime/core/call_return_stack.h"
#include "runtime/core/dispatch_tables.h"
#include "runtime/core/miss_bridge.h"
#include "runtime/diagnostics/miss_report.h"
#include "runtime/session/session_slice.h"
#include "support/guest_symbols.h"
#include "support/paths.h"

namespace {

using namespace kvtest;

constexpr uint32_t kSystemMode = 0x1F;
constexpr uint32_t kThumbBit = 0x20;
constexpr uint32_t kWaitcnt = 0x04000204;
constexpr uint16_t kGameWaitcnt = 0x4317;
constexpr int kSliceLimit = 1000;
constexpr int kMaxRounds = 8;
constexpr const char* kSha1 = "00112233445566778899aabbccddeeff00112233";

struct Call {
    const char* routine;
    bool thumb;
    uint32_t argument;
};

// Calls, loops, a jump table, interworking both ways and memory traffic.
constexpr Call kCalls[] = {
    {"cg_thumb_main", true, 6},  {"cg_arm_interwork", false, 5},      {"cg_arm_switch", false, 1},
    {"cg_arm_switch", false, 7}, {"cg_thumb_memory", true, 0x1234567}, {"cg_arm_sum", false, 9},
};

struct Outcome {
    ArmCpuState cpu;
    uint64_t cycles;
    uint64_t memory;  // hash of IWRAM and EWRAM
    bool operator==(const Outcome& o) const {
        return std::memcmp(&cpu, &o.cpu, sizeof cpu) == 0 && cycles == o.cycles && memory == o.memory;
    }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    os << std::hex;
    for (int i = 0; i < 16; ++i) os << " r" << std::dec << i << "=" << std::hex << o.cpu.r[i];
    return os << " cpsr=" << o.cpu.cpsr << std::dec << " cycles=" << o.cycles << " memory=" << std::hex << o.memory;
}

uint64_t fnv(uint64_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// One start of the guest: a fresh console whose routines are called round after round.
class GuestRun {
public:
    // The machine's construction resets the runtime and makes the console active.
    GuestRun() {
        kelvarune::self_heal_reset();
        runtime_register_dispatch_tables(nullptr, 0, nullptr, 0);
        runtime_register_native_ram_templates(nullptr, 0, nullptr, 0);
        machine_.load(read_bytes(guest("codegen_functions")));
        bus_write_u16(kWaitcnt, kGameWaitcnt);
    }

    bool ok() const { return symbols_.ok(); }

    // Every call once; their outcomes in order.
    std::vector<Outcome> round() {
        std::vector<Outcome> out;
        for (const Call& c : kCalls) out.push_back(call(c));
        return out;
    }

private:
    // As translated code calls a function: its return pending, then the slice runner, which
    // drains finished builds first, dispatches the entry.
    Outcome call(const Call& c) {
        std::memset(&g_cpu, 0, sizeof g_cpu);
        g_cpu.cpsr = kSystemMode | (c.thumb ? kThumbBit : 0u);
        g_cpu.r[0] = c.argument;
        g_cpu.r[13] = 0x03007F00;
        g_cpu.r[14] = kReturnSentinel | (c.thumb ? 1u : 0u);
        g_cpu.r[15] = symbols_[c.routine];
        runtime_call_push_return(kReturnSentinel);
        const uint64_t before = g_runtime_cycles;
        for (int i = 0; i < kSliceLimit && g_cpu.r[15] != kReturnSentinel; ++i) slicer_.run();
        EXPECT_EQ(g_cpu.r[15], kReturnSentinel) << c.routine << " did not return";
        EXPECT_EQ(runtime_call_stack_depth(), 0u) << c.routine;
        gba::GbaBus& bus = machine_.bus();
        const uint64_t memory = fnv(fnv(0xCBF29CE484222325ull, bus.iwram, sizeof bus.iwram), bus.ewram, sizeof bus.ewram);
        return {g_cpu, g_runtime_cycles - before, memory};
    }

    BridgeMachine machine_;
    GuestSymbols symbols_{"codegen_functions"};
    kelvarune::GuestSlicer slicer_{machine_.bus(), machine_.ppu()};
};

std::atomic<int> g_compiles{0};

// The real build, counted.
bool counted_build(const kelvarune::OverlayWorkItem& item, const std::string& folder,
                   const GbaOverlayCallbacks* callbacks, bool compile, kelvarune::HealBackend backend,
                   kelvarune::OverlayCompiled* out, std::string* error) {
    ++g_compiles;
    return kelvarune::overlay_compile_one(item, folder, callbacks, compile, backend, out, error);
}

std::string start_self_heal(const std::string& cache_root) {
    g_compiles = 0;
    kelvarune::overlay_set_builder(counted_build);
    ::testing::internal::CaptureStdout();
    kelvarune::overlay_loader_init(cache_root, kSha1, nullptr);
    return ::testing::internal::GetCapturedStdout();
}

uint64_t bridged_since(uint64_t before) { return kelvarune::g_interp_insns - before; }

void expect_same(const std::vector<Outcome>& got, const std::vector<Outcome>& expected, const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], expected[i]) << what << ", call " << i << " (" << kCalls[i].routine << ")\n  self-heal:  "
                                       << got[i] << "\n  interpreter:" << expected[i];
    }
}

class SelfHealRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_program("tcc")) GTEST_SKIP() << "tcc is not installed";
        setenv("KELVARUNE_HEAL_BACKEND", "tcc", 1);
        unsetenv("KELVARUNE_SYNC_OVERLAY_HEAL");
        ASSERT_TRUE(GuestRun().ok()) << "guest program codegen_functions is not built";
    }
    void TearDown() override {
        kelvarune::overlay_loader_shutdown();
        kelvarune::overlay_set_builder(nullptr);
        unsetenv("KELVARUNE_HEAL_BACKEND");
        unsetenv("KELVARUNE_SYNC_OVERLAY_HEAL");
    }

    // The same rounds on the interpreter bridge alone (self-heal is off).
    static std::vector<std::vector<Outcome>> interpreted(int rounds) {
        EXPECT_FALSE(kelvarune::overlay_enabled());
        GuestRun run;
        std::vector<std::vector<Outcome>> out;
        for (int r = 0; r < rounds; ++r) out.push_back(run.round());
        return out;
    }

    ScratchDir cache_;
};

TEST_F(SelfHealRun, MissesAreBuiltInTheBackgroundAdoptedAndThenRunNativelyAndWarmNextTime) {
    // Cold: each round's misses are built while the guest goes on in the interpreter, and
    // adopted at the start of a later slice; rounds go on until one runs without the bridge.
    EXPECT_NE(start_self_heal(cache_.path()).find("backend=tcc"), std::string::npos);
    std::vector<std::vector<Outcome>> healed;
    {
        GuestRun run;
        for (int r = 0; r < kMaxRounds; ++r) {
            const uint64_t before = kelvarune::g_interp_insns;
            healed.push_back(run.round());
            if (bridged_since(before) == 0) break;
            ASSERT_TRUE(drain_until([] { return counters().inflight == 0; }));
        }
    }
    const int rounds = static_cast<int>(healed.size());
    ASSERT_GT(rounds, 1) << "the first round runs on the bridge";
    ASSERT_LT(rounds, kMaxRounds) << "some miss was never made native";
    const Counters cold = counters();
    EXPECT_EQ(cold.failed, 0u);
    EXPECT_GE(cold.healed, 5u);
    EXPECT_GT(cold.native_calls, 0u);
    EXPECT_EQ(static_cast<uint64_t>(g_compiles.load()), cold.healed) << "one build per key";
    GuestSymbols symbols("codegen_functions");
    for (const Call& c : kCalls) {
        uint64_t calls = 0;
        EXPECT_TRUE(kelvarune::overlay_query(symbols[c.routine], c.thumb, &calls)) << c.routine;
        EXPECT_GT(calls, 0u) << c.routine;
    }
    kelvarune::overlay_loader_shutdown();

    const std::vector<std::vector<Outcome>> expected = interpreted(rounds);
    for (int r = 0; r < rounds; ++r) expect_same(healed[r], expected[r], "cold round " + std::to_string(r));

    // Warm: the overlays of the first start load at init; nothing is built or bridged.
    {
        GuestRun run;
        const std::string line = start_self_heal(cache_.path());
        EXPECT_NE(line.find("warm_loaded=" + std::to_string(cold.healed) + "\n"), std::string::npos) << line;
        EXPECT_EQ(counters().healed, cold.healed);
        const uint64_t before = kelvarune::g_interp_insns;
        for (int r = 0; r < rounds; ++r) expect_same(run.round(), expected[r], "warm round " + std::to_string(r));
        EXPECT_EQ(bridged_since(before), 0u);
        EXPECT_EQ(g_compiles.load(), 0);
        EXPECT_EQ(counters().inflight, 0u);
    }
}

TEST_F(SelfHealRun, WithTheSyncSwitchEveryMissIsBuiltAtOnceAndRunsNatively) {
    setenv("KELVARUNE_SYNC_OVERLAY_HEAL", "1", 1);
    start_self_heal(cache_.path());
    std::vector<Outcome> healed;
    uint64_t bridged = 0;
    {
        GuestRun run;
        const uint64_t before = kelvarune::g_interp_insns;
        healed = run.round();
        bridged = bridged_since(before);
    }
    EXPECT_EQ(bridged, 0u) << "a synchronous build runs before the bridge would";
    const Counters c = counters();
    EXPECT_EQ(c.inflight, 0u);
    EXPECT_EQ(c.failed, 0u);
    EXPECT_EQ(static_cast<uint64_t>(g_compiles.load()), c.healed);
    kelvarune::overlay_loader_shutdown();
    expect_same(healed, interpreted(1)[0], "synchronous round");
}

}  // namespace

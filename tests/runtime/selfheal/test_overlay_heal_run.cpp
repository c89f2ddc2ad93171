// Self-heal end to end: guest programs with empty translation tables, their routines called
// from the slice runner as translated code would call them. Every miss is built by tcc, in the
// background or at once, adopted and then run natively; a second start loads the same overlays
// from the cache. Registers, memory, cycles and frames of every call equal those of the same
// calls run by the interpreter bridge alone. One program waits in a BIOS of our own while
// interrupts come in, so the BIOS's vectors and its wait loop become overlays too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "loader_fixture.h"
#include "overlay_fixture.h"
#include "gba/bios/gba_bios.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch_tables.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/selfheal/miss_report.h"
#include "runtime/session/session_slice.h"
#include "support/session/guest_symbols.h"
#include "support/session/headless_session.h"
#include "support/files/paths.h"

using kelvarune::g_machine;

namespace {

using namespace kvtest;

constexpr uint32_t kSystemMode = 0x1F;
constexpr uint32_t kThumbBit = 0x20;
constexpr uint32_t kIrqStackTop = 0x03007FA0;
constexpr uint32_t kSvcStackTop = 0x03007FE0;
constexpr uint32_t kSwiVector = 0x08;
constexpr uint32_t kIrqVector = 0x18;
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
const std::vector<Call> kCalls = {
    {"cg_thumb_main", true, 6},  {"cg_arm_interwork", false, 5},      {"cg_arm_switch", false, 1},
    {"cg_arm_switch", false, 7}, {"cg_thumb_memory", true, 0x1234567}, {"cg_arm_sum", false, 9},
};

// VBlankIntrWait and IntrWait from ARM and Thumb code, with VBlank and timer interrupts taken
// meanwhile through the BIOS's interrupt vector. Every wait ends on a VBlank: bridged I/O
// accesses skip the device catch-up that native ones make, so a wait that a timer ends would
// wake a few cycles apart on the two paths.
const std::vector<Call> kWaitCalls = {
    {"hw_arm_waits", false, 3},
    {"hw_thumb_waits", true, 2},
    {"hw_arm_waits", false, 1},
};

struct Program {
    const char* name;
    const std::vector<Call>* calls;
    bool with_bios;  // the demo BIOS, else none
};

const Program kFunctions{"codegen_functions", &kCalls, false};
const Program kBiosWaits{"heal_waits", &kWaitCalls, true};

struct Outcome {
    ArmCpuState cpu;
    uint64_t cycles;
    uint64_t memory;  // hash of IWRAM and EWRAM
    uint64_t frames;  // the PPU's frame counter after the call
    bool operator==(const Outcome& o) const {
        return std::memcmp(&cpu, &o.cpu, sizeof cpu) == 0 && cycles == o.cycles && memory == o.memory &&
               frames == o.frames;
    }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    os << std::hex;
    for (int i = 0; i < 16; ++i) os << " r" << std::dec << i << "=" << std::hex << o.cpu.r[i];
    return os << " cpsr=" << o.cpu.cpsr << std::dec << " cycles=" << o.cycles << " frames=" << o.frames
              << " memory=" << std::hex << o.memory;
}

uint64_t fnv(uint64_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

std::vector<uint8_t> program_bios(const Program& p) { return p.with_bios ? read_bytes(demo_bios()) : std::vector<uint8_t>{}; }

// One start of the guest: a fresh console whose routines are called round after round.
class GuestRun {
public:
    // The machine's construction resets the runtime and makes the console active.
    explicit GuestRun(const Program& program) : program_(program), symbols_{program.name} {
        kelvarune::self_heal_reset();
        runtime_register_dispatch_tables(nullptr, 0, nullptr, 0);
        runtime_register_native_ram_templates(nullptr, 0, nullptr, 0);
        machine_.load(read_bytes(guest(program.name)), program_bios(program));
        bus_write_u16(kWaitcnt, kGameWaitcnt);
    }

    bool ok() const { return symbols_.ok() && (!program_.with_bios || machine_.bios()); }

    // Every call once; their outcomes in order.
    std::vector<Outcome> round() {
        std::vector<Outcome> out;
        for (const Call& c : *program_.calls) out.push_back(call(c));
        return out;
    }

private:
    // As translated code calls a function: its return pending, then the slice runner, which
    // drains finished builds first, dispatches the entry.
    Outcome call(const Call& c) {
        std::memset(&g_cpu, 0, sizeof g_cpu);
        g_cpu.cpsr = kSystemMode | (c.thumb ? kThumbBit : 0u);
        g_cpu.r13_bank[kelvarune::bank_index(kelvarune::kModeIrq)] = kIrqStackTop;
        g_cpu.r13_bank[kelvarune::bank_index(kelvarune::kModeSupervisor)] = kSvcStackTop;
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
        return {g_cpu, g_runtime_cycles - before, memory, machine_.ppu().frame_counter()};
    }

    const Program& program_;
    BridgeMachine machine_;
    GuestSymbols symbols_;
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

// Self-heal started with the program's BIOS, as the session starts it after the boot.
std::string start_self_heal(const std::string& cache_root, const Program& program) {
    g_compiles = 0;
    kelvarune::overlay_set_builder(counted_build);
    gba::GbaBios bios;
    const std::vector<uint8_t> bytes = program_bios(program);
    if (!bytes.empty()) std::memcpy(bios.image, bytes.data(), std::min(bytes.size(), sizeof bios.image));
    bios.loaded = !bytes.empty();
    ::testing::internal::CaptureStdout();
    kelvarune::overlay_loader_init(cache_root, kSha1, &bios);
    return ::testing::internal::GetCapturedStdout();
}

uint64_t bridged_since(uint64_t before) { return kelvarune::g_machine.bridge.interp_insns - before; }

void expect_same(const Program& p, const std::vector<Outcome>& got, const std::vector<Outcome>& expected,
                 const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], expected[i]) << what << ", call " << i << " (" << (*p.calls)[i].routine
                                       << ")\n  self-heal:  " << got[i] << "\n  interpreter:" << expected[i];
    }
}

class SelfHealRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_program("tcc")) GTEST_SKIP() << "tcc is not installed";
        setenv("KELVARUNE_HEAL_BACKEND", "tcc", 1);
        unsetenv("KELVARUNE_SYNC_OVERLAY_HEAL");
        for (const Program* p : {&kFunctions, &kBiosWaits})
            ASSERT_TRUE(GuestRun(*p).ok()) << "guest program " << p->name << " or its BIOS is not built";
    }
    void TearDown() override {
        kelvarune::overlay_loader_shutdown();
        kelvarune::overlay_set_builder(nullptr);
        unsetenv("KELVARUNE_HEAL_BACKEND");
        unsetenv("KELVARUNE_SYNC_OVERLAY_HEAL");
    }

    // The same rounds on the interpreter bridge alone (self-heal is off).
    static std::vector<std::vector<Outcome>> interpreted(const Program& p, int rounds) {
        EXPECT_FALSE(kelvarune::overlay_enabled());
        GuestRun run(p);
        std::vector<std::vector<Outcome>> out;
        for (int r = 0; r < rounds; ++r) out.push_back(run.round());
        return out;
    }

    // Cold: each round's misses are built while the guest goes on in the interpreter, and
    // adopted at the start of a later slice; rounds go on until one runs without the bridge.
    // The rounds are compared with the interpreter's; self-heal is left stopped.
    Counters cold_start(const Program& p) {
        EXPECT_NE(start_self_heal(cache_.path(), p).find("backend=tcc"), std::string::npos);
        std::vector<std::vector<Outcome>> healed;
        {
            GuestRun run(p);
            for (int r = 0; r < kMaxRounds; ++r) {
                const uint64_t before = kelvarune::g_machine.bridge.interp_insns;
                healed.push_back(run.round());
                if (bridged_since(before) == 0) break;
                EXPECT_TRUE(drain_until([] { return counters().inflight == 0; }));
            }
        }
        rounds_ = static_cast<int>(healed.size());
        EXPECT_GT(rounds_, 1) << "the first round runs on the bridge";
        EXPECT_LT(rounds_, kMaxRounds) << "some miss was never made native";
        const Counters cold = counters();
        EXPECT_EQ(cold.failed, 0u);
        EXPECT_GT(cold.native_calls, 0u);
        EXPECT_EQ(static_cast<uint64_t>(g_compiles.load()), cold.healed) << "one build per key";
        GuestSymbols symbols(p.name);
        for (const Call& c : *p.calls) {
            uint64_t calls = 0;
            EXPECT_TRUE(kelvarune::overlay_query(symbols[c.routine], c.thumb, &calls)) << c.routine;
            EXPECT_GT(calls, 0u) << c.routine;
        }
        kelvarune::overlay_loader_shutdown();
        expected_ = interpreted(p, rounds_);
        for (int r = 0; r < rounds_; ++r) expect_same(p, healed[r], expected_[r], "cold round " + std::to_string(r));
        return cold;
    }

    // Warm: the overlays of the cold start load at init; nothing is built or bridged, and the
    // rounds equal the interpreter's. Self-heal is left running for the caller's queries.
    void warm_start(const Program& p, const Counters& cold) {
        GuestRun run(p);
        const std::string line = start_self_heal(cache_.path(), p);
        EXPECT_NE(line.find("warm_loaded=" + std::to_string(cold.healed) + "\n"), std::string::npos) << line;
        EXPECT_EQ(counters().healed, cold.healed);
        const uint64_t before = kelvarune::g_machine.bridge.interp_insns;
        for (int r = 0; r < rounds_; ++r) expect_same(p, run.round(), expected_[r], "warm round " + std::to_string(r));
        EXPECT_EQ(bridged_since(before), 0u);
        EXPECT_EQ(g_compiles.load(), 0);
        EXPECT_EQ(counters().inflight, 0u);
    }

    ScratchDir cache_;
    int rounds_ = 0;
    std::vector<std::vector<Outcome>> expected_;
};

TEST_F(SelfHealRun, MissesAreBuiltInTheBackgroundAdoptedAndThenRunNativelyAndWarmNextTime) {
    const Counters cold = cold_start(kFunctions);
    EXPECT_GE(cold.healed, 5u);
    warm_start(kFunctions, cold);
}

// The BIOS's SWI and IRQ vectors miss like any address; once their overlays are adopted, or
// loaded warm, SWIs and interrupts run the BIOS natively, its wait loops included.
TEST_F(SelfHealRun, BiosVectorsAndWaitLoopsHealAndRunAsTheInterpreterDoes) {
    const Counters cold = cold_start(kBiosWaits);
    for (const uint32_t vector : {kSwiVector, kIrqVector})
        EXPECT_TRUE(kelvarune::overlay_query(vector, false, nullptr)) << "vector 0x" << std::hex << vector;
    warm_start(kBiosWaits, cold);
    for (const uint32_t vector : {kSwiVector, kIrqVector}) {
        uint64_t calls = 0;
        EXPECT_TRUE(kelvarune::overlay_query(vector, false, &calls)) << "vector 0x" << std::hex << vector;
        EXPECT_GT(calls, 0u) << "vector 0x" << std::hex << vector;
    }
}

TEST_F(SelfHealRun, WithTheSyncSwitchEveryMissIsBuiltAtOnceAndRunsNatively) {
    setenv("KELVARUNE_SYNC_OVERLAY_HEAL", "1", 1);
    start_self_heal(cache_.path(), kFunctions);
    std::vector<Outcome> healed;
    uint64_t bridged = 0;
    {
        GuestRun run(kFunctions);
        const uint64_t before = kelvarune::g_machine.bridge.interp_insns;
        healed = run.round();
        bridged = bridged_since(before);
    }
    EXPECT_EQ(bridged, 0u) << "a synchronous build runs before the bridge would";
    const Counters c = counters();
    EXPECT_EQ(c.inflight, 0u);
    EXPECT_EQ(c.failed, 0u);
    EXPECT_EQ(static_cast<uint64_t>(g_compiles.load()), c.healed);
    kelvarune::overlay_loader_shutdown();
    expect_same(kFunctions, healed, interpreted(kFunctions, 1)[0], "synchronous round");
}

}  // namespace

// Lookups of the dispatcher: the game and BIOS tables with their cache, native-RAM templates
// through a code view, the hooks, and what reaches the miss path.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/dispatch_miss.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/dispatch/runtime_dispatch.h"
#include "runtime/core/runtime_trace.h"
#include "runtime/core/runtime_yield.h"
#include "support/machine/bridge_machine.h"
#include "support/machine/dispatch_state.h"

using kelvarune::g_machine;

namespace {

struct Call {
    int fn;
    uint32_t resume_pc;
    uint32_t native_base;
};

std::vector<Call> g_calls;

template <int N> void fn() {
    g_calls.push_back({N, g_runtime_resume_pc, g_runtime_native_ram_base});
    g_runtime_resume_pc = 0;
}

struct Fallback {
    uint32_t pc;
    int thumb;
};

std::vector<Fallback> g_fallbacks;

int record_fallback(uint32_t pc, int thumb, uint32_t, uint64_t) {
    g_fallbacks.push_back({pc, thumb});
    return 1;
}

// A code view over a fake EWRAM and a fake cartridge window; everything else has no bytes.
std::array<uint8_t, 0x400> g_ewram;
std::array<uint8_t, 0x400> g_cart;
constexpr uint32_t kEwram = 0x02000000;
constexpr uint32_t kCart = 0x08000000;

const uint8_t* fake_view(uint32_t address, uint32_t length) {
    if (address >= kEwram && address - kEwram + length <= g_ewram.size()) return g_ewram.data() + (address - kEwram);
    if (address >= kCart && address - kCart + length <= g_cart.size()) return g_cart.data() + (address - kCart);
    return nullptr;
}

void set_thumb(bool on) { g_cpu.cpsr = on ? (g_cpu.cpsr | kelvarune::kCpsrT) : (g_cpu.cpsr & ~kelvarune::kCpsrT); }

uint32_t cache_slot(uint32_t pc, uint32_t thumb) { return ((pc >> 1) ^ (pc >> 12) ^ thumb) & 0xFFF; }

class DispatchTables : public ::testing::Test {
protected:
    void SetUp() override {
        kvtest::reset_dispatch_state();
        g_runtime_interpret_fallback = record_fallback;
        g_runtime_ram_code_view = nullptr;
        g_calls.clear();
        g_fallbacks.clear();
        g_ewram.fill(0);
        g_cart.fill(0);
        g_cpu.cpsr = kelvarune::kModeSystem;
    }

    void TearDown() override {
        g_runtime_ram_code_view = nullptr;
        kvtest::reset_dispatch_state();
    }

    void game(std::vector<DispatchEntry> rows) {
        game_ = std::move(rows);
        runtime_register_dispatch_tables(game_.data(), static_cast<uint32_t>(game_.size()), bios_.data(),
                                         static_cast<uint32_t>(bios_.size()));
    }

    void bios(std::vector<DispatchEntry> rows) {
        bios_ = std::move(rows);
        runtime_register_dispatch_tables(game_.data(), static_cast<uint32_t>(game_.size()), bios_.data(),
                                         static_cast<uint32_t>(bios_.size()));
    }

    // The function that ran, with the resume address it saw; -1 when nothing ran.
    Call dispatch(uint32_t target, bool thumb) {
        set_thumb(thumb);
        g_calls.clear();
        runtime_dispatch(target);
        return g_calls.empty() ? Call{-1, 0, 0} : g_calls.back();
    }

    std::vector<DispatchEntry> game_;
    std::vector<DispatchEntry> bios_;
};

TEST_F(DispatchTables, EntryRowsStartAtTheTopAndInteriorRowsResume) {
    game({{0x08000100, 1, 0, fn<1>}, {0x08000102, 1, 1, fn<1>}, {0x08000104, 1, 1, fn<1>}});
    const Call entry = dispatch(0x08000101, true);
    EXPECT_EQ(entry.fn, 1);
    EXPECT_EQ(entry.resume_pc, 0u);
    const Call interior = dispatch(0x08000104, true);
    EXPECT_EQ(interior.fn, 1);
    EXPECT_EQ(interior.resume_pc, 0x08000104u);
}

// 0x08000200 starts fn 2 and is also an interior row of fn 1; the entry sorts first and wins,
// from the table and again from the cache.
TEST_F(DispatchTables, AnAddressThatIsBothAnEntryAndAnInteriorRowIsTheEntry) {
    game({{0x080001FE, 1, 0, fn<1>}, {0x08000200, 1, 0, fn<2>}, {0x08000200, 1, 1, fn<1>}});
    for (int pass = 0; pass < 2; ++pass) {
        const Call c = dispatch(0x08000200, true);
        EXPECT_EQ(c.fn, 2);
        EXPECT_EQ(c.resume_pc, 0u);
    }
}

// The state comes from CPSR.T, never from bit 0 of the target.
TEST_F(DispatchTables, TheStateSelectsTheRow) {
    game({{0x08000300, 0, 0, fn<1>}, {0x08000300, 1, 0, fn<2>}});
    EXPECT_EQ(dispatch(0x08000301, false).fn, 1);
    EXPECT_EQ(dispatch(0x08000300, true).fn, 2);
    EXPECT_EQ(dispatch(0x08000300, false).fn, 1);
}

TEST_F(DispatchTables, AddressesSharingACacheSlotResolveToTheirOwnRows) {
    const uint32_t a = 0x08000100;
    uint32_t b = a + 2;
    while (cache_slot(b, 1) != cache_slot(a, 1)) b += 2;
    game({{a, 1, 0, fn<1>}, {b, 1, 0, fn<2>}});
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(dispatch(a, true).fn, 1);
        EXPECT_EQ(dispatch(b, true).fn, 2);
    }
}

// 0x100 and 0x08000100 share a slot; the slot remembers which table its row came from.
TEST_F(DispatchTables, ABiosAndAGameRowSharingASlotStayApart) {
    ASSERT_EQ(cache_slot(0x100, 0), cache_slot(0x08000100, 0));
    bios({{0x00000100, 0, 0, fn<1>}});
    game({{0x08000100, 0, 0, fn<2>}});
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(dispatch(0x00000100, false).fn, 1);
        EXPECT_EQ(dispatch(0x08000100, false).fn, 2);
    }
}

// The BIOS table answers up to 0x3FFF, the game table everywhere else, work RAM included.
TEST_F(DispatchTables, TheBiosTableEndsAt0x3FFF) {
    bios({{0x00003FFC, 0, 0, fn<1>}, {0x00004000, 0, 0, fn<2>}});
    game({{0x00003FFC, 0, 0, fn<3>}, {0x00004000, 0, 0, fn<4>}, {0x03000000, 0, 0, fn<5>}});
    EXPECT_EQ(dispatch(0x00003FFC, false).fn, 1);
    EXPECT_EQ(dispatch(0x00004000, false).fn, 4);
    EXPECT_EQ(dispatch(0x03000000, false).fn, 5);
}

// The bridge asks after every instruction whether the next address has a translation; the answer
// is what dispatch would do there, whichever tables exist, none included.
TEST_F(DispatchTables, TheStaticEntryQueryAgreesWithDispatchForEveryTableShape) {
    const std::vector<DispatchEntry> bios_rows = {{0x00000100, 0, 0, fn<1>}, {0x00003FFC, 0, 0, fn<2>}};
    const std::vector<DispatchEntry> game_rows = {{0x03000000, 0, 0, fn<3>}, {0x08000100, 0, 0, fn<4>}};
    const struct {
        const char* what;
        bool bios;
        bool game;
    } shapes[] = {{"no tables", false, false}, {"bios only", true, false}, {"game only", false, true}, {"both", true, true}};
    const uint32_t addresses[] = {0x00000100, 0x00000104, 0x00003FFC, 0x00004000, 0x03000000, 0x08000100, 0x08000104};
    for (const auto& shape : shapes) {
        bios_ = shape.bios ? bios_rows : std::vector<DispatchEntry>{};
        game(shape.game ? game_rows : std::vector<DispatchEntry>{});
        for (uint32_t pc : addresses) {
            const bool translated = dispatch(pc, false).fn != -1;
            EXPECT_EQ(runtime_has_static_entry(pc, 0), translated ? 1 : 0) << shape.what << std::hex << " 0x" << pc;
        }
    }
}

// No address strictly between pc and the answer has a row in either state, in the table pc's
// region uses; the BIOS's answer stops at its end.
TEST_F(DispatchTables, TheEntryFreeStretchEndsAtTheNextRowOfEitherState) {
    bios({{0x00000100, 0, 0, fn<1>}});
    game({{0x03000000, 1, 0, fn<2>}, {0x03000010, 0, 0, fn<3>}, {0x08000100, 1, 0, fn<4>}});
    const struct {
        uint32_t pc;
        uint32_t until;
    } cases[] = {{0x00000000, 0x00000100}, {0x00000100, 0x00004000}, {0x00003FFE, 0x00004000},
                 {0x02000000, 0x03000000}, {0x03000000, 0x03000010}, {0x03000001, 0x03000010},
                 {0x03000010, 0x08000100}, {0x08000100, UINT32_MAX}};
    for (const auto& c : cases) {
        EXPECT_EQ(runtime_static_entry_free_until(c.pc), c.until) << std::hex << "0x" << c.pc;
        for (uint32_t at = (c.pc & ~1u) + 2; at < c.until && at < (c.pc & ~1u) + 0x40; at += 2) {
            EXPECT_EQ(runtime_has_static_entry(at, 0) | runtime_has_static_entry(at, 1), 0) << std::hex << "0x" << at;
        }
    }
}

// A miss is recorded at the even address in the CPU's state, counted, and not cached: the
// miss path receives the target with its bit 0, which the trace shows.
TEST_F(DispatchTables, MissesAreRecordedAndHandedToTheInterpreter) {
    g_runtime_trace_enabled = 1;
    EXPECT_EQ(dispatch(0x08000501, false).fn, -1);
    EXPECT_EQ(dispatch(0x08000501, false).fn, -1);
    ASSERT_EQ(kelvarune::g_machine.misses.count(0x08000500), 1u);
    EXPECT_EQ(kelvarune::g_machine.misses[0x08000500].count, 2u);
    EXPECT_EQ(kelvarune::g_machine.misses[0x08000500].thumb, 0u);
    ASSERT_EQ(g_fallbacks.size(), 2u);
    EXPECT_EQ(g_fallbacks[0].pc, 0x08000500u);
    EXPECT_EQ(g_fallbacks[0].thumb, 0);
    RuntimeTraceEntry e{};
    ASSERT_EQ(runtime_trace_copy_recent(&e, 1), 1u);
    EXPECT_EQ(e.kind, kelvarune::kTraceDispatch);
    EXPECT_EQ(e.pc, 0x08000500u);
    EXPECT_EQ(e.address, 0x08000501u);
    game({{0x08000500, 0, 0, fn<1>}});
    EXPECT_EQ(dispatch(0x08000500, false).fn, 1);
}

TEST_F(DispatchTables, ExchangeSetsTheStateFromBitZeroAndTracesBothEvents) {
    game({{0x08000600, 0, 0, fn<1>}, {0x08000600, 1, 0, fn<2>}});
    g_runtime_trace_enabled = 1;
    set_thumb(false);
    runtime_dispatch_with_exchange(0x08000601);
    EXPECT_NE(g_cpu.cpsr & kelvarune::kCpsrT, 0u);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].fn, 2);
    std::array<RuntimeTraceEntry, 2> e{};
    ASSERT_EQ(runtime_trace_copy_recent(e.data(), 2), 2u);
    EXPECT_EQ(e[0].kind, kelvarune::kTraceExchange);
    EXPECT_EQ(e[0].pc, 0x08000600u);
    EXPECT_EQ(e[0].address, 0x08000601u);
    EXPECT_EQ(e[1].kind, kelvarune::kTraceDispatch);
    runtime_dispatch_with_exchange(0x08000600);
    EXPECT_EQ(g_cpu.cpsr & kelvarune::kCpsrT, 0u);
    EXPECT_EQ(g_calls.back().fn, 1);
}

TEST_F(DispatchTables, RegisteringTablesForgetsTheCache) {
    game({{0x08000700, 1, 0, fn<1>}});
    EXPECT_EQ(dispatch(0x08000700, true).fn, 1);
    std::vector<DispatchEntry> other = {{0x08000700, 1, 0, fn<2>}};
    runtime_register_dispatch_tables(other.data(), 1, nullptr, 0);
    EXPECT_EQ(dispatch(0x08000700, true).fn, 2);
}

TEST_F(DispatchTables, TheForceInterpretationHookSendsTheAddressToTheInterpreter) {
    game({{0x08000800, 1, 0, fn<1>}});
    g_runtime_force_interp_hook = [](uint32_t pc, int) { return pc == 0x08000800 ? 1 : 0; };
    EXPECT_EQ(dispatch(0x08000801, true).fn, -1);
    ASSERT_EQ(g_fallbacks.size(), 1u);
    EXPECT_EQ(g_fallbacks[0].pc, 0x08000800u);
    EXPECT_EQ(g_fallbacks[0].thumb, 1);
    EXPECT_TRUE(kelvarune::g_machine.misses.empty());
}

TEST_F(DispatchTables, TheRamHookSeesOnlyWorkRam) {
    static std::vector<uint32_t> asked;
    asked.clear();
    game({{0x02000000, 0, 0, fn<1>}, {0x03007FFC, 0, 0, fn<2>}, {0x08000000, 0, 0, fn<3>}});
    g_runtime_ram_dispatch_hook = [](uint32_t pc, int) {
        asked.push_back(pc);
        return pc == 0x02000000 ? 1 : 0;
    };
    EXPECT_EQ(dispatch(0x02000000, false).fn, -1);
    EXPECT_EQ(dispatch(0x03007FFC, false).fn, 2);
    EXPECT_EQ(dispatch(0x08000000, false).fn, 3);
    EXPECT_EQ(asked, (std::vector<uint32_t>{0x02000000, 0x03007FFC}));
}

// ---- native-RAM templates ---------------------------------------------------------------

// movs r0, #1; adds r0, #2; bx lr
constexpr uint8_t kThumbBytes[] = {0x01, 0x20, 0x02, 0x30, 0x70, 0x47};
// mov r0, #0x12 (immediate varies between copies); bx lr
constexpr uint8_t kArmBytes[] = {0x12, 0x00, 0xA0, 0xE3, 0x1E, 0xFF, 0x2F, 0xE1};
constexpr uint8_t kArmMask[] = {0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

const RuntimeNativeRamTemplate kTemplates[] = {
    {kThumbBytes, sizeof kThumbBytes, 1, fn<10>, nullptr, nullptr},
    {kArmBytes, sizeof kArmBytes, 0, fn<11>, nullptr, kArmMask},
};

constexpr uint64_t thumb_key(uint32_t op) { return (uint64_t{op} << 1) | 1; }
constexpr uint64_t arm_key(uint32_t op) { return uint64_t{op} << 1; }
constexpr uint64_t masked_key(uint32_t op) { return uint64_t{op >> 12} << 13; }

// Sorted by key, as the translator writes them.
const RuntimeNativeRamEntry kEntries[] = {
    {thumb_key(0x2001), 0, 0},
    {thumb_key(0x3002), 0, 2},
    {thumb_key(0x4770), 0, 4},
    {arm_key(0xE12FFF1E), 1, 4},
    {masked_key(0xE3A00012), 1, 0},
};

class NativeRamTemplates : public DispatchTables {
protected:
    void SetUp() override {
        DispatchTables::SetUp();
        runtime_register_native_ram_templates(kTemplates, 2, kEntries, 5);
        g_runtime_ram_code_view = fake_view;
    }

    void copy_to(std::array<uint8_t, 0x400>& mem, uint32_t offset, const uint8_t* bytes, size_t n) {
        std::memcpy(mem.data() + offset, bytes, n);
    }
};

TEST_F(NativeRamTemplates, ACopyAnywhereInRamResolvesToTheTemplateAtItsBase) {
    copy_to(g_ewram, 0x100, kThumbBytes, sizeof kThumbBytes);
    const Call first = dispatch(0x02000100, true);
    EXPECT_EQ(first.fn, 10);
    EXPECT_EQ(first.native_base, 0x02000100u);
    EXPECT_EQ(first.resume_pc, 0u);
    const Call third = dispatch(0x02000104, true);
    EXPECT_EQ(third.fn, 10);
    EXPECT_EQ(third.native_base, 0x02000100u);
    EXPECT_EQ(third.resume_pc, 0x03000004u);
    EXPECT_EQ(runtime_has_static_entry(0x02000103, 1), 1);
}

TEST_F(NativeRamTemplates, AModifiedByteFailsTheCheckEvenWithTheSlotCached) {
    copy_to(g_ewram, 0x100, kThumbBytes, sizeof kThumbBytes);
    ASSERT_EQ(dispatch(0x02000102, true).fn, 10);
    g_runtime_trace_enabled = 1;
    g_ewram[0x104] = 0x71;
    EXPECT_EQ(dispatch(0x02000102, true).fn, -1);
    EXPECT_EQ(kelvarune::g_machine.misses.count(0x02000102), 1u);
    RuntimeTraceEntry e[3]{};
    const uint32_t n = runtime_trace_copy_recent(e, 3);
    ASSERT_GE(n, 2u);
    EXPECT_EQ(e[1].kind, kelvarune::kTraceCodeMismatch);
    EXPECT_EQ(e[1].pc, 0x02000102u);
    EXPECT_EQ(e[1].address, 0x02000104u);
    EXPECT_EQ(e[1].value, 0x71u);
    EXPECT_EQ(e[1].aux, 0x70u);
}

// With templates registered, RAM the view can show is matched by bytes only: a game row there
// is never used, and the address has no static entry.
TEST_F(NativeRamTemplates, RamWithoutAMatchingCopyIgnoresTheGameTable) {
    game({{0x02000200, 1, 0, fn<1>}});
    EXPECT_EQ(dispatch(0x02000200, true).fn, -1);
    EXPECT_EQ(runtime_has_static_entry(0x02000200, 1), 0);
    EXPECT_EQ(kelvarune::g_machine.misses.count(0x02000200), 1u);
}

TEST_F(NativeRamTemplates, WithoutACodeViewRamUsesTheGameTable) {
    copy_to(g_ewram, 0x100, kThumbBytes, sizeof kThumbBytes);
    game({{0x02000100, 1, 0, fn<1>}});
    g_runtime_ram_code_view = nullptr;
    EXPECT_EQ(dispatch(0x02000100, true).fn, 1);
    EXPECT_EQ(runtime_has_static_entry(0x02000100, 1), 1);
}

TEST_F(NativeRamTemplates, ACopyInCartridgeSpaceHasNoFunction) {
    copy_to(g_cart, 0x100, kThumbBytes, sizeof kThumbBytes);
    EXPECT_EQ(dispatch(0x08000100, true).fn, -1);
}

TEST_F(NativeRamTemplates, MisalignedOrWrongStateTargetsNeverMatch) {
    copy_to(g_ewram, 0x100, kArmBytes, sizeof kArmBytes);
    copy_to(g_ewram, 0x200, kThumbBytes, sizeof kThumbBytes);
    EXPECT_EQ(dispatch(0x02000102, false).fn, -1);  // ARM, not word-aligned
    EXPECT_EQ(dispatch(0x02000100, true).fn, -1);   // ARM bytes in Thumb state
    EXPECT_EQ(dispatch(0x02000200, false).fn, -1);  // Thumb bytes in ARM state
}

// Only the immediate differs from the template; the template function reads it from memory.
TEST_F(NativeRamTemplates, AMaskedArmImmediateMatchesAnyValue) {
    constexpr uint8_t copy[] = {0x3F, 0x0E, 0xA0, 0xE3, 0x1E, 0xFF, 0x2F, 0xE1};  // mov r0, #0x3F0
    copy_to(g_ewram, 0x300, copy, sizeof copy);
    const Call c = dispatch(0x02000300, false);
    EXPECT_EQ(c.fn, 11);
    EXPECT_EQ(c.native_base, 0x02000300u);
    EXPECT_EQ(runtime_native_arm_immediate(0x02000300), 0x3F0u);
    EXPECT_EQ(runtime_native_ram_instruction_matches_masked(0x02000300, 0xE3A00012, 4, 0xFFFFF000), 1);
    EXPECT_EQ(runtime_native_ram_instruction_matches(0x02000300, 0xE3A00012, 4), 0);
    const Call bx = dispatch(0x02000304, false);
    EXPECT_EQ(bx.fn, 11);
    EXPECT_EQ(bx.resume_pc, 0x03000004u);
}

// A cached match follows the live bytes from hit to hit: a new immediate still matches, a
// changed instruction does not, the original matches again, and the other state never does.
TEST_F(NativeRamTemplates, ACachedMatchFollowsTheLiveBytes) {
    struct Step {
        const char* name;
        uint32_t offset;  // in the copy
        uint8_t value;
        bool thumb;
        int fn;
    };
    constexpr Step kSteps[] = {
        {"as copied", 0, 0x12, false, 11},         {"again, cached", 0, 0x12, false, 11},
        {"new immediate", 0, 0x3F, false, 11},     {"bx changed", 4, 0x1F, false, -1},
        {"bx restored", 4, 0x1E, false, 11},       {"in thumb state", 4, 0x1E, true, -1},
        {"back in arm state", 4, 0x1E, false, 11},
    };
    copy_to(g_ewram, 0x300, kArmBytes, sizeof kArmBytes);
    for (const Step& step : kSteps) {
        g_ewram[0x300 + step.offset] = step.value;
        EXPECT_EQ(dispatch(0x02000300, step.thumb).fn, step.fn) << step.name;
    }
}

// A hit is checked against every byte the copy matched with, wherever the byte lies in the
// copy: code rewritten between two dispatches runs as what it now is, never as the cached match.
TEST_F(NativeRamTemplates, EveryByteOfACachedCopyIsCheckedAtEachDispatch) {
    // Ten "movs r0, #k": 20 bytes, past two words of eight and into a shorter tail.
    uint8_t bytes[20];
    RuntimeNativeRamEntry entries[10];
    for (uint32_t k = 0; k < 10; ++k) {
        bytes[2 * k] = static_cast<uint8_t>(k);
        bytes[2 * k + 1] = 0x20;
        entries[k] = {thumb_key(0x2000 | k), 0, 2 * k};
    }
    const RuntimeNativeRamTemplate long_template[] = {{bytes, sizeof bytes, 1, fn<12>, nullptr, nullptr}};
    runtime_register_native_ram_templates(long_template, 1, entries, 10);
    copy_to(g_ewram, 0x200, bytes, sizeof bytes);
    for (uint32_t at = 0; at < sizeof bytes; ++at) {
        ASSERT_EQ(dispatch(0x02000206, true).fn, 12) << at;  // cached from the second round on
        g_ewram[0x200 + at] ^= 0x80;
        EXPECT_EQ(dispatch(0x02000206, true).fn, -1) << "byte " << at << " rewritten";
        g_ewram[0x200 + at] ^= 0x80;
    }
    EXPECT_EQ(dispatch(0x02000206, true).fn, 12);
}

// With the console's own view, the static table is skipped exactly where that view shows the
// cartridge's bytes: in the mapper's first pages while the mapper is on, nowhere else.
TEST_F(NativeRamTemplates, CartridgeRowsRunWhereTheConsolesViewShowsNoBytes) {
    kvtest::BridgeMachine m;
    m.load(std::vector<uint8_t>(0x10000, 0));
    g_runtime_interpret_fallback = record_fallback;
    runtime_register_native_ram_templates(kTemplates, 2, kEntries, 5);
    game({{0x08000100, 1, 0, fn<1>}, {0x08004100, 1, 0, fn<2>}, {0x0A000100, 1, 0, fn<3>}});
    struct Row {
        uint32_t pc;
        int fn;
    };
    constexpr Row kRows[] = {{0x08000100, 1}, {0x08004100, 2}, {0x0A000100, 3}};
    int shown_count = 0;
    for (const bool mapper : {false, true}) {
        m.bus().matrix.active = mapper;
        for (const Row& r : kRows) {
            const bool shown = m.bus().native_code_view(r.pc, 2) != nullptr;
            shown_count += shown;
            EXPECT_EQ(dispatch(r.pc, true).fn, shown ? -1 : r.fn) << std::hex << r.pc << " mapper " << mapper;
            EXPECT_EQ(runtime_has_static_entry(r.pc, 1), shown ? 0 : 1) << std::hex << r.pc << " mapper " << mapper;
        }
    }
    EXPECT_EQ(shown_count, 2);  // the first pages of both windows, with the mapper on
}

// An entry whose copy would have to start below the 16 MB region of the address is skipped.
TEST_F(NativeRamTemplates, ACopyNeverStartsInAnotherRegion) {
    copy_to(g_ewram, 0x000, kThumbBytes + 4, 2);  // "bx lr" at the start of EWRAM
    EXPECT_EQ(dispatch(0x02000000, true).fn, -1);
}

TEST_F(NativeRamTemplates, TheGuardsReadTheLiveInstruction) {
    copy_to(g_ewram, 0x100, kThumbBytes, sizeof kThumbBytes);
    EXPECT_EQ(runtime_native_ram_instruction_matches(0x02000102, 0x3002, 2), 1);
    EXPECT_EQ(runtime_native_ram_instruction_matches(0x02000102, 0x3003, 2), 0);
    EXPECT_EQ(runtime_native_ram_instruction_matches(0x02000102, 0x3002, 3), 0);
    EXPECT_EQ(runtime_native_ram_instruction_matches(0x04000000, 0, 2), 0);
    g_runtime_ram_code_view = nullptr;
    EXPECT_EQ(runtime_native_ram_instruction_matches(0x02000102, 0x3002, 2), 0);
}

using NativeRamDeathTest = NativeRamTemplates;

TEST_F(NativeRamDeathTest, AnImmediateWithoutAViewIsACodegenGap) {
    EXPECT_DEATH(runtime_native_arm_immediate(0x04000000),
                 "runtime_arm: unimplemented op native immediate view at pc=0x04000000 \\(a CODEGEN gap");
}

}  // namespace

// Whole guest functions, found by the function finder in a guest program of our own, emitted by
// the function body emitter, built with tcc and g++ and run through the real dispatcher and
// call-return stack: they end as the interpreter does, also when they yield before any one of
// their instructions and are dispatched again at R15.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "codegen_cases.h"
#include "runtime/core/cpu/arm_cpu_bridge.h"
#include "runtime/core/dispatch_tables.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/recompiler/emit_function.h"
#include "runtime/recompiler/function_finder.h"
#include "support/session/guest_symbols.h"
#include "support/files/paths.h"

namespace {

using namespace kvtest;
using kelvarune::CpuMode;
using kelvarune::Function;

constexpr uint32_t kRomBase = 0x08000000;
constexpr uint32_t kSentinel = 0x09FFFF00;  // a return address with no code: the run ends there
// Bounds the dispatch loop, so code that keeps dispatching without reaching the sentinel ends with
// a wrong R15 and fails instead of looping on.
constexpr int kMaxDispatches = 64;

// These functions predict R0 independently of the guest code, in arithmetic modulo 2^32. For
// example triangle(5) is 15 and interwork(3) is 9 + 3 + 6 = 18.
uint32_t triangle(uint32_t n) { return n * (n + 1) / 2; }
uint32_t thumb_main(uint32_t n) { return 2 * n + triangle(n); }
uint32_t switched(uint32_t n) { return n <= 3 ? 10 * (n + 1) : 0; }
uint32_t interwork(uint32_t n) { return n * n + n + triangle(n); }
// The word, then the word at +4 whose top half the halfword store filled, then the stored byte.
uint32_t memory(uint32_t n) { return n + ((n & 0xFFFFu) << 16) + (n & 0xFFu); }

uint32_t io_stores(uint32_t n) { return 3 * n + triangle(n); }
// The terms are the low two bits, the sign bit and a signed comparison: 6 gives 6 + 2 + 0 + 4 =
// 12, while 0xFFFFFFFF adds 3 and 1 and wraps to 3.
uint32_t flag_bits(uint32_t n) { return n + (n & 3u) + (n >> 31) + (static_cast<int32_t>(n) > 5 ? 4u : 0u); }

// One guest routine: its symbol, its instruction set, the values to pass in R0 and the function
// that predicts R0 at the end. The argument list must not be empty, because the yield test takes
// its last element.
struct Routine {
    const char* name;
    bool thumb;
    std::vector<uint32_t> arguments;
    uint32_t (*result)(uint32_t);
};

const Routine kRoutines[] = {
    {"cg_thumb_sum_to", true, {1, 5}, triangle},      {"cg_thumb_main", true, {3, 6}, thumb_main},
    {"cg_thumb_memory", true, {0x1234567}, memory},    {"cg_arm_sum", false, {1, 4}, triangle},
    {"cg_arm_switch", false, {0, 2, 3, 9}, switched},  {"cg_arm_interwork", false, {3}, interwork},
    {"cg_arm_flags", false, {0, 2, 3, 6, 0x80000001u, 0xFFFFFFFFu}, flag_bits},
    {"cg_arm_io_stores", false, {1, 2, 5}, io_stores},
};

// The same name is used to define the function, to look it up after the build and to call it
// directly. The mode suffix keeps an ARM and a Thumb function at one address apart.
std::string function_name(const Function& f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "func_%08X_%c", f.entry, f.mode == CpuMode::Thumb ? 't' : 'a');
    return buf;
}

// Orders rows by address, then ARM before Thumb, then a function's entry before a resume point at
// the same place.
bool sorted_before(const DispatchEntry& a, const DispatchEntry& b) {
    if (a.addr != b.addr) return a.addr < b.addr;
    if (a.thumb != b.thumb) return a.thumb < b.thumb;
    return a.interior < b.interior;
}

// Holds the guest ROM, the functions found in it and their built code. setup must succeed first;
// after that each run takes a case from start and passes it to interpret or execute. The
// registered dispatch tables and the forwarding flag are global, so two of these must not be in
// use at once.
class FunctionProgram {
public:
    // Resumption inside a function needs the direct form: overlays are entered only at their entry.
    explicit FunctionProgram(CCompiler compiler)
        : runner_(compiler, HeaderForm::Direct), compiler_(compiler), symbols_("codegen_functions") {}

    // Runs before the members are destroyed, so the global tables stop naming the built functions
    // while the runner still exists.
    ~FunctionProgram() {
        runtime_register_dispatch_tables(nullptr, 0, nullptr, 0);
        emitted_calls().forward = false;
    }

    // Returns an error text, empty on success. The order matters: the finder needs the ROM and the
    // seeds, and build needs the functions it found.
    std::string setup() {
        if (!symbols_.ok()) return "no symbols of the guest program";
        rom_ = read_bytes(guest("codegen_functions"));
        runner_.load_rom(rom_);
        kelvarune::FunctionFinder finder(rom_.data(), rom_.size(), kRomBase);
        for (const Routine& r : kRoutines) {
            kelvarune::FunctionSeed seed;
            seed.address = symbols_[r.name];
            seed.mode = r.thumb ? CpuMode::Thumb : CpuMode::Arm;
            finder.add_seed(seed);
        }
        finder.run(256);
        functions_ = finder.functions;
        return build();
    }

    uint32_t address(const char* name) const { return symbols_[name]; }
    const std::vector<Function>& functions() const { return functions_; }

    CodegenCase start(const Routine& r, uint32_t argument) const {
        CodegenCase c;
        c.label = std::string(r.name) + "(" + std::to_string(argument) + ")";
        c.waitcnt = kGameWaits;
        c.start.cpsr = kSystem | (r.thumb ? kThumbBit : 0u);
        c.start.R[0] = argument;
        c.start.R[13] = 0x03007F00u;
        // Bit 0 keeps a Thumb routine in Thumb state when it returns through BX; the address that
        // ends up in R15 is the bare sentinel in both modes.
        c.start.R[14] = kSentinel | (r.thumb ? 1u : 0u);
        c.start.R[15] = address(r.name);
        return c;
    }

    CodegenOutcome interpret(const CodegenCase& c) { return runner_.interpret_routine(c, kSentinel); }

    // Yields once, before the instruction at `yield_at` (0: never), and dispatches R15 again
    // until the routine returns to the sentinel.
    CodegenOutcome execute(const CodegenCase& c, uint32_t yield_at) {
        runner_.prepare(c);
        emitted_calls().forward = true;
        g_runtime_resume_pc = 0;
        kelvarune::runtime_set_break_pc(yield_at);
        const uint64_t before = g_runtime_cycles;
        runtime_dispatch(c.start.R[15]);
        // Counts at most one yield per run: the first dispatch came back short of the sentinel.
        if (g_cpu.R[15] != kSentinel) ++yields_;
        for (int i = 0; i < kMaxDispatches && g_cpu.R[15] != kSentinel; ++i) {
            // The break has to go before the dispatch, or the code would stop at the same
            // instruction again and make no progress.
            g_runtime_break_pc = 0;
            runtime_dispatch(g_cpu.R[15]);
        }
        g_runtime_break_pc = 0;
        return runner_.capture(before);
    }

private:
    std::string build() {
        std::unordered_map<uint64_t, std::string> names;
        // Direct calls and tail calls in one build, dispatches only in the other.
        for (const Function& f : functions_) {
            // With tcc the map stays empty, so the emitter knows no function by name and calls go
            // through the dispatcher.
            if (compiler_ == CCompiler::Gxx) names[kelvarune::function_key(f.entry, f.mode)] = function_name(f);
        }
        std::vector<std::pair<std::string, std::string>> bodies;
        for (const Function& f : functions_) {
            bodies.emplace_back(function_name(f), kelvarune::emit_function_body_str(f, rom_.data(), rom_.size(), kRomBase,
                                                                                    names, nullptr, nullptr, false));
        }
        const std::string error = runner_.build(bodies);
        if (!error.empty()) return error;
        rows_.clear();
        for (const Function& f : functions_) {
            const TranslatedFn fn = runner_.function(function_name(f));
            const uint8_t thumb = f.mode == CpuMode::Thumb ? 1 : 0;
            rows_.push_back({f.entry, thumb, 0, fn});
            // A resume point shares its function's pointer and is marked as interior; the resume
            // switch in the body then finds the right label.
            for (uint32_t p : f.resume_points) rows_.push_back({p, thumb, 1, fn});
        }
        std::sort(rows_.begin(), rows_.end(), sorted_before);
        // The rows are a member so that the array passed here outlives this call; it must not be
        // changed while it is registered.
        runtime_register_dispatch_tables(rows_.data(), static_cast<uint32_t>(rows_.size()), nullptr, 0);
        return "";
    }

    CodegenRunner runner_;
    CCompiler compiler_;
    GuestSymbols symbols_;
    std::vector<uint8_t> rom_;
    std::vector<Function> functions_;
    std::vector<DispatchEntry> rows_;

public:
    // Reset by the test for each routine, to show that breaks really stopped the code.
    int yields_ = 0;
};

class FunctionDifferential : public CompilerParam {
protected:
    // Returns null after recording the failure, so a caller must assert on the result before using
    // it.
    std::unique_ptr<FunctionProgram> program() {
        auto p = std::make_unique<FunctionProgram>(GetParam());
        const std::string error = p->setup();
        EXPECT_EQ(error, "");
        return error.empty() ? std::move(p) : nullptr;
    }
};

TEST_P(FunctionDifferential, EveryRoutineEndsAsTheInterpreter) {
    auto p = program();
    ASSERT_TRUE(p);
    for (const Routine& r : kRoutines) {
        ASSERT_NE(p->address(r.name), 0u) << r.name;
        for (uint32_t argument : r.arguments) {
            const CodegenCase c = p->start(r, argument);
            const CodegenOutcome expected = p->interpret(c);
            EXPECT_EQ(expected.cpu.R[15], kSentinel) << c.label;
            // The interpreter is first held to the predicted result, so an error it shares with
            // the emitted code does not pass unseen.
            EXPECT_EQ(expected.cpu.R[0], r.result(argument)) << c.label;
            EXPECT_TRUE(agree(describe_outcomes(expected, p->execute(c, 0)))) << describe_case(c);
        }
    }
}

TEST_P(FunctionDifferential, AYieldBeforeAnyInstructionResumesToTheSameEnd) {
    auto p = program();
    ASSERT_TRUE(p);
    for (const Routine& r : kRoutines) {
        const CodegenCase c = p->start(r, r.arguments.back());
        const CodegenOutcome expected = p->interpret(c);
        p->yields_ = 0;
        // Walks every function found, also those this routine never enters; there the break is not
        // met and the run must still end the same.
        for (const Function& f : p->functions()) {
            const uint32_t step = f.mode == CpuMode::Thumb ? 2 : 4;
            for (uint32_t k = f.entry; k < f.end; k += step) {
                EXPECT_TRUE(agree(describe_outcomes(expected, p->execute(c, k))))
                    << describe_case(c) << "  yield before " << std::hex << k;
            }
        }
        // Without this the test could pass with no break ever hit, as each run would then be an
        // ordinary one.
        EXPECT_GT(p->yields_, 2) << r.name;
    }
}

KV_INSTANTIATE_COMPILERS(FunctionDifferential);

}  // namespace

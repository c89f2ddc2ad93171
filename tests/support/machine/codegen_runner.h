#pragma once
// Differential runs of emitted code: the same instructions run by the interpreter and by the
// text the code generator writes for them, built at test time with tcc (overlay form) or g++
// (direct form) and run against the real runtime on a console behind the bus bridge. Both
// sides start from the same registers, memory and wait states; registers, flags, memory and
// cycles must agree. A mismatch reads like a diff.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "armv4t/arm_ir.h"
#include "armv4t/codegen/codegen.h"
#include "runtime/runtime_arm.h"
#include "support/machine/bridge_machine.h"
#include "support/files/c_compile.h"
#include "support/files/scratch_dir.h"

namespace kvtest {

struct CodegenCase {
    std::string label;
    std::vector<armv4t::Instr> code;  // run in order from code[0]; leaving them ends the run
    ArmCpuState start{};
    std::vector<std::pair<uint32_t, uint32_t>> words;  // memory words stored before the run
    uint16_t waitcnt = 0;
    bool bx_may_return = false;
};

// What one side left behind.
struct CodegenOutcome {
    ArmCpuState cpu{};
    uint64_t cycles = 0;
    uint32_t largest_tick = 0;  // emitted side only
    std::vector<uint8_t> iwram;
    std::vector<uint8_t> ewram;  // the first 64 KiB
};

// The runtime reached from emitted code, as the test process provides it: the recording
// dispatcher (which by default stops the run: it notes the target and returns), SWI entry and
// tick wrappers. Reset per case.
struct EmittedCalls {
    std::vector<uint32_t> dispatched;  // targets, bit 0 set when dispatched in Thumb state
    std::vector<uint32_t> swis;
    std::vector<uint32_t> ticks;
    // When set, dispatches to code with a translation go on to the real dispatcher.
    bool forward = false;
};
EmittedCalls& emitted_calls();

// The whole case text as a C function body: each instruction's label, comment and statements,
// then the fall-through past the last one.
std::string case_body(const CodegenCase& c);

// Overlay: the runtime through the callbacks table, as self-heal builds it; such code is always
// entered at its entry. Direct: the runtime by name, as code compiled into the program.
enum class HeaderForm { Overlay, Direct };

class CodegenRunner {
public:
    // tcc builds the overlay form, g++ the direct form.
    explicit CodegenRunner(CCompiler compiler);
    CodegenRunner(CCompiler compiler, HeaderForm form);
    ~CodegenRunner();

    // Builds every case into one object and runs each on both sides. Answers the report of
    // every case that differs (empty when all agree) or the build error.
    std::string run(const std::vector<CodegenCase>& cases);
    // A further check of every case's two outcomes; its non-empty answer joins the report.
    using Check = std::function<std::string(const CodegenOutcome& interpreted, const CodegenOutcome& emitted)>;
    void also_check(Check check) { check_ = std::move(check); }

    // One translation unit of named function bodies (name, body), compiled and loaded.
    std::string build(const std::vector<std::pair<std::string, std::string>>& functions);
    using Fn = void (*)();
    Fn function(const std::string& name) const;

    BridgeMachine& machine() { return machine_; }
    // In place of the patterned cartridge the runner starts with.
    void load_rom(std::vector<uint8_t> rom);
    CodegenOutcome interpret(const CodegenCase& c);
    // Interprets a whole routine from the case's start until R15 reaches `sentinel` (its return
    // address), an SWI or a fault; cycles are the instructions' own.
    CodegenOutcome interpret_routine(const CodegenCase& c, uint32_t sentinel);
    CodegenOutcome execute(const CodegenCase& c, Fn fn);
    void prepare(const CodegenCase& c);
    CodegenOutcome capture(uint64_t cycles_before);

private:
    CCompiler compiler_;
    HeaderForm form_;
    BridgeMachine machine_;
    ScratchDir dir_;
    std::unique_ptr<CompiledObject> object_;
    Check check_;
    std::vector<uint8_t> rom_;
};

// Side by side, '*' on each row that differs; empty when both agree.
std::string describe_outcomes(const CodegenOutcome& interpreted, const CodegenOutcome& emitted);
std::string describe_case(const CodegenCase& c);

// Decodes one ARM word or Thumb halfword at an address.
armv4t::Instr arm_at(uint32_t address, uint32_t word);
armv4t::Instr thumb_at(uint32_t address, uint16_t half);

}  // namespace kvtest

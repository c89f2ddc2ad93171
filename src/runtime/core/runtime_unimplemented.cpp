#include <cstdio>
#include <cstdlib>

#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_trace.h"

// An operation that the code generator met but does not lower: a fault of the generator, not a
// gap in coverage, so it is not something that interpreting the code could paper over.
extern "C" void runtime_unimplemented_op(const char* name, uint32_t pc) {
    std::fprintf(stderr,
                 "runtime_arm: unimplemented op %s at pc=0x%08X (a CODEGEN gap, not a dispatch miss \xE2\x80\x94 NOT "
                 "self-healed). Add the lowering in src/armv4t/arm_codegen.\n",
                 name ? name : "(null)", pc);
    runtime_trace_dump_recent(96);
    std::abort();
}

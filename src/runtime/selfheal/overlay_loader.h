#pragma once
// Self-heal: functions compiled at run time for guest code that has no translation. Run-time
// compiling is not built yet, so self-heal is never enabled: nothing is compiled, adopted or
// counted, and every miss goes to the interpreter bridge.
#include <cstdint>

namespace kelvarune {

// 1 when a function for (pc, thumb) is loaded and can run at once; 0 while self-heal is off.
int overlay_request_compile(uint32_t pc, bool thumb);
// Loaded functions, calls into them, compiles in flight and compiles failed; null pointers
// are skipped.
void overlay_counters(uint64_t* healed, uint64_t* native_calls, uint64_t* inflight, uint64_t* failed);
// Whether a function is loaded for (pc, thumb), with its call count.
bool overlay_query(uint32_t pc, bool thumb, uint64_t* calls);
bool overlay_was_enabled();

}  // namespace kelvarune

extern "C" {

// Runs the adopted function for (pc, thumb) and answers 1; answers 0 when none is adopted.
int overlay_try_dispatch(uint32_t pc, int thumb);

}  // extern "C"

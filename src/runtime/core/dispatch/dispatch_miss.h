#pragma once
// Dispatch misses: guest addresses that reached the dispatcher with no translation anywhere.
// Each is recorded for the end-of-run reports and handed to the interpreter bridge.
#include <cstdint>
#include <map>

namespace kelvarune {

struct MissRec {
    uint8_t thumb = 0;   // CPSR.T at the latest miss
    uint64_t count = 0;  // dispatch misses at the address
    bool top_level_logged = false;
};

// Keyed by guest address, bit 0 clear; ascending, as the reports list them.
extern std::map<uint32_t, MissRec> g_misses;

}  // namespace kelvarune

extern "C" {

// The target keeps its bit 0; the answer is the bridge's (or a healed function's), which the
// dispatcher ignores.
int runtime_dispatch_miss(uint32_t target);

}  // extern "C"

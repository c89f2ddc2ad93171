#pragma once
// The interpreted path's instruction fetch: the opcode read straight from the bus and decoded
// through one decode cache. Inline, because every interpreted instruction asks and nearly every
// answer is a hit.
#include <cstdint>

#include "armv4t/decode_cache.h"
#include "gba/bus/gba_bus.h"

namespace kelvarune {

// Built on first use: processes that never interpret never fill its pages.
inline armv4t::DecodeCache& interpreted_decode_cache() {
    static armv4t::DecodeCache cache;
    return cache;
}

// The instruction at pc in the given state, with its plain data-processing form, from `cache`
// (a run of instructions takes interpreted_decode_cache() once). The record holds until the
// next fetch, which a nested interrupt may make: copy it to keep it across a tick. Code fetches
// ignore the address bits below the instruction size, as on the console: R15 can hold bit 1 in
// ARM state after a BX, and the word fetched is then the one below it.
[[gnu::always_inline]] inline const armv4t::DecodeCache::Decoded& fetch_and_decode(armv4t::DecodeCache& cache,
                                                                                  gba::GbaBus& bus, uint32_t pc,
                                                                                  bool thumb) {
    return cache.lookup(bus.fetch_opcode(pc & (thumb ? ~1u : ~3u), thumb), pc, thumb);
}
[[gnu::always_inline]] inline const armv4t::DecodeCache::Decoded& fetch_and_decode(gba::GbaBus& bus, uint32_t pc,
                                                                                  bool thumb) {
    return fetch_and_decode(interpreted_decode_cache(), bus, pc, thumb);
}

}  // namespace kelvarune

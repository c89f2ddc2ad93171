#pragma once
// Self-heal: guest functions that the translation tables miss are found, compiled into overlay
// libraries by a worker thread and adopted by the dispatcher. All of it is process-wide, started
// once per run by overlay_loader_init and never torn down before exit. Every operation but init
// and shutdown runs on the game thread (the one that runs guest slices).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/selfheal/overlay_compile.h"

namespace gba {
class GbaBios;
}

namespace kelvarune {

// 0 installs finished compiles when the ready queue is drained; 1 parks them until they are
// adopted (while the recorder records); 2 queues no new asynchronous compile (during playback).
enum class OverlayAdoptionMode : uint32_t { Immediate = 0, Parked = 1, NoNewAsync = 2 };

// Reads the switches, picks the back end, prepares the cache below `cache_root` (else
// KELVARUNE_HEAL_CACHE or "recomp_cache") / `rom_sha1`, copies the BIOS, loads the cached
// overlays of today's code, starts the compile worker and connects the dispatcher to self-heal.
void overlay_loader_init(const std::string& cache_root, const std::string& rom_sha1, const gba::GbaBios* bios);
// Drops the queue, lets the compile in progress finish for up to `wait` and kills it after
// that. Then drains once more and switches self-heal off, for the dispatcher too.
void overlay_loader_shutdown(std::chrono::milliseconds wait = std::chrono::seconds(2));

// true when an overlay for (pc, thumb) is active now (already, or just built synchronously);
// false when it was queued, is in flight, failed before or self-heal is off.
bool overlay_request_compile(uint32_t pc, bool thumb);
// The same for an address the bridge expects code to be entered at, which may lie where no
// overlay can be built: that is not a failure.
bool overlay_request_hint(uint32_t pc, bool thumb);
// The bridge ran the instructions from first to last one after another: adopted code that
// leaves itself for an address among them has that address built too.
void overlay_note_run(uint32_t first, uint32_t last, bool thumb);
// Moves finished compiles into the active, parked or failed sets; one atomic read when idle.
void overlay_drain_ready();

void overlay_set_adoption_mode(OverlayAdoptionMode mode);
// Installs every parked result; their keys ascending.
std::vector<uint64_t> overlay_adopt_parked();
std::vector<uint64_t> overlay_active_keys();
// Makes exactly `keys` active (building what is missing); false, with the keys that could not
// be made native, when any is left out.
bool overlay_replay_set_active(const std::vector<uint64_t>& keys, std::string* error);

// The active overlay for (pc, thumb), counted as a call, for the dispatcher to enter; null when
// there is none.
OverlayFn overlay_enter(uint32_t pc, int thumb);
// Whether overlay_try_dispatch would run an overlay for (pc, thumb) now.
bool overlay_active(uint32_t pc, bool thumb);
// Whether an overlay is active for (pc, thumb), with its call count.
bool overlay_query(uint32_t pc, bool thumb, uint64_t* calls);
// Active overlays, calls into them, compiles in flight and compiles failed; null pointers are
// skipped.
void overlay_counters(uint64_t* healed, uint64_t* native_calls, uint64_t* inflight, uint64_t* failed);
bool overlay_enabled();
bool overlay_was_enabled();
// Host time the game thread spent on self-heal builds (taking finished ones in), in ns.
uint64_t overlay_game_thread_compile_ns();

// The builder behind every compile and cache load: overlay_compile_one unless replaced (tests
// put a fake compiler here before init).
using OverlayBuilder = bool (*)(const OverlayWorkItem& item, const std::string& folder,
                                const GbaOverlayCallbacks* callbacks, bool compile, HealBackend backend,
                                OverlayCompiled* out, std::string* error);
void overlay_set_builder(OverlayBuilder builder);

}  // namespace kelvarune

extern "C" {

// Runs the active overlay for (pc, thumb) and answers 1; answers 0 when there is none.
int overlay_try_dispatch(uint32_t pc, int thumb);

}  // extern "C"

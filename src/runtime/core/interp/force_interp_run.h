#pragma once
// Forced steps run back to back for the session's slice loop and for interrupt handlers.
#include <cstdint>

namespace gba {
class GbaPpu;
}  // namespace gba

namespace kelvarune {

// Runs up to `limit` forced steps on the active bus, each the step that one slice would run,
// and answers how many ran (at least one). Ends after the first step that ran no instruction of
// its own (the yield test stopped it, a mod hook or an installed interpreter took it), halted
// the CPU, began a new frame of `ppu` or left the save dirty: what the loop does between slices
// looks only at those, so it would do nothing between the steps of one run.
uint64_t force_interp_run(const gba::GbaPpu& ppu, uint64_t limit);

// Runs forced steps of the interrupt handler entered at nesting `depth`, each the step that one
// turn of the handler loop would run, and answers whether the last one ran an instruction of
// its own. Ends after that step when it did not, or once the handler has returned out of
// `depth`, the CPU halted or the session is quitting: the loop looks only at those between
// steps.
bool force_interp_handler_run(uint32_t depth);

}  // namespace kelvarune

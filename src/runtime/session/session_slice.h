#pragma once
#include <cstdint>

namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace kelvarune {

// Counters of the guest slices run so far.
struct SliceCounters {
    uint64_t steps = 0;
    uint64_t halted_slices = 0;
    uint64_t halted_cycles = 0;
    uint32_t last_slice_idle_cycles = 0;  // zeroed at the start of every slice
    uint64_t sync_frame = 0;              // the PPU frame counter at the end of the last slice
};

// Drives the guest in small units: a halted CPU lets time pass up to its next device event
// (at most one frame per slice); a running one goes on at R15, interpreted or translated.
class GuestSlicer {
public:
    GuestSlicer(gba::GbaBus& bus, gba::GbaPpu& ppu) : bus_(bus), ppu_(ppu) {}

    void run();
    // Runs up to `limit` slices (at least one) and answers how many. Forced interpretation of a
    // running CPU on the active bus goes on from slice to slice while the session's work between
    // slices could not differ (see force_interp_run); anything else runs one slice.
    uint64_t run_batch(uint64_t limit);
    const SliceCounters& counters() const { return counters_; }
    // Savestates carry the counters and put them back.
    SliceCounters& counters() { return counters_; }

private:
    void advance_halted();
    void wake_on_masked_interrupt();

    gba::GbaBus& bus_;
    gba::GbaPpu& ppu_;
    SliceCounters counters_;
};

// A bounded headless run asks the execution core to unwind once the frame budget is used up; a
// negative budget never ends the run.
bool headless_budget_reached(uint64_t frame, uint64_t start_frame, int32_t frames);
// The frame whose VBlank started last, which a frame boundary presents wherever it is met; 0
// before the first VBlank. The PPU's counter itself moves at line 0, before the frame is drawn.
uint64_t frame_shown(const gba::GbaPpu& ppu);
// Whether a headless run of `frames` frames from `start_frame` is over: at the VBlank start of
// its last frame, where that frame is presented (the counter itself moves at line 0, before the
// frame is drawn); --frames 0 at once.
bool headless_run_ended(const gba::GbaPpu& ppu, uint64_t start_frame, int32_t frames);

}  // namespace kelvarune

#pragma once
// The numbers PLAY sends with a match: the input delay and rollback prediction the host derives
// from the room's worst latency when the player has not fixed them by hand, and the ranges the
// hand-set values are held to.

namespace kelvarune::launcher {

constexpr int kInputDelayMin = 2, kInputDelayMax = 20;
constexpr int kInputPredictionMin = 2, kInputPredictionMax = 16;

// Frames of input delay for the worst peer latency in ms (0 or less: unknown). With rollback a
// latency ladder; without it the one-way time at 60 Hz plus a 3-frame jitter pad.
int lobby_auto_input_delay(int worst_latency_ms, bool rollback);
// Rollback's prediction window for an input delay: 4 frames past it, at most 16.
int lobby_auto_input_prediction(int input_delay);

int lobby_clamp_input_delay(int frames);
int lobby_clamp_input_prediction(int frames);

}  // namespace kelvarune::launcher

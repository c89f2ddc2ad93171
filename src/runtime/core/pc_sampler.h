#pragma once
// The sampling profiler of the guest PC (KELVARUNE_SAMPLE): its own thread reads R15 every
// quarter millisecond into a histogram that is printed at exit, and every
// KELVARUNE_SAMPLE_LIVE_SECONDS while running.
#include <atomic>
#include <cstdint>
#include <thread>
#include <unordered_map>

namespace kelvarune {

extern std::thread g_sampler;
extern std::atomic<bool> g_sampling;
// Written by the sampler thread only; read by its live dumps and, after the join, at exit.
extern std::unordered_map<uint32_t, uint64_t> g_pc_hist;

// Starts the sampler once when KELVARUNE_SAMPLE is present, with an exit handler that stops
// it and prints the histogram. The first activation of a bus calls it.
void pc_sampler_start();
// Prints the histogram under `label`, most frequent PCs first; nothing while it is empty.
void pc_sampler_dump(const char* label);

}  // namespace kelvarune

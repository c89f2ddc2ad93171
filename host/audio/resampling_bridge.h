#pragma once
// The resampling audio bridge: a ring of float frames written by the emulation thread and read by
// the device thread through a polyphase windowed-sinc resampler whose rate is trimmed to hold the
// ring at a target fill; underruns repeat a recent pitch period before fading out. The bridge
// does no locking: its caller serialises push, pull and every read of its fields.
#include <cstdint>

extern "C" {

struct rab_config {
    int32_t channels;
    double input_rate;
    double output_rate;
    int32_t taps;
    int32_t phases;
    double target_ms;
    double max_ms;
    double gain;
    double max_adjust;
    double smoothing_ms;
    double slew;  // percent per second
    double deadband_ms;
    double reserved_a;
    double reserved_b;
    double start_ms;  // not set by rab_config_defaults
    int32_t stretch;
    double stretch_min_period_ms;
    double stretch_max_period_ms;
    double crossfade_ms;
    double max_stretch_ms;  // <= 0: no limit
};

struct rab_bridge {
    rab_config cfg;
    int32_t half;
    float* filter;  // phases x taps, phase-major
    float* ring;    // capacity x channels
    int64_t capacity;
    int64_t write_pos;
    double read_pos;
    double step;
    double smoothed_error;
    double adjust;
    double gain_ramp;
    int32_t started;
    double start_fill_ms;
    float last_left;
    float last_right;
    int32_t stretching;
    double stretch_start;
    double stretch_period;
    double stretch_cursor;
    uint64_t stretch_frames;
    uint64_t frames_pushed;
    uint64_t frames_pulled;
    uint64_t underrun_frames;
    uint64_t overflow_drops;
    uint64_t stretched_frames;
    uint64_t stretch_events;
    double fill_ms_at_pull;
    double adjust_at_pull;
    // Channel 0 of the pitch search's span laid out straight, so the search runs over plain arrays;
    // it shares the ring's allocation.
    float* history;
};

struct rab_stats {
    uint64_t frames_pushed;
    uint64_t frames_pulled;
    uint64_t underrun_frames;
    uint64_t overflow_drops;
    uint64_t stretched_frames;
    uint64_t stretch_events;
    double fill_ms;
    double adjust;
};

enum {
    RAB_OK = 0,
    RAB_NULL = 1,
    RAB_BAD_CHANNELS = 2,
    RAB_BAD_TAPS = 3,
    RAB_BAD_PHASES = 4,
    RAB_BAD_RATE = 5,
    RAB_NO_FILTER_MEMORY = 6,
    RAB_NO_RING_MEMORY = 7,
};

void rab_config_defaults(rab_config* config);
int rab_init(rab_bridge* bridge, const rab_config* config);
void rab_free(rab_bridge* bridge);
double rab_fill_ms(const rab_bridge* bridge);
void rab_push(rab_bridge* bridge, const int16_t* frames, int count);
int rab_pull(rab_bridge* bridge, int16_t* out, int count);
void rab_get_stats(const rab_bridge* bridge, rab_stats* stats);

}  // extern "C"

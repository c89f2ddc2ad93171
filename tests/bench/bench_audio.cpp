// Sound-chip samples produced per second: all four tone channels and both FIFOs sounding, at
// each output rate, with the output ring drained as the session does once per frame; and the
// cost of a chip that is off.
#include <chrono>
#include <cstdio>
#include <memory>

#include "gba/audio/gba_audio.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kCyclesPerFrame = 280896;

void start_everything(gba::GbaAudio& a, uint16_t bias) {
    a.write_io16(0x88, bias);
    a.write_io16(0x84, 0x80);
    a.write_io16(0x80, 0xFF77);
    a.write_io16(0x82, 0xBB0E);
    a.write_io16(0x62, 0xF780);
    a.write_io16(0x64, 0x8600);
    a.write_io16(0x68, 0xF7C0);
    a.write_io16(0x6C, 0x8690);
    for (uint32_t i = 0; i < 16; i += 4) a.write_io32(0x90 + i, 0x0123ABCDu * (i + 1));
    a.write_io8(0x70, 0x80);
    a.write_io16(0x72, 0x2000);
    a.write_io16(0x74, 0x8700);
    a.write_io16(0x78, 0xF700);
    a.write_io16(0x7C, 0x8021);
}

double samples_per_second(uint16_t bias, double seconds) {
    auto a = std::make_unique<gba::GbaAudio>();
    start_everything(*a, bias);
    int16_t buffer[2048];
    const uint64_t before = a->samples_emitted();
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    uint32_t word = 0x12345678;
    while (std::chrono::duration<double>(now - start).count() < seconds) {
        for (uint32_t c = 0; c < kCyclesPerFrame; c += 1024) {
            a->write_io32(0xA0, word);
            a->write_io32(0xA4, ~word);
            word = word * 1664525u + 1013904223u;
            a->tick(512);
            a->timer_overflow(0);
            a->tick(512);
            a->timer_overflow(1);
        }
        while (a->drain_samples(buffer, 2048) > 0) {
        }
        now = Clock::now();
    }
    return static_cast<double>(a->samples_emitted() - before) / std::chrono::duration<double>(now - start).count();
}

// A chip that is off, ticked at each half line as the device ticker does between the PPU's
// events: guest seconds passed per host second.
double silent_realtime_factor(double seconds) {
    auto a = std::make_unique<gba::GbaAudio>();
    int16_t buffer[2048];
    uint64_t cycles = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    while (std::chrono::duration<double>(now - start).count() < seconds) {
        for (uint32_t c = 0; c < kCyclesPerFrame; c += 616) a->tick(616);
        cycles += kCyclesPerFrame;
        while (a->drain_samples(buffer, 2048) > 0) {
        }
        now = Clock::now();
    }
    return static_cast<double>(cycles) / 16777216.0 / std::chrono::duration<double>(now - start).count();
}

}  // namespace

int main() {
    const uint16_t biases[] = {0x0200, 0x4200, 0x8200, 0xC200};
    for (uint16_t bias : biases) {
        const double rate = samples_per_second(bias, 1.0);
        std::printf("bench_audio rate=%u samples_per_second=%.0f realtime_factor=%.1f\n", 32768u << (bias >> 14), rate,
                    rate / (32768u << (bias >> 14)));
    }
    std::printf("bench_audio sound_off realtime_factor=%.1f\n", silent_realtime_factor(1.0));
    return 0;
}

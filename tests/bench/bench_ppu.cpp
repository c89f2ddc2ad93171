// Rendered scanlines per second: a busy scene (four text backgrounds, 128 objects, windows and
// alpha blending) and each test scene, beside the plain per-pixel reference renderer's figure.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>

#include "gba/ppu/gba_ppu.h"
#include "support/ppu/ppu_reference.h"
#include "support/ppu/ppu_scenes.h"

namespace {

using Clock = std::chrono::steady_clock;

kvtest::PpuMemory busy_scene() {
    kvtest::PpuMemory m;
    for (const kvtest::PpuScene& scene : kvtest::ppu_scenes())
        if (std::string(scene.name) == "mode0_text_scroll") scene.build(m);
    m.io16(0, 0x7F40);  // all backgrounds, objects, 1D, WIN0 and WIN1
    for (uint32_t i = 0; i < 128; ++i) {
        const uint16_t mode = (i % 3 == 0) ? 0x0400 : 0;  // every third semi-transparent
        m.obj(i, static_cast<uint16_t>(mode | ((i * 37) % 160)),
              static_cast<uint16_t>(0x8000 | ((i * 53) % 240)), static_cast<uint16_t>(((i % 4) << 10) | (i * 16) % 512));
    }
    m.io16(0x40, (16 << 8) | 200);
    m.io16(0x44, (8 << 8) | 150);
    m.io16(0x42, (100 << 8) | 240);
    m.io16(0x46, (60 << 8) | 160);
    m.io16(0x48, 0x1F3F);
    m.io16(0x4A, 0x3F17);
    m.io16(0x50, 0x3E41);
    m.io16(0x52, 0x0A06);
    return m;
}

using LineFn = void (*)(const kvtest::PpuMemory& m, gba::GbaPpu& ppu, uint8_t* row, uint32_t line);

void product_line(const kvtest::PpuMemory& m, gba::GbaPpu& ppu, uint8_t*, uint32_t line) {
    ppu.render_scanline(line, m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(), m.pal.data());
}

void reference_line(const kvtest::PpuMemory& m, gba::GbaPpu&, uint8_t* row, uint32_t line) {
    kvtest::reference_render_row(row, line, m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(), m.pal.data());
}

// Lines per second of one burst of whole frames lasting about `seconds`.
double burst_rate(LineFn fn, const kvtest::PpuMemory& m, double seconds) {
    gba::GbaPpu ppu;
    std::array<uint8_t, gba::kNativeRowBytes> row{};
    uint64_t lines = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    while (std::chrono::duration<double>(now - start).count() < seconds) {
        for (uint32_t line = 0; line < gba::kScreenHeight; ++line) fn(m, ppu, row.data(), line);
        lines += gba::kScreenHeight;
        now = Clock::now();
    }
    return static_cast<double>(lines) / std::chrono::duration<double>(now - start).count();
}

struct Rates {
    double product = 0;
    double reference = 0;
};

// Best burst of each renderer, the bursts interleaved so that a busy machine slows both alike.
Rates lines_per_second(const kvtest::PpuMemory& m, double seconds) {
    constexpr int kBursts = 5;
    Rates best;
    for (int i = 0; i < kBursts; ++i) {
        best.product = std::max(best.product, burst_rate(product_line, m, seconds / kBursts));
        best.reference = std::max(best.reference, burst_rate(reference_line, m, seconds / kBursts));
    }
    return best;
}

void print(const char* scene, const Rates& r) {
    std::printf("bench_ppu scene=%s lines_per_second=%.0f frames_per_second=%.1f reference_lines_per_second=%.0f "
                "speedup=%.2f\n",
                scene, r.product, r.product / gba::kScreenHeight, r.reference, r.product / r.reference);
}

// Lines per second of the scene standing still frame after frame, each frame latched, by a PPU
// that keeps unchanged rows and by one that draws them all.
double still_rate(const kvtest::PpuMemory& m, double seconds, bool keep) {
    const uint64_t video_writes = 0;
    gba::GbaPpu ppu;
    if (keep) ppu.watch_video_writes(&video_writes);
    uint64_t lines = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    while (std::chrono::duration<double>(now - start).count() < seconds) {
        for (uint32_t line = 0; line < gba::kScreenHeight; ++line) product_line(m, ppu, nullptr, line);
        ppu.mark_framebuffer_latched();
        lines += gba::kScreenHeight;
        now = Clock::now();
    }
    return static_cast<double>(lines) / std::chrono::duration<double>(now - start).count();
}

}  // namespace

int main() {
    print("busy", lines_per_second(busy_scene(), 2.0));
    const double kept = still_rate(busy_scene(), 1.0, true);
    const double drawn = still_rate(busy_scene(), 1.0, false);
    std::printf("bench_ppu scene=busy_still kept_lines_per_second=%.0f drawn_lines_per_second=%.0f speedup=%.2f\n", kept,
                drawn, kept / drawn);
    for (const kvtest::PpuScene& scene : kvtest::ppu_scenes()) {
        kvtest::PpuMemory m;
        scene.build(m);
        print(scene.name, lines_per_second(m, 0.5));
    }
    return 0;
}

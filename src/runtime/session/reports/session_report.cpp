/*
 * Produces the closing output of a session: the final picture as image files, status lines on the
 * console and a CSV of captured I/O writes. Pictures come from the frame latched by the PPU where
 * possible, and otherwise from a new render of the present registers and memory. The console and
 * CSV parts only read machine state, but the image step may first let the world-tile module fill
 * the margins.
 */
#include "runtime/session/reports/session_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "debug/frame_dump.h"
#include "gba/io/gba_io.h"
#include "runtime/runtime_arm.h"
#include "runtime/session/reports/session_probes.h"

namespace kelvarune {

namespace {

constexpr uint64_t kMmioChunk = 1024;

size_t nonzero_bytes(const uint8_t* bytes, size_t size) {
    return static_cast<size_t>(std::count_if(bytes, bytes + size, [](uint8_t b) { return b != 0; }));
}

using ImageWriter = bool (*)(const std::string&, const uint8_t*, uint32_t, uint32_t, std::string*);

void write_image(ImageWriter writer, const std::string& path, const std::vector<uint8_t>& frame,
                 const gba::GbaPpu& ppu) {
    // An empty path means this format was not asked for, so one dump can be made without the
    // other.
    if (path.empty()) return;
    if (!writer(path, frame.data(), ppu.frame_width(), ppu.frame_height(), nullptr)) {
        std::fprintf(stderr, "[kelvarune:runtime] failed to write %s\n", path.c_str());
    }
}

// Copies the capture out in chunks of up to 1024 rows and hands back the oldest index in `first`
// for the caller's summary.
void write_mmio_rows(std::FILE* f, uint64_t& first) {
    std::vector<gba::MmioCapEntry> rows(kMmioChunk);
    // The total is taken once, so it fixes where the loop stops.
    const uint64_t total = gba::gba_mmio_cap_total();
    uint64_t next = gba::gba_mmio_cap_oldest();
    first = next;
    while (next < total) {
        uint64_t start = next;
        const uint64_t n = gba::gba_mmio_cap_query(next, kMmioChunk, rows.data(), start);
        // Without this exit an empty answer would leave `next` unchanged and the loop would never
        // end.
        if (n == 0) break;
        for (uint64_t k = 0; k < n; ++k) {
            const gba::MmioCapEntry& e = rows[k];
            std::fprintf(f, "%llu,%llu,0x%08x,0x%08x,0x%x,%u\n", static_cast<unsigned long long>(start + k),
                         static_cast<unsigned long long>(e.cycles), e.pc, e.address, e.value, e.size);
        }
        // Continuing from `start`, the same base that numbers the rows, keeps the idx column and
        // the next query in step.
        next = start + n;
    }
}

std::vector<uint8_t> rendered_frame(gba::GbaBus& bus, const gba::GbaPpu& ppu) {
    // Three bytes per pixel, so a 240 x 160 view takes 115200. Widening the first factor makes the
    // whole product size_t arithmetic.
    std::vector<uint8_t> frame(size_t{ppu.frame_width()} * ppu.frame_height() * 3);
    // I/O offset 0 is DISPCNT, the GBA's display control register.
    ppu.render(frame.data(), bus.io.read16(0), bus.io.regs, bus.vram, bus.oam, bus.palette);
    return frame;
}

}  // namespace

std::vector<uint8_t> current_frame(gba::GbaBus& bus, const gba::GbaPpu& ppu) {
    if (!ppu.frame_ready()) return rendered_frame(bus, ppu);
    const uint8_t* latched = ppu.latched_frame();
    // The pixels are copied, so the returned picture does not depend on the PPU's buffer
    // afterwards.
    return std::vector<uint8_t>(latched, latched + size_t{ppu.frame_width()} * ppu.frame_height() * 3);
}

void write_final_images(SessionMachine& m) {
    // Leaving early also keeps the margin fill from running when no image is wanted.
    if (m.args.dump_bmp.empty() && m.args.dump_png.empty()) return;
    const bool filled = sidecar_fill_for_image(m.ppu);
    // After a fill the latched frame is out of date, so the picture must be rendered again.
    const std::vector<uint8_t> frame = filled ? rendered_frame(m.bus, m.ppu) : current_frame(m.bus, m.ppu);
    write_image(debug::write_bmp, m.args.dump_bmp, frame, m.ppu);
    write_image(debug::write_png, m.args.dump_png, frame, m.ppu);
}

void print_final_status(SessionMachine& m, int32_t frames_presented) {
    const gba::GbaBus& bus = m.bus;
    const SliceCounters& c = m.slicer.counters();
    std::printf(
        "\nfinal_pc=0x%08x unmapped=%zu io_unhandled=%zu steps=%llu cycles=%llu ppu_vcount=%u ppu_frames=%llu "
        "frames_presented=%d\n",
        g_cpu.r[15], static_cast<size_t>(bus.unmapped_count), static_cast<size_t>(bus.io.io_unhandled),
        static_cast<unsigned long long>(c.steps), static_cast<unsigned long long>(c.halted_cycles),
        static_cast<unsigned>(m.ppu.vcount()), static_cast<unsigned long long>(m.ppu.frame_counter()),
        frames_presented);
    // The denominators are the GBA's sizes: 1 KiB of palette, 96 KiB of VRAM and 1 KiB of OAM.
    std::printf("pal_nonzero=%zu/1024 vram_nonzero=%zu/98304 oam_nonzero=%zu/1024\n",
                nonzero_bytes(bus.palette, sizeof bus.palette), nonzero_bytes(bus.vram, sizeof bus.vram),
                nonzero_bytes(bus.oam, sizeof bus.oam));
    if (bus.matrix.active) {
        std::printf("matrix_maps=%u matrix_highest_physical_end=0x%08x\n", bus.matrix.remap_count,
                    bus.matrix.high_water);
    }
    std::fflush(stdout);
}

void write_mmio_dump() {
    const char* path = std::getenv("KELVARUNE_MMIO_DUMP");
    if (!path || !*path) return;
    std::FILE* f = std::fopen(path, "w");
    if (!f) return;
    std::fputs("idx,cycle,pc,addr,value,size\n", f);
    uint64_t first = 0;
    write_mmio_rows(f, first);
    std::fclose(f);
    std::fprintf(stderr, "[mmio-dump] wrote %llu..%llu -> %s\n", static_cast<unsigned long long>(first),
                 static_cast<unsigned long long>(gba::gba_mmio_cap_total()), path);
}

}  // namespace kelvarune

// Affine reference latching, frame buffers, margins, observer and the PPU0 snapshot payload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/snapshot.h"
#include "gba/ppu/extended_view.h"
#include "gba/ppu/gba_ppu.h"
#include "gba/ppu/ppu_regs.h"
#include "support/ppu/ppu_scenes.h"

namespace {

using gba::GbaPpu;
using kvtest::PpuMemory;

// A native row is 240 pixels of 3 bytes, 720 in all, and the picture 160 such rows, 115200 bytes.
// Both hold only without margins; tests that set margins work out their own stride.
constexpr size_t kRow = gba::kNativeRowBytes;
constexpr size_t kPicture = gba::kScreenHeight * kRow;

// Builds the named scene into fresh memory. An unknown name reports nothing and gives back memory
// no scene has written, so names must match ppu_scenes() exactly.
PpuMemory scene_memory(const char* name) {
    PpuMemory m;
    for (const kvtest::PpuScene& scene : kvtest::ppu_scenes())
        if (std::string(scene.name) == name) scene.build(m);
    return m;
}

// Passes the memory as it stands at the call, so a test can change registers between two lines
// just as a program would at HBlank.
void render_line(GbaPpu& ppu, const PpuMemory& m, uint32_t line) {
    ppu.render_scanline(line, m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(), m.pal.data());
}

// Copies one row out of the live frame, so it can still be compared after more lines are drawn. It
// steps by kRow and therefore fits only a PPU without margins.
std::vector<uint8_t> live_row(const GbaPpu& ppu, uint32_t line) {
    const uint8_t* p = ppu.live_frame() + line * kRow;
    return std::vector<uint8_t>(p, p + kRow);
}

// Line `line` drawn straight from register bytes whose BG2 reference is (x, y) at that line.
std::vector<uint8_t> direct_row(PpuMemory m, uint32_t line, int32_t x, int32_t y) {
    const int32_t pb = static_cast<int16_t>(m.io16(0x22));
    const int32_t pd = static_cast<int16_t>(m.io16(0x26));
    m.io32(0x28, static_cast<uint32_t>(x - static_cast<int32_t>(line) * pb) & 0x0FFFFFFF);
    m.io32(0x2C, static_cast<uint32_t>(y - static_cast<int32_t>(line) * pd) & 0x0FFFFFFF);
    std::vector<uint8_t> row(kRow);
    gba::render_native_row(row.data(), line, m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(), m.pal.data());
    return row;
}

// Joins two 16-bit halves, low one first, and extends the sign from bit 27: 0x0FFFF000 reads as
// -4096, which is -16 * 256.
int32_t reg28(const PpuMemory& m, uint32_t offset) {
    return gba::sign_extend28(static_cast<uint32_t>(m.io16(offset)) | (static_cast<uint32_t>(m.io16(offset + 2)) << 16));
}

TEST(PpuAffineLatch, ReferenceAdvancesByPbAndReloadsOnWrite) {
    PpuMemory m = scene_memory("mode1_affine_wrap");
    const int32_t pb = static_cast<int16_t>(m.io16(0x22));
    const int32_t pd = static_cast<int16_t>(m.io16(0x26));
    const int32_t x0 = reg28(m, 0x28), y0 = reg28(m, 0x2C);
    GbaPpu ppu;
    for (uint32_t line = 0; line < 40; ++line) {
        render_line(ppu, m, line);
        ASSERT_EQ(live_row(ppu, line), direct_row(m, line, x0 + int32_t(line) * pb, y0 + int32_t(line) * pd)) << line;
    }
    // A write noted by the I/O block takes effect on the next rendered line.
    const int32_t x1 = 77 * 256;
    m.io32(0x28, static_cast<uint32_t>(x1));
    // The second argument chooses the coordinate: false notes a write to X, true one to Y. Only X
    // is noted here, so Y has to keep running.
    ppu.note_affine_reference_write(2, false);
    for (uint32_t line = 40; line < 60; ++line) {
        render_line(ppu, m, line);
        ASSERT_EQ(live_row(ppu, line), direct_row(m, line, x1 + int32_t(line - 40) * pb, y0 + int32_t(line) * pd)) << line;
    }
    // Register bytes changed without a noted write are not reloaded mid-frame...
    m.io32(0x2C, 0x0FFFF000);
    render_line(ppu, m, 60);
    EXPECT_EQ(live_row(ppu, 60), direct_row(m, 60, x1 + 20 * pb, y0 + 60 * pd));
    // ...but line 0 always reloads both.
    render_line(ppu, m, 0);
    EXPECT_EQ(live_row(ppu, 0), direct_row(m, 0, x1, -16 * 256));
    // After a line is drawn the latch already holds the reference for the next one, hence x1 + pb
    // and not x1.
    EXPECT_EQ(ppu.affine_latch(2).x, x1 + pb);
    EXPECT_TRUE(ppu.affine_latch(2).x_valid);
}

TEST(PpuAffineLatch, OnlyBackgroundsTwoAndThreeTakeWrites) {
    GbaPpu ppu;
    // The values on both sides of 2 and 3, and the largest 32-bit one, must be ignored rather than
    // used to pick a latch.
    for (uint32_t bg : {0u, 1u, 4u, 0xFFFFFFFFu}) {
        ppu.note_affine_reference_write(bg, false);
        ppu.note_affine_reference_write(bg, true);
    }
    EXPECT_FALSE(ppu.affine_latch(2).x_written || ppu.affine_latch(2).y_written);
    EXPECT_FALSE(ppu.affine_latch(3).x_written || ppu.affine_latch(3).y_written);
    ppu.note_affine_reference_write(3, true);
    EXPECT_TRUE(ppu.affine_latch(3).y_written);
    EXPECT_FALSE(ppu.affine_latch(3).x_written);
}

TEST(PpuAffineLatch, PresentationScanlineContinuesAnotherPpusLatches) {
    PpuMemory m = scene_memory("mode2_affine_clip");
    GbaPpu source;
    for (uint32_t line = 0; line <= 30; ++line) {
        if (line == 20) {
            m.io32(0x38, 5 * 256);
            source.note_affine_reference_write(3, false);
        }
        render_line(source, m, line);
    }
    GbaPpu copy;
    copy.render_presentation_scanline(source, 31, m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(),
                                      m.pal.data());
    render_line(source, m, 31);
    EXPECT_EQ(live_row(copy, 31), live_row(source, 31));
}

TEST(PpuFrames, MarginsClampAndClearFrameReady) {
    GbaPpu ppu;
    ppu.mark_framebuffer_latched();
    ASSERT_TRUE(ppu.frame_ready());
    // Setting the margins already in force changes nothing and keeps the finished frame; only a
    // real change of size clears frame_ready.
    ppu.set_view_margins(0, 0, 0, 0);
    EXPECT_TRUE(ppu.frame_ready());
    // Each side is limited on its own: 400 becomes 328 on the left and 352 at the top, while 3 and
    // 5 pass unchanged. The width is then 240 + 328 + 3 = 571 and the height 160 + 352 + 5 = 517.
    ppu.set_view_margins(400, 3, 400, 5);
    EXPECT_FALSE(ppu.frame_ready());
    EXPECT_EQ(ppu.margin_left(), 328u);
    EXPECT_EQ(ppu.margin_right(), 3u);
    EXPECT_EQ(ppu.margin_top(), 352u);
    EXPECT_EQ(ppu.margin_bottom(), 5u);
    EXPECT_EQ(ppu.frame_width(), 240u + 331u);
    EXPECT_EQ(ppu.frame_height(), 160u + 357u);
}

TEST(PpuFrames, MarginsPlaceTheNativePicture) {
    const PpuMemory m = scene_memory("mode0_text_scroll");
    GbaPpu native;
    GbaPpu wide;
    wide.set_view_margins(8, 8, 2, 1);
    for (uint32_t line = 0; line < 160; ++line) {
        render_line(native, m, line);
        render_line(wide, m, line);
    }
    const size_t stride = 256 * 3;
    for (uint32_t line = 0; line < 160; ++line) {
        const uint8_t* row = wide.live_frame() + (line + 2) * stride;
        ASSERT_EQ(std::vector<uint8_t>(row + 8 * 3, row + 8 * 3 + kRow), live_row(native, line)) << line;
    }
    // Without a game to author them, the rows above and below the picture stay black.
    for (uint32_t row : {0u, 1u, 162u}) {
        const uint8_t* bytes = wide.live_frame() + row * stride;
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + stride), std::vector<uint8_t>(stride, 0)) << row;
    }
    // The whole-frame render lays out the same picture.
    std::vector<uint8_t> whole(wide.frame_width() * wide.frame_height() * 3, 0x55);
    // The target was filled with 0x55, so a margin byte that the render fails to write would show
    // up against the black of the live frame.
    wide.render(whole.data(), m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(), m.pal.data());
    EXPECT_EQ(0, std::memcmp(whole.data(), wide.live_frame(), whole.size()));
}

// Notes which lines were reported, in order, and how many latches, without looking at the pixels.
struct RecordingObserver : gba::GbaPpuObserver {
    std::vector<uint32_t> lines;
    int latched = 0;
    void scanline_rendered(const GbaPpu&, uint32_t line, uint16_t, const uint8_t*, const uint8_t*, const uint8_t*,
                           const uint8_t*) override {
        lines.push_back(line);
    }
    void frame_latched(const GbaPpu&) override { ++latched; }
};

TEST(PpuFrames, LatchCopiesTheFrameAndNotifies) {
    const PpuMemory m = scene_memory("mode3_bitmap_obj");
    GbaPpu ppu;
    RecordingObserver observer;
    ppu.set_presentation_observer(&observer);
    for (uint32_t line = 0; line < 160; ++line) render_line(ppu, m, line);
    // Drawing alone must leave the latched frame as it was; the two buffers agree only after the
    // latch.
    EXPECT_NE(0, std::memcmp(ppu.live_frame(), ppu.latched_frame(), kPicture));
    ppu.mark_framebuffer_latched();
    EXPECT_EQ(0, std::memcmp(ppu.live_frame(), ppu.latched_frame(), kPicture));
    EXPECT_TRUE(ppu.frame_ready());
    EXPECT_EQ(observer.lines.size(), 160u);
    EXPECT_EQ(observer.latched, 1);

    GbaPpu whole;
    // Draws from memory and latches in one call, and has to end with the same picture as 160
    // single lines followed by a latch.
    whole.latch_framebuffer(m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(), m.pal.data());
    EXPECT_EQ(0, std::memcmp(whole.latched_frame(), ppu.latched_frame(), kPicture));
}

// The latch hands over the live frame without copying it; rows a frame has not yet drawn must
// still read as the frame latched before, in both buffers and through later latches.
TEST(PpuFrames, RowsNotDrawnSinceTheLatchKeepTheLatchedPicture) {
    const PpuMemory first = scene_memory("mode3_bitmap_obj");
    const PpuMemory second = scene_memory("mode0_text_scroll");
    struct Case {
        uint32_t left, right, top, bottom;
        uint32_t lines_drawn;
    };
    // Covers no lines, one, half and all of them, then none and half with margins. In the last
    // case the frame has 163 rows: rows 2 to 81 come from the second scene, the rest from the
    // first.
    constexpr Case kCases[] = {{0, 0, 0, 0, 0},  {0, 0, 0, 0, 1},   {0, 0, 0, 0, 80},
                               {0, 0, 0, 0, 160}, {8, 8, 2, 1, 0}, {8, 8, 2, 1, 80}};
    for (const Case& c : kCases) {
        GbaPpu ppu;
        ppu.set_view_margins(c.left, c.right, c.top, c.bottom);
        const size_t stride = size_t{ppu.frame_width()} * 3;
        const size_t bytes = stride * ppu.frame_height();
        std::vector<uint8_t> expected(bytes), later(bytes);
        ppu.render(expected.data(), first.dispcnt(), first.io.data(), first.vram.data(), first.oam.data(),
                   first.pal.data());
        ppu.render(later.data(), second.dispcnt(), second.io.data(), second.vram.data(), second.oam.data(),
                   second.pal.data());
        // Builds the expected frame: the first scene with its top lines_drawn rows replaced by the
        // second. Whole strides are copied, so the side margins come along with each line.
        for (uint32_t line = 0; line < c.lines_drawn; ++line)
            std::memcpy(&expected[(line + c.top) * stride], &later[(line + c.top) * stride], stride);

        for (uint32_t line = 0; line < 160; ++line) render_line(ppu, first, line);
        ppu.mark_framebuffer_latched();
        for (uint32_t line = 0; line < c.lines_drawn; ++line) render_line(ppu, second, line);
        ppu.mark_framebuffer_latched();
        EXPECT_EQ(0, std::memcmp(ppu.latched_frame(), expected.data(), bytes)) << c.lines_drawn;
        // Latches again with nothing drawn in between. If the buffers were exchanged without
        // carrying over the undrawn rows, an older picture would come back here.
        ppu.mark_framebuffer_latched();
        EXPECT_EQ(0, std::memcmp(ppu.latched_frame(), expected.data(), bytes)) << c.lines_drawn;
        EXPECT_EQ(0, std::memcmp(ppu.live_frame(), expected.data(), bytes)) << c.lines_drawn;
    }
}

TEST(PpuFrames, RasterizationOffOnlyLatchesAffineReferences) {
    const PpuMemory m = scene_memory("mode1_affine_wrap");
    GbaPpu ppu;
    ppu.reset();  // white
    ppu.set_rasterization_enabled(false);
    // Turning rasterization off must blank both buffers at once; the white left by reset() would
    // otherwise still be shown.
    EXPECT_EQ(ppu.live_frame()[0], 0);
    EXPECT_EQ(ppu.latched_frame()[0], 0);
    render_line(ppu, m, 0);
    EXPECT_EQ(live_row(ppu, 0), std::vector<uint8_t>(kRow, 0));
    // The latches have to keep running without pixels, so that drawing can be turned on again in
    // mid-frame with references in step.
    EXPECT_TRUE(ppu.affine_latch(2).x_valid);
    ppu.mark_framebuffer_latched();
    EXPECT_TRUE(ppu.frame_ready());
    ppu.set_rasterization_enabled(true);
    render_line(ppu, m, 1);
    EXPECT_NE(live_row(ppu, 1), std::vector<uint8_t>(kRow, 0));
}

// ---- PPU0 ----

GbaPpu busy_ppu() {
    const PpuMemory m = scene_memory("obj_1d_regular");
    GbaPpu ppu;
    for (uint32_t line = 0; line < 160; ++line) render_line(ppu, m, line);
    ppu.mark_framebuffer_latched();
    ppu.tick(gba::kCyclesPerFrame * 3 + 1232 * 77 + 4 * 99 + 2, 300);
    return ppu;
}

// Gives the raw bytes, so that tests can compare two states whole or damage single fields by
// offset.
std::vector<uint8_t> payload_of(const GbaPpu& ppu) {
    kelvarune::debug::SnapshotWriter w;
    ppu.serialize(w);
    return w.data;
}

TEST(PpuSnapshot, RoundTripsTimingAndPicture) {
    const GbaPpu saved = busy_ppu();
    const std::vector<uint8_t> payload = payload_of(saved);
    // The timing part takes 23 bytes: line, dot and remainder 4 each, VCOUNT 2, the frame counter
    // 8 and the ready flag 1. The 115200 bytes of the native picture follow.
    ASSERT_EQ(payload.size(), 115223u);
    EXPECT_EQ(payload[0], 77);       // line
    EXPECT_EQ(payload[4], 99);       // dot
    EXPECT_EQ(payload[8], 2);        // remainder
    EXPECT_EQ(payload[12], 77);      // VCOUNT
    EXPECT_EQ(payload[14], 3);       // frames, low word
    EXPECT_EQ(payload[22], 1);       // frame ready
    EXPECT_EQ(0, std::memcmp(payload.data() + 23, saved.latched_frame(), kPicture));

    GbaPpu loaded;
    kelvarune::debug::SnapshotReader r(payload.data(), payload.size());
    loaded.deserialize(r);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(loaded.line(), 77u);
    EXPECT_EQ(loaded.dot(), 99u);
    EXPECT_EQ(loaded.cycle_remainder(), 2u);
    EXPECT_EQ(loaded.vcount(), 77u);
    EXPECT_EQ(loaded.frame_counter(), 3u);
    EXPECT_TRUE(loaded.frame_ready());
    EXPECT_EQ(0, std::memcmp(loaded.latched_frame(), saved.latched_frame(), kPicture));
    // Loading fills the live frame as well as the latched one, so lines not redrawn afterwards
    // still show the saved picture.
    EXPECT_EQ(0, std::memcmp(loaded.live_frame(), saved.latched_frame(), kPicture));
    // Saving the loaded PPU again must give identical bytes, which covers each stored field at
    // once.
    EXPECT_EQ(payload_of(loaded), payload);
}

TEST(PpuSnapshot, WideFrameCounterRoundTrips) {
    std::vector<uint8_t> payload = payload_of(GbaPpu{});
    // The counter fills bytes 14 to 21, lowest byte first. Byte 18 is the lowest of the high word,
    // so 0x12 there and 0x34 in byte 14 read as 0x1200000034.
    payload[18] = 0x12;  // high word
    payload[14] = 0x34;
    GbaPpu loaded;
    kelvarune::debug::SnapshotReader r(payload.data(), payload.size());
    loaded.deserialize(r);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(loaded.frame_counter(), 0x1200000034ull);
}

TEST(PpuSnapshot, ShortPayloadRestoresTimingAndBlanksPicture) {
    std::vector<uint8_t> payload = payload_of(busy_ppu());
    // Cuts the payload right after the timing fields, leaving no picture bytes. The reader reports
    // the failure, yet the timing is still taken over.
    payload.resize(23);
    GbaPpu loaded;
    loaded.reset();  // white, so a black picture shows it was restored
    kelvarune::debug::SnapshotReader r(payload.data(), payload.size());
    loaded.deserialize(r);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(loaded.line(), 77u);
    EXPECT_EQ(loaded.dot(), 99u);
    EXPECT_TRUE(loaded.frame_ready());
    EXPECT_EQ(std::vector<uint8_t>(loaded.latched_frame(), loaded.latched_frame() + kPicture),
              std::vector<uint8_t>(kPicture, 0));
}

TEST(PpuSnapshot, TruncatedTimingReadsAsZero) {
    std::vector<uint8_t> payload = payload_of(busy_ppu());
    // The dot survives because 99 fits in its low byte and the lost bytes read as zero. Zero is in
    // range for the other fields too, so the load is not refused.
    payload.resize(5);  // line and one byte of dot
    GbaPpu loaded;
    kelvarune::debug::SnapshotReader r(payload.data(), payload.size());
    loaded.deserialize(r);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(loaded.line(), 77u);
    EXPECT_EQ(loaded.dot(), 99u);
    EXPECT_EQ(loaded.vcount(), 0u);
    EXPECT_EQ(loaded.frame_counter(), 0u);
}

TEST(PpuSnapshot, OutOfRangeTimingIsRefusedAndChangesNothing) {
    const std::vector<uint8_t> good = payload_of(busy_ppu());
    struct Corruption {
        size_t offset;
        uint8_t value;
    };
    for (const Corruption c : {Corruption{0, 228}, Corruption{6, 1}, Corruption{5, 1}, Corruption{8, 4},
                               Corruption{12, 228}, Corruption{22, 2}}) {
        std::vector<uint8_t> payload = good;
        payload[c.offset] = c.value;
        GbaPpu loaded;
        loaded.tick(5000, 300);
        kelvarune::debug::SnapshotReader r(payload.data(), payload.size());
        loaded.deserialize(r);
        EXPECT_FALSE(r.ok) << "offset " << c.offset;
        EXPECT_EQ(loaded.line(), 4u) << "offset " << c.offset;
        EXPECT_EQ(loaded.dot(), 18u) << "offset " << c.offset;
        EXPECT_EQ(loaded.latched_frame()[0], 0) << "offset " << c.offset;
    }
}

TEST(PpuSnapshot, ExtendedViewRestoresOnlyTheNativeArea) {
    const PpuMemory m = scene_memory("mode5_small");
    GbaPpu saved;
    saved.set_view_margins(8, 6, 4, 2);
    for (uint32_t line = 0; line < 160; ++line) render_line(saved, m, line);
    saved.mark_framebuffer_latched();
    const std::vector<uint8_t> payload = payload_of(saved);
    const size_t stride = saved.frame_width() * 3;
    // The payload stores the picture without margins: its row y comes from row y + 4 of the wide
    // frame, starting 8 pixels in.
    for (uint32_t y = 0; y < 160; ++y)
        ASSERT_EQ(0, std::memcmp(payload.data() + 23 + y * kRow, saved.latched_frame() + (y + 4) * stride + 8 * 3, kRow));

    GbaPpu loaded;
    loaded.reset();  // white margins must survive
    loaded.set_view_margins(8, 6, 4, 2);
    // Sets frame_ready beforehand, so the check after the load shows that it was cleared, although
    // the payload itself carries a ready flag of 1.
    loaded.mark_framebuffer_latched();
    kelvarune::debug::SnapshotReader r(payload.data(), payload.size());
    loaded.deserialize(r);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(loaded.frame_ready());
    // The wide frame has 4 + 160 + 2 = 166 rows. Rows 0 to 3 and 164 to 165 are margin and stay
    // white; the others are compared inside and checked for white at both ends.
    for (uint32_t y = 0; y < 164 + 2; ++y) {
        const uint8_t* got = loaded.live_frame() + y * stride;
        if (y < 4 || y >= 164) {
            EXPECT_EQ(got[0], 0xFF) << y;
            continue;
        }
        ASSERT_EQ(0, std::memcmp(got + 8 * 3, saved.latched_frame() + y * stride + 8 * 3, kRow)) << y;
        EXPECT_EQ(got[0], 0xFF) << y;
        EXPECT_EQ(got[stride - 1], 0xFF) << y;
    }
    EXPECT_EQ(loaded.latched_frame()[stride * 10 + 100], 0xFF);  // the latched frame is untouched
}

// Margins a state cannot restore are shown black, unless the game authors them.
TEST(PpuSnapshot, ExtendedViewLoadPillarboxesUnauthoredMargins) {
    GbaPpu saved;
    const std::vector<uint8_t> payload = payload_of(saved);
    for (const int authored : {0, 1}) {
        g_ws_authored_margin_layers = authored;
        g_ws_pillarbox = 1 - authored;
        // Both sides start at 1, so the zeros expected below can only come from the load. They are
        // set again for each pass because the globals outlive the GbaPpu.
        g_ws_pillarbox_left = 1;
        g_ws_pillarbox_right = 1;
        GbaPpu loaded;
        loaded.set_view_margins(8, 8, 0, 0);
        kelvarune::debug::SnapshotReader r(payload.data(), payload.size());
        loaded.deserialize(r);
        EXPECT_EQ(g_ws_pillarbox, authored ? 0 : 1);
        EXPECT_EQ(g_ws_pillarbox_left, 0);
        EXPECT_EQ(g_ws_pillarbox_right, 0);
    }
    gba::clear_extended_view_providers();
}

TEST(PpuSnapshot, LoadInvalidatesAffineLatches) {
    PpuMemory m = scene_memory("mode1_affine_wrap");
    GbaPpu ppu;
    for (uint32_t line = 0; line < 50; ++line) render_line(ppu, m, line);
    const std::vector<uint8_t> payload = payload_of(ppu);
    kelvarune::debug::SnapshotReader r(payload.data(), payload.size());
    // Loads into the same PPU that has drawn 50 lines, so its latches are valid and advanced just
    // before and must be dropped.
    ppu.deserialize(r);
    EXPECT_FALSE(ppu.affine_latch(2).x_valid);
    EXPECT_FALSE(ppu.affine_latch(3).y_valid);
    // The next line starts again from the reference registers as they stand.
    render_line(ppu, m, 50);
    EXPECT_EQ(live_row(ppu, 50), direct_row(m, 50, reg28(m, 0x28), reg28(m, 0x2C)));
}

}  // namespace

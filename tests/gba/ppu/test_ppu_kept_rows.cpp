// Rows kept from their last drawing while their registers and the video write count stand: a
// PPU that keeps rows must show, frame after frame, what one that draws every row shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/snapshot.h"
#include "gba/ppu/gba_ppu.h"
#include "support/ppu/ppu_scenes.h"

namespace {

using gba::GbaPpu;
using kvtest::PpuMemory;
using kvtest::PpuScene;

// Length in bytes of one whole picture, so a single comparison covers it from the first row to the
// last.
constexpr size_t kPicture = gba::kScreenHeight * gba::kNativeRowBytes;

// Called before each line of a frame; true when it changed video memory (the bus would count it).
using LineChange = std::function<bool(PpuMemory&, uint32_t line)>;

// Two PPUs fed the same memory and registers, line by line. Only keeping is given the write count;
// drawing has none and supplies the reference picture.
struct Pair {
    uint64_t video_writes = 0;
    GbaPpu keeping;
    GbaPpu drawing;

    // The PPU gets the address of this object's own counter, so a Pair has to stay where it was
    // built.
    Pair() { keeping.watch_video_writes(&video_writes); }

    void frame(const PpuScene& scene, PpuMemory& m, const LineChange& change) {
        for (uint32_t line = 0; line < gba::kScreenHeight; ++line) {
            // The change runs once per line, ahead of both PPUs, and the count rises before either
            // draws; raised later, it would let keeping show a stale row. The first test skips an
            // empty change, since calling an empty std::function throws.
            if (change && change(m, line)) ++video_writes;
            for (GbaPpu* ppu : {&keeping, &drawing}) {
                // The hook runs twice per line on the same memory, once for each PPU, so it must
                // set values rather than add to them, or the two would draw from different
                // contents.
                if (scene.before_line) scene.before_line(m, *ppu, line);
                ppu->render_scanline(line, m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(), m.pal.data());
            }
        }
        keeping.mark_framebuffer_latched();
        drawing.mark_framebuffer_latched();
    }
    bool same() const { return std::memcmp(keeping.latched_frame(), drawing.latched_frame(), kPicture) == 0; }
};

// What changes before a line of the second frame.
struct Change {
    const char* name;
    LineChange apply;
};

bool at_line_0(uint32_t line) { return line == 0; }

const Change kChanges[] = {
    {"nothing", nullptr},
    {"vram", [](PpuMemory& m, uint32_t line) {
         if (!at_line_0(line)) return false;
         for (size_t i = 0; i < m.vram.size(); i += 7) m.vram[i] = static_cast<uint8_t>(m.vram[i] + 0x11);
         return true;
     }},
    {"palette", [](PpuMemory& m, uint32_t line) {
         if (!at_line_0(line)) return false;
         for (size_t i = 0; i < m.pal.size(); i += 2) m.pal[i] ^= 0x15;
         return true;
     }},
    {"oam", [](PpuMemory& m, uint32_t line) {
         if (!at_line_0(line)) return false;
         // Byte 2 of an entry is the low part of the object's x: 254 becomes 3, as the carry into
         // bit 8 is dropped.
         for (size_t i = 0; i < m.oam.size(); i += 8) m.oam[i + 2] = static_cast<uint8_t>(m.oam[i + 2] + 5);
         return true;
     }},
    {"scroll", [](PpuMemory& m, uint32_t line) {
         // A register write is not counted as a video write, hence the false: keeping has to
         // notice the new scroll from the registers themselves.
         if (at_line_0(line)) m.io16(0x10, static_cast<uint16_t>(m.io16(0x10) + 3));
         return false;
     }},
    {"effects", [](PpuMemory& m, uint32_t line) {
         if (at_line_0(line)) {
             m.io16(0x50, static_cast<uint16_t>(m.io16(0x50) ^ 0x00FF));
             m.io16(0x54, static_cast<uint16_t>(m.io16(0x54) ^ 9));
         }
         return false;
     }},
    {"dispcnt", [](PpuMemory& m, uint32_t line) {
         if (at_line_0(line)) m.io16(0, static_cast<uint16_t>(m.dispcnt() ^ 0x1300));
         return false;
     }},
    {"affine_reference", [](PpuMemory& m, uint32_t line) {
         // 0x300 is three pixels, since the reference point has 8 fraction bits; the mask holds
         // the value to 28 bits.
         if (at_line_0(line)) m.io32(0x28, (static_cast<uint32_t>(m.io16(0x28)) + 0x300) & 0x0FFFFFFF);
         return false;
     }},
    {"vram_mid_frame", [](PpuMemory& m, uint32_t line) {
         // Rows 0 to 79 are already drawn when the count rises, so the frame after must draw them
         // anew although the count no longer moves.
         if (line != 80) return false;
         for (size_t i = 3; i < m.vram.size(); i += 5) m.vram[i] ^= 0x5A;
         return true;
     }},
    {"scroll_every_line", [](PpuMemory& m, uint32_t line) {
         m.io16(0x14, static_cast<uint16_t>(line * 3));
         return false;
     }},
};

TEST(PpuKeptRows, EveryChangeOfEveryScene) {
    for (const PpuScene& scene : kvtest::ppu_scenes()) {
        for (const Change& change : kChanges) {
            // Memory and PPUs are built afresh for each combination, so no edit leaks into the
            // next one.
            PpuMemory m;
            scene.build(m);
            Pair pair;
            pair.frame(scene, m, nullptr);
            ASSERT_TRUE(pair.same()) << scene.name << " first frame";
            pair.frame(scene, m, change.apply);
            ASSERT_TRUE(pair.same()) << scene.name << " " << change.name;
            pair.frame(scene, m, nullptr);
            ASSERT_TRUE(pair.same()) << scene.name << " " << change.name << ", the frame after";
        }
    }
}

PpuMemory scene_memory(const char* name) {
    PpuMemory m;
    for (const PpuScene& scene : kvtest::ppu_scenes())
        if (std::string(scene.name) == name) scene.build(m);
    return m;
}

// An unknown name falls back to the first scene, so the list must not be empty; scene_memory()
// instead returns memory no scene has built.
const PpuScene& scene_named(const char* name) {
    for (const PpuScene& scene : kvtest::ppu_scenes())
        if (std::string(scene.name) == name) return scene;
    return kvtest::ppu_scenes().front();
}

// Memory changed behind the count's back shows only once it is counted: rows really are kept.
TEST(PpuKeptRows, UncountedMemoryChangeIsNotSeenUntilCounted) {
    const PpuScene& scene = scene_named("mode0_text_scroll");
    PpuMemory m = scene_memory("mode0_text_scroll");
    Pair pair;
    pair.frame(scene, m, nullptr);
    // A copy, because the PPU's own buffers are drawn into again by the next frame.
    const std::vector<uint8_t> first(pair.keeping.latched_frame(), pair.keeping.latched_frame() + kPicture);
    for (size_t i = 0; i < m.pal.size(); ++i) m.pal[i] ^= 0x3C;
    pair.frame(scene, m, nullptr);
    EXPECT_FALSE(pair.same());
    EXPECT_EQ(std::memcmp(pair.keeping.latched_frame(), first.data(), kPicture), 0);
    ++pair.video_writes;
    pair.frame(scene, m, nullptr);
    EXPECT_TRUE(pair.same());
}

// Video memory at other addresses is other memory, whatever the count says.
TEST(PpuKeptRows, OtherVideoMemoryIsDrawn) {
    const PpuScene& scene = scene_named("mode0_text_scroll");
    PpuMemory m = scene_memory("mode0_text_scroll");
    PpuMemory other = scene_memory("mode0_text_scroll");
    for (size_t i = 0; i < other.pal.size(); ++i) other.pal[i] ^= 0x3C;
    Pair pair;
    pair.frame(scene, m, nullptr);
    // The count stays at 0 and the registers are equal; only the addresses and the palette
    // contents tell the two memories apart.
    pair.frame(scene, other, nullptr);
    EXPECT_TRUE(pair.same());
    pair.frame(scene, m, nullptr);
    EXPECT_TRUE(pair.same());
}

std::vector<uint8_t> payload_of(const GbaPpu& ppu) {
    kelvarune::debug::SnapshotWriter w;
    ppu.serialize(w);
    return w.data;
}

// Whatever puts other bytes into the frame buffers leaves no row to keep.
struct Rewrite {
    const char* name;
    void (*apply)(GbaPpu& ppu, const PpuMemory& other);
};

const Rewrite kRewrites[] = {
    {"reset", [](GbaPpu& ppu, const PpuMemory&) { ppu.reset(); }},
    {"state_load",
     [](GbaPpu& ppu, const PpuMemory& other) {
         // A separate PPU draws the other scene, so the loaded state carries a picture that the
         // rows kept so far do not match.
         GbaPpu saved;
         saved.latch_framebuffer(other.dispcnt(), other.io.data(), other.vram.data(), other.oam.data(),
                                 other.pal.data());
         const std::vector<uint8_t> payload = payload_of(saved);
         kelvarune::debug::SnapshotReader r(payload.data(), payload.size());
         ppu.deserialize(r);
     }},
    {"whole_frame_latch",
     [](GbaPpu& ppu, const PpuMemory& other) {
         ppu.latch_framebuffer(other.dispcnt(), other.io.data(), other.vram.data(), other.oam.data(), other.pal.data());
     }},
    {"rasterization_off_and_on",
     [](GbaPpu& ppu, const PpuMemory&) {
         ppu.set_rasterization_enabled(false);
         ppu.set_rasterization_enabled(true);
     }},
};

TEST(PpuKeptRows, RewrittenFrameBuffersAreDrawnAgain) {
    const PpuScene& scene = scene_named("mode0_text_scroll");
    const PpuMemory other = scene_memory("mode3_bitmap_obj");
    for (const Rewrite& rewrite : kRewrites) {
        PpuMemory m = scene_memory("mode0_text_scroll");
        Pair pair;
        pair.frame(scene, m, nullptr);
        rewrite.apply(pair.keeping, other);
        // Both PPUs are rewritten alike, so a later difference can come only from rows that
        // keeping wrongly held on to.
        rewrite.apply(pair.drawing, other);
        pair.frame(scene, m, nullptr);
        EXPECT_TRUE(pair.same()) << rewrite.name;
    }
}

}  // namespace

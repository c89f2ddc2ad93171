// Lines the PPU keeps while their registers and the bus's video write count stand, fed by the
// paths that really write video memory: translated code's stores through the bridge, the bus's
// own stores (the interpreter's, DMA's, the BIOS calls'), DMA and a loaded state. Beside the
// bus's PPU, which keeps lines as the session's does, a second PPU draws every line of the same
// frames; the two pictures must never differ.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/snapshot.h"
#include "runtime/runtime_arm.h"
#include "support/machine/bridge_machine.h"
#include "support/ppu/ppu_scenes.h"

namespace {

using gba::GbaPpu;

constexpr size_t kPicture = gba::kScreenHeight * gba::kNativeRowBytes;
constexpr uint32_t kMidLine = 77;

struct Console {
    kvtest::BridgeMachine machine;
    GbaPpu drawing;

    Console() { machine.ppu().watch_video_writes(&machine.bus().video_writes); }

    gba::GbaBus& bus() { return machine.bus(); }
    GbaPpu& keeping() { return machine.ppu(); }

    // A scene's memory and registers, put in place as a loaded game would have them.
    void show(const kvtest::PpuScene& scene) {
        kvtest::PpuMemory m;
        scene.build(m);
        std::memcpy(bus().io.regs, m.io.data(), 0x60);
        std::memcpy(bus().vram, m.vram.data(), gba::kVramSize);
        std::memcpy(bus().oam, m.oam.data(), gba::kOamSize);
        std::memcpy(bus().palette, m.pal.data(), gba::kPaletteSize);
        ++bus().video_writes;
    }

    template <typename Change>
    void frame(Change&& change) {
        for (uint32_t line = 0; line < gba::kScreenHeight; ++line) {
            change(*this, line);
            for (GbaPpu* ppu : {&keeping(), &drawing})
                ppu->render_scanline(line, bus().io.read16(0), bus().io.regs, bus().vram, bus().oam, bus().palette);
        }
        keeping().mark_framebuffer_latched();
        drawing.mark_framebuffer_latched();
    }
    void still_frame() {
        frame([](Console&, uint32_t) {});
    }
    std::vector<uint8_t> picture() const { return {drawing.latched_frame(), drawing.latched_frame() + kPicture}; }
    bool same() { return std::memcmp(keeping().latched_frame(), drawing.latched_frame(), kPicture) == 0; }
};

// ---- video memory writers ----

struct VideoArea {
    const char* name;
    uint32_t base;
    uint32_t size;
};

constexpr VideoArea kAreas[] = {
    {"palette", 0x05000000, gba::kPaletteSize},
    {"vram", 0x06000000, gba::kVramSize},
    {"oam", 0x07000000, gba::kOamSize},
};

uint8_t* area_bytes(gba::GbaBus& bus, const VideoArea& a) {
    return a.base == 0x05000000 ? bus.palette : a.base == 0x06000000 ? bus.vram : bus.oam;
}

// Each unit of the area as it is now, changed, stored by `store`.
template <typename Store>
void rewrite_area(gba::GbaBus& bus, const VideoArea& a, uint32_t width, Store&& store) {
    const uint8_t* bytes = area_bytes(bus, a);
    for (uint32_t off = 0; off < a.size; off += width) {
        uint32_t v = 0;
        std::memcpy(&v, bytes + off, width);
        store(a.base + off, width, v ^ 0x35A5C31Fu);
    }
}

void bridge_store(uint32_t address, uint32_t width, uint32_t value) {
    if (width == 1) bus_write_u8(address, static_cast<uint8_t>(value));
    if (width == 2) bus_write_u16(address, static_cast<uint16_t>(value));
    if (width == 4) bus_write_u32(address, value);
}

void bus_store(gba::GbaBus& bus, uint32_t address, uint32_t width, uint32_t value) {
    if (width == 1) bus.write8(address, static_cast<uint8_t>(value));
    if (width == 2) bus.write16(address, static_cast<uint16_t>(value));
    if (width == 4) bus.write32(address, value);
}

// Immediate 32-bit DMA 3 of the area's changed bytes, staged in EWRAM, which the renderer does not read.
void dma_area(gba::GbaBus& bus, const VideoArea& a) {
    const uint8_t* bytes = area_bytes(bus, a);
    for (uint32_t off = 0; off < a.size; ++off) bus.ewram[off] = static_cast<uint8_t>(bytes[off] ^ 0x5C);
    bus.write32(0x040000D4, 0x02000000);
    bus.write32(0x040000D8, a.base);
    bus.write32(0x040000DC, (a.size / 4) | (0x8400u << 16));
}

std::vector<uint8_t> bus_payload(const gba::GbaBus& bus) {
    kelvarune::debug::SnapshotWriter w;
    bus.serialize(w);
    return w.data;
}

// A state whose area differs from the running one, loaded over it.
void load_area(gba::GbaBus& bus, const VideoArea& a) {
    uint8_t* bytes = area_bytes(bus, a);
    const std::vector<uint8_t> running(bytes, bytes + a.size);
    for (uint32_t off = 0; off < a.size; ++off) bytes[off] ^= 0x3C;
    const std::vector<uint8_t> saved = bus_payload(bus);
    std::memcpy(bytes, running.data(), a.size);
    kelvarune::debug::SnapshotReader r(saved.data(), saved.size());
    ASSERT_TRUE(bus.deserialize(r));
}

enum class Writer { kBridge8, kBridge16, kBridge32, kBus8, kBus16, kBus32, kDma, kStateLoad };

struct WriterRow {
    const char* name;
    Writer writer;
};

constexpr WriterRow kWriters[] = {
    {"bridge_u8", Writer::kBridge8}, {"bridge_u16", Writer::kBridge16}, {"bridge_u32", Writer::kBridge32},
    {"bus_write8", Writer::kBus8},   {"bus_write16", Writer::kBus16},   {"bus_write32", Writer::kBus32},
    {"dma", Writer::kDma},           {"state_load", Writer::kStateLoad},
};

void write_area(Console& c, Writer writer, const VideoArea& a) {
    gba::GbaBus& bus = c.bus();
    switch (writer) {
    case Writer::kBridge8: return rewrite_area(bus, a, 1, bridge_store);
    case Writer::kBridge16: return rewrite_area(bus, a, 2, bridge_store);
    case Writer::kBridge32: return rewrite_area(bus, a, 4, bridge_store);
    case Writer::kBus8:
    case Writer::kBus16:
    case Writer::kBus32: {
        const uint32_t width = writer == Writer::kBus8 ? 1 : writer == Writer::kBus16 ? 2 : 4;
        return rewrite_area(bus, a, width, [&bus](uint32_t at, uint32_t w, uint32_t v) { bus_store(bus, at, w, v); });
    }
    case Writer::kDma: return dma_area(bus, a);
    case Writer::kStateLoad: return load_area(bus, a);
    }
}

// Scenes that show what the area holds: objects for OAM, tiles and maps for VRAM.
const char* const kScenes[] = {"mode0_text_scroll", "mode1_affine_wrap", "obj_2d_affine", "mode3_bitmap_obj",
                               "windows"};

const kvtest::PpuScene& scene_named(const std::string& name) {
    for (const kvtest::PpuScene& scene : kvtest::ppu_scenes())
        if (name == scene.name) return scene;
    ADD_FAILURE() << "no scene " << name;
    return kvtest::ppu_scenes().front();
}

// Every writer of every area, at the start of a frame and in its middle: the kept lines equal
// the drawn ones, and from the written line on every line that reads the area is drawn again,
// so that a writer that forgot to count its store fails here. Lines with no object read no OAM.
TEST(KeptRowsWrites, EveryWriterOfEveryVideoArea) {
    for (const char* scene_name : kScenes) {
        const kvtest::PpuScene& scene = scene_named(scene_name);
        for (const WriterRow& w : kWriters) {
            for (const VideoArea& a : kAreas) {
                for (uint32_t at : {0u, kMidLine}) {
                    const std::string what = std::string(scene_name) + " " + w.name + " " + a.name + " at line " +
                                             std::to_string(at);
                    Console c;
                    c.show(scene);
                    c.still_frame();
                    c.still_frame();
                    ASSERT_TRUE(c.same()) << what;
                    const uint64_t drawn = c.keeping().rows_drawn();
                    c.frame([&](Console& console, uint32_t line) {
                        if (line == at) write_area(console, w.writer, a);
                    });
                    EXPECT_TRUE(c.same()) << what;
                    const bool read = a.base != 0x07000000 || (c.bus().io.read16(0) & 0x9000) != 0;
                    EXPECT_EQ(c.keeping().rows_drawn() - drawn, read ? gba::kScreenHeight - at : 0) << what;
                    c.still_frame();
                    EXPECT_TRUE(c.same()) << what << ", the frame after";
                }
            }
        }
    }
}

// ---- registers ----

struct RegisterChange {
    const char* name;
    void (*apply)(Console& c, uint32_t line);
};

const RegisterChange kRegisterChanges[] = {
    {"scroll_at_start", [](Console& c, uint32_t line) {
         if (line == 0) c.bus().write16(0x04000010, static_cast<uint16_t>(c.bus().io.read16(0x10) + 5));
     }},
    {"scroll_every_line", [](Console& c, uint32_t line) {
         c.bus().write16(0x04000014, static_cast<uint16_t>(line * 3));
     }},
    {"dispcnt_mid_frame", [](Console& c, uint32_t line) {
         if (line == kMidLine) c.bus().write16(0x04000000, static_cast<uint16_t>(c.bus().io.read16(0) ^ 0x1F00));
     }},
    {"blend_mid_frame", [](Console& c, uint32_t line) {
         if (line != kMidLine) return;
         c.bus().write16(0x04000050, 0x3F41);
         c.bus().write16(0x04000052, 0x0A06);
     }},
    {"window_mid_frame", [](Console& c, uint32_t line) {
         if (line != kMidLine) return;
         c.bus().write16(0x04000040, 0x2090);
         c.bus().write16(0x04000044, 0x10A0);
         c.bus().write16(0x04000048, 0x0013);
         c.bus().write16(0x04000000, static_cast<uint16_t>(c.bus().io.read16(0) | 0x2000));
     }},
    // The reference written mid-frame is latched from the next line on; the PPU drawing every
    // line is told of the write as the I/O block tells the bus's.
    {"bg2_reference_mid_frame", [](Console& c, uint32_t line) {
         if (line != kMidLine) return;
         c.bus().write32(0x04000028, 0x00001300);
         c.bus().write32(0x0400002C, 0x00000900);
         c.drawing.note_affine_reference_write(2, false);
         c.drawing.note_affine_reference_write(2, true);
     }},
    {"bg2_matrix_mid_frame", [](Console& c, uint32_t line) {
         if (line == kMidLine) c.bus().write16(0x04000026, static_cast<uint16_t>(c.bus().io.read16(0x26) + 0x20));
     }},
};

TEST(KeptRowsWrites, RegisterWritesOfEveryScene) {
    for (const kvtest::PpuScene& scene : kvtest::ppu_scenes()) {
        if (scene.before_line) continue;  // those scenes change registers of their own
        for (const RegisterChange& change : kRegisterChanges) {
            const std::string what = std::string(scene.name) + " " + change.name;
            Console c;
            c.show(scene);
            c.still_frame();
            c.frame(change.apply);
            EXPECT_TRUE(c.same()) << what;
            c.frame(change.apply);
            EXPECT_TRUE(c.same()) << what << ", again";
            c.still_frame();
            EXPECT_TRUE(c.same()) << what << ", the frame after";
        }
    }
}

// VRAM written while a frame is drawn, then written back before the next one: every line shows
// what the drawing PPU shows, and the lines below the write are drawn again.
TEST(KeptRowsWrites, VramWrittenBackKeepsTheLinesThatShowedIt) {
    for (const char* scene_name : kScenes) {
        Console c;
        c.show(scene_named(scene_name));
        c.still_frame();
        const std::vector<uint8_t> before(c.bus().vram, c.bus().vram + gba::kVramSize);
        c.frame([](Console& console, uint32_t line) {
            if (line == kMidLine) write_area(console, Writer::kBridge32, kAreas[1]);
        });
        EXPECT_TRUE(c.same()) << scene_name;
        const uint64_t drawn = c.keeping().rows_drawn();
        c.frame([&](Console&, uint32_t line) {
            if (line != 0) return;
            for (uint32_t off = 0; off < gba::kVramSize; off += 2)
                bus_write_u16(0x06000000 + off, static_cast<uint16_t>(before[off] | before[off + 1] << 8));
        });
        EXPECT_TRUE(c.same()) << scene_name;
        EXPECT_GE(c.keeping().rows_drawn() - drawn, gba::kScreenHeight - kMidLine) << scene_name;
    }
}

// ---- a still scene ----

// A game copies its OAM and palette buffers every blanking time, changed or not.
TEST(KeptRowsWrites, SameBytesWrittenAgainKeepEveryLine) {
    for (const char* scene_name : kScenes) {
        Console c;
        c.show(scene_named(scene_name));
        c.still_frame();
        const uint64_t kept = c.keeping().rows_kept();
        c.frame([](Console& console, uint32_t line) {
            if (line != 0) return;
            gba::GbaBus& bus = console.bus();
            for (const VideoArea& a : kAreas) {
                const uint8_t* bytes = area_bytes(bus, a);
                std::memcpy(bus.ewram, bytes, a.size);
                bus.write32(0x040000D4, 0x02000000);
                bus.write32(0x040000D8, a.base);
                bus.write32(0x040000DC, (a.size / 4) | (0x8400u << 16));
            }
        });
        EXPECT_EQ(c.keeping().rows_kept() - kept, gba::kScreenHeight) << scene_name;
        EXPECT_TRUE(c.same()) << scene_name;
    }
}

TEST(KeptRowsWrites, StillSceneDrawsNoLineUntilSomethingChanges) {
    Console c;
    c.show(scene_named("obj_2d_affine"));
    c.still_frame();
    EXPECT_EQ(c.keeping().rows_drawn(), gba::kScreenHeight);
    EXPECT_EQ(c.keeping().rows_kept(), 0u);
    const std::vector<uint8_t> first = c.picture();
    c.still_frame();
    EXPECT_EQ(c.keeping().rows_drawn(), gba::kScreenHeight);
    EXPECT_EQ(c.keeping().rows_kept(), gba::kScreenHeight);
    EXPECT_TRUE(c.same());
    EXPECT_TRUE(c.picture() == first);
    // New colours redraw the whole frame after them.
    c.frame([](Console& console, uint32_t line) {
        if (line == 0) rewrite_area(console.bus(), kAreas[0], 2, bridge_store);
    });
    EXPECT_EQ(c.keeping().rows_drawn(), 2 * gba::kScreenHeight);
    EXPECT_TRUE(c.same());
    EXPECT_TRUE(c.picture() != first);
}

}  // namespace

#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gba {
class GbaPpu;
}

// Synthetic PPU inputs: register bytes, VRAM, OAM and palette written directly.
namespace kvtest {

struct PpuMemory {
    std::vector<uint8_t> io = std::vector<uint8_t>(0x400, 0);
    std::vector<uint8_t> vram = std::vector<uint8_t>(0x18000, 0);
    std::vector<uint8_t> oam = std::vector<uint8_t>(0x400, 0);
    std::vector<uint8_t> pal = std::vector<uint8_t>(0x400, 0);

    void io16(uint32_t offset, uint16_t v);
    void io32(uint32_t offset, uint32_t v);
    uint16_t io16(uint32_t offset) const;
    uint16_t dispcnt() const { return io16(0); }
    void bg_colour(uint32_t index, uint16_t c);
    void obj_colour(uint32_t index, uint16_t c);
    void vram16(uint32_t addr, uint16_t v);
    // OAM entry `index` (attributes 0-2) and affine group `group` (PA, PB, PC, PD).
    void obj(uint32_t index, uint16_t a0, uint16_t a1, uint16_t a2);
    void obj_affine(uint32_t group, int16_t pa, int16_t pb, int16_t pc, int16_t pd);
    // Hides all 128 objects (attribute 0 = disabled).
    void hide_all_objects();
};

constexpr uint16_t rgb15(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>((r & 31) | ((g & 31) << 5) | ((b & 31) << 10));
}

struct PpuScene {
    const char* name;
    void (*build)(PpuMemory&);
    // Called before each line is rendered (mid-frame register changes); may be null.
    void (*before_line)(PpuMemory&, gba::GbaPpu&, uint32_t line);
};

const std::vector<PpuScene>& ppu_scenes();

// Renders the 240 x 160 frame line by line through a fresh GbaPpu, as HBlank rendering does.
std::vector<uint8_t> render_scene(const PpuScene& scene);

}  // namespace kvtest

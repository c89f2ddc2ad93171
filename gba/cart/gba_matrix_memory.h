#pragma once
#include <cstdint>

namespace kelvarune::debug {
struct SnapshotReader;
struct SnapshotWriter;
}  // namespace kelvarune::debug

namespace gba {

// The bank mapper of cartridges whose image exceeds the 32 MiB window: the first 8 KiB of the
// window are sixteen 512-byte slots, each showing a page of the whole image that the game picks.
// Inactive, translation is a bounds check against the image.
class GbaMatrixMemory {
public:
    static constexpr uint32_t kSlotSize = 512;
    static constexpr uint32_t kSlots = 16;
    static constexpr uint32_t kAperture = kSlotSize * kSlots;

    GbaMatrixMemory();

    void configure(const uint8_t* image, uint64_t size);
    void reset();
    bool translate(uint64_t offset, uint64_t n, uint64_t* out) const;
    static bool is_register_address(uint32_t address);
    void write16(uint32_t address, uint16_t value);
    void write32(uint32_t address, uint32_t value);
    void write_register(uint32_t select, uint32_t value);
    bool remap();

    void serialize(kelvarune::debug::SnapshotWriter& w) const;
    // Reads the mapper payload into a copy; a truncated one leaves the mapper unchanged (false).
    bool deserialize(kelvarune::debug::SnapshotReader& r);

    bool active = false;
    uint64_t rom_size = 0;
    uint32_t command = 0;
    uint32_t source = 0;
    uint32_t dest = 0;
    uint32_t length = 0;
    uint32_t remap_count = 0;
    uint32_t high_water = 0;
    uint32_t map[kSlots] = {};

private:
    void reset_registers();
    void power_on_mapping();
    uint32_t stored_register(uint32_t select) const;
};

}  // namespace gba

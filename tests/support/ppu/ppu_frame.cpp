/*
 * Saves the PPU, patches the counter's bytes and loads the result, so the other saved fields come
 * back unchanged.
 */
#include "support/ppu/ppu_frame.h"

#include "base/snapshot.h"
#include "gba/ppu/gba_ppu.h"

namespace kvtest {

void set_ppu_frame(gba::GbaPpu& ppu, uint64_t frame) {
    kelvarune::debug::SnapshotWriter w;
    ppu.serialize(w);
    // Little-endian: frame 0x0102 puts 0x02 at byte 14.
    for (int k = 0; k < 8; ++k) w.data[14 + k] = static_cast<uint8_t>(frame >> (8 * k));
    kelvarune::debug::SnapshotReader r(w.data.data(), w.data.size());
    ppu.deserialize(r);
}

}  // namespace kvtest

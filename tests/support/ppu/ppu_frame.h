#pragma once

#include <cstdint>

namespace gba {
class GbaPpu;
}

namespace kvtest {

// Sets the PPU's frame counter through its own serialized payload (line, dot, remainder, VCOUNT,
// frames), as a loaded state would.
void set_ppu_frame(gba::GbaPpu& ppu, uint64_t frame);

}  // namespace kvtest

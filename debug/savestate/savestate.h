#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/snapshot.h"

namespace kelvarune::debug {

// The "GBAS" savestate container: a header tied to one ROM, then tagged sections (CPU0, BUS0,
// IO_0, AUD0, SAV0, PPU0, META and, with mod state providers, MODS). Version 2 is written;
// versions 1 and 2 are read.
inline constexpr uint32_t kStateMagic = 0x53414247;  // "GBAS"
inline constexpr uint32_t kStateVersion = 2;

// Larger than any container the writer can make (the machine and 32 mod payloads of 4 MiB); a
// bigger file is refused before it is read.
inline constexpr uint64_t kMaxStateBytes = 160ull << 20;

bool save_state_bytes(std::vector<uint8_t>* out, const SnapshotContext& ctx, std::string* error);
// Checks the whole container, every section's payload and the mod state before it changes
// anything; a refused state leaves the machine as it was, with an error naming what failed.
bool load_state_bytes(const uint8_t* data, uint64_t size, const SnapshotContext& ctx, std::string* error);

// Through path + ".tmp", flushed to disk, then moved over `path` keeping the previous copy
// until the move succeeded.
bool save_state(const std::string& path, const SnapshotContext& ctx, std::string* error);
bool load_state(const std::string& path, const SnapshotContext& ctx, std::string* error);

}  // namespace kelvarune::debug

#pragma once
// A whole console run in this process from the BIOS's reset, on the translated or on the
// interpreted path, recording the machine at every presented frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/runtime_arm.h"

namespace kvtest {

struct FrameRecord {
    ArmCpuState cpu;
    uint64_t cycles;   // since the reset
    uint64_t memory;   // hash of EWRAM, IWRAM, I/O, palette, VRAM and OAM
    uint64_t picture;  // hash of the frame latched at the last VBlank
    bool operator==(const FrameRecord& o) const {
        return std::memcmp(&cpu, &o.cpu, sizeof cpu) == 0 && cycles == o.cycles && memory == o.memory &&
               picture == o.picture;
    }
};

struct Run {
    std::vector<FrameRecord> frames;  // empty when not recorded
    size_t presented = 0;
    std::vector<uint8_t> last_picture;
    ArmCpuState cpu{};
    uint64_t translated_entries = 0;  // translated functions entered from their first instruction
    uint64_t ram_entries = 0;         // of them, native-RAM templates entered at a copy in work RAM
    uint64_t stack_unwinds = 0;       // presents that unwound the guest for want of host stack
    double seconds = 0;               // host time of the guest run itself
};

// Runs until `frames` frames were presented. `interpret` runs every instruction in the
// interpreter, as KELVARUNE_FORCE_INTERP=1 does; `keep_records` records every frame.
Run run(const std::vector<uint8_t>& rom, const std::vector<uint8_t>& bios, bool interpret, size_t frames,
        bool keep_records = true);

}  // namespace kvtest

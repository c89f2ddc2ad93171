#pragma once
// A whole console run in this process from the BIOS's reset, on the translated, the interpreted
// or the self-healing path, recording the machine at every presented frame.
#include <cstddef>
#include <cstdint>
#include <array>
#include <cstring>
#include <string>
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
    uint64_t overlays_adopted = 0;    // self-heal overlays active at the end
    uint64_t bridged_insns = 0;       // instructions the interpreter bridge ran
    bool settled = false;             // with a heal cache: no compile was left when it ended
    uint64_t rows_drawn = 0;          // visible lines the PPU drew
    uint64_t rows_kept = 0;           // visible lines it kept from their last drawing
    std::array<uint32_t, 8> results{};  // the guest's first KV_RESULTS words at the end
};

enum class Path {
    kTranslated,   // the linked translation, the bridge where it misses
    kInterpreted,  // every instruction in the interpreter, as KELVARUNE_FORCE_INTERP=1 does
    kSelfHeal,     // no translation: misses are built by tcc in the background and adopted
};

// Whether the self-heal path can run here: it builds its overlays with tcc.
bool self_heal_available();

// Runs on `path` until `frames` frames were presented; `keep_records` records every frame. The
// self-heal path leaves empty dispatch tables registered: a caller that runs translated code
// afterwards registers its translation again. Given a `heal_cache` folder, self-heal keeps its
// cache there, and the run goes on past `frames` until no compile is queued or running, as a
// long session would (for at most kSettleSeconds of host time). Without one, the run waits at
// its middle frame for the compiles queued so far, so that what they built is adopted while the
// run goes on however fast the run and however busy the machine.
Run run(const std::vector<uint8_t>& rom, const std::vector<uint8_t>& bios, Path path, size_t frames,
        bool keep_records = true, const std::string& heal_cache = {});
constexpr int kSettleSeconds = 120;

}  // namespace kvtest

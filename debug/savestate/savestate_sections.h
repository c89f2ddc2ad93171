#pragma once
// Payload codecs of the savestate container's sections.
#include <cstdint>

#include "base/snapshot.h"

namespace gba {
class GbaAudio;
}

namespace kelvarune::debug {

constexpr uint32_t section_tag(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

// AUD0: taken whole only when it reads back complete and in range.
void write_audio_section(SnapshotWriter& w, const gba::GbaAudio& audio);
bool read_audio_section(SnapshotReader& r, gba::GbaAudio& audio);

// CPU0: the 45 words of the guest CPU, then the call-return stack's depth and entries.
void write_cpu_section(SnapshotWriter& w);
// The payload holds every entry it declares and the CPU is in one of its seven modes.
bool cpu_section_valid(const uint8_t* payload, uint64_t size);
// Keeps the first 1024 entries, as deep as the call-return stack goes.
void read_cpu_section(SnapshotReader r);

}  // namespace kelvarune::debug

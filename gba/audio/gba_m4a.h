#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gba {

class GbaBus;

// Where the engine keeps the pointer to its SoundInfo record.
constexpr uint32_t kMp2kSoundInfoPointer = 0x03007FF0;

// One place where the MP2K sound engine's code was found in the ROM image.
struct Mp2kSig {
    uint64_t rom_offset = 0;
    uint32_t info_word = 0;  // the engine's RAM code address; bit 0 marks Thumb code
};

// The engine's signatures in ROM order, at most four, each info word once.
std::vector<Mp2kSig> mp2k_detect(const uint8_t* rom, size_t size);

// Appends a JSON object with the live SoundInfo record and its 12 channels, read through the bus.
void mp2k_dump_live(GbaBus& bus, std::string& out);

}  // namespace gba

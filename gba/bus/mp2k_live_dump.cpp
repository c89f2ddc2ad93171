// The live dump reads the engine's state through the bus, so it sits above the bus.
#include "gba/audio/gba_m4a.h"

#include <algorithm>
#include <cstdio>

#include "base/text_format.h"
#include "gba/bus/gba_bus.h"

namespace gba {

namespace {

using kelvarune::appendf;

constexpr uint32_t kSoundInfoIdent = 0x68736D54;  // "Tmsh"
constexpr uint32_t kChannels = 12;
constexpr uint32_t kChannelStride = 64;
// Channel k starts at 80 + 64 * k from the SoundInfo address, so the twelve records end at offset
// 848.
constexpr uint32_t kFirstChannel = 80;

bool in_work_ram(uint32_t address) { return (address >> 24) == 2 || (address >> 24) == 3; }

const char* boolean(bool v) { return v ? "true" : "false"; }

bool in_range(uint32_t a, uint32_t lo, uint32_t hi) { return a >= lo && a <= hi; }

struct WaveView {
    bool region_ok = false;
    bool header_ok = false;
    bool loop = false;
    uint32_t size = 0;
    uint32_t loop_start = 0;
};

// An address outside work RAM and cartridge space is not followed; the view then keeps its zero
// defaults, which the dump prints as they are.
WaveView read_wave(GbaBus& bus, uint32_t wav) {
    WaveView w;
    w.region_ok = in_range(wav, 0x02000000, 0x03FFFFFF) || in_range(wav >> 24, 8, 13);
    if (!w.region_ok) return w;
    w.loop = bus.read16(wav + 2) >= 0x4000;
    w.loop_start = bus.read32(wav + 8);
    w.size = bus.read32(wav + 12);
    // A size from 1 byte to 16 MiB is plausible, and the loop start may equal the size but not
    // pass it.
    w.header_ok = w.size >= 1 && w.size <= 0x1000000 && w.size >= w.loop_start;
    return w;
}

// True when the channel is corrupt.
bool dump_channel(GbaBus& bus, uint32_t p, uint32_t k, std::string& out) {
    const uint32_t a = p + kFirstChannel + kChannelStride * k;
    const uint8_t status = bus.read8(a);
    const uint8_t type = bus.read8(a + 1);
    const uint32_t count = bus.read32(a + 24);
    const uint32_t wav = bus.read32(a + 36);
    // Bits 0 to 2, 6 and 7 count as activity; a status of 0x08 alone is inactive.
    const bool active = (status & 0xC7) != 0;
    const WaveView w = read_wave(bus, wav);
    const uint32_t end = wav + count;
    // The address reached by adding count must still lie in RAM or cartridge space. A wave at
    // 0x0DFFFFF0 with count 0x20 gives 0x0E000010 and fails.
    const bool data_ok = in_range(end, 0x02000000, 0x03FFFFFF) || in_range(end, 0x08000000, 0x0DFFFFFF);
    // The wave checks condemn a channel just when it is active and its low three type bits are
    // zero; for others the results are printed without marking it corrupt.
    const bool corrupt = active && (type & 7) == 0 && (!w.region_ok || !w.header_ok || !data_ok);
    appendf(out,
           "%s{\"ch\":%d,\"active\":%s,\"status\":%u,\"type\":%u,\"vol_r\":%u,\"vol_l\":%u,\"env\":%u,\"count\":%u,"
           "\"freq\":%u,\"wav\":%u,",
           k == 0 ? "" : ",", static_cast<int>(k), boolean(active), status, type, bus.read8(a + 2),
           bus.read8(a + 3), bus.read8(a + 9), count, bus.read32(a + 32), wav);
    appendf(out,
           "\"wav_region_ok\":%s,\"wav_hdr_ok\":%s,\"wav_size\":%u,\"wav_loop\":%u,\"loop\":%s,\"corrupt\":%s}",
           boolean(w.region_ok), boolean(w.header_ok), w.size, w.loop_start, boolean(w.loop), boolean(corrupt));
    return corrupt;
}

}  // namespace

// Appends one JSON object to out. If the pointer lies outside work RAM, the object is a short one
// with a reason and no channel list.
void mp2k_dump_live(GbaBus& bus, std::string& out) {
    const uint32_t p = bus.read32(kMp2kSoundInfoPointer);
    if (!in_work_ram(p)) {
        appendf(out, "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x%08x out of RAM\",\"sound_info\":%u}", p,
               p);
        return;
    }
    // A wrong ident merely reports live as false; the channels are dumped all the same.
    const uint32_t ident = bus.read32(p);
    const uint8_t channels = bus.read8(p + 6);
    appendf(out,
           "{\"ok\":true,\"sound_info\":%u,\"ident\":%u,\"live\":%s,\"master_vol\":%u,\"reverb\":%u,"
           "\"max_chans\":%u,\"pcm_freq\":%u,\"spv\":%u,\"channels\":[",
           p, ident, boolean(ident == kSoundInfoIdent), bus.read8(p + 7) & 0x0Fu, bus.read8(p + 5) & 0x7Fu,
           std::clamp<unsigned>(channels, 1, kChannels), bus.read32(p + 20), bus.read32(p + 16));
    bool any_corrupt = false;
    // The call stands left of the || on purpose: the other way round, the first corrupt channel
    // would short-circuit the rest out of the JSON. All twelve are listed, whatever max_chans
    // says.
    for (uint32_t k = 0; k < kChannels; ++k) any_corrupt = dump_channel(bus, p, k, out) || any_corrupt;
    appendf(out, "],\"any_corrupt\":%s}", boolean(any_corrupt));
}

}  // namespace gba

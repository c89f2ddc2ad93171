#pragma once
// Little-endian code images assembled from hand-encoded words for single finder cases.
#include <cstdint>
#include <vector>

namespace kvtest {

struct CodeImage {
    static constexpr uint32_t kBase = 0x08000000u;
    std::vector<uint8_t> bytes;

    uint32_t here() const { return kBase + static_cast<uint32_t>(bytes.size()); }
    CodeImage& word(uint32_t w) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
        return *this;
    }
    CodeImage& half(uint16_t h) {
        bytes.push_back(static_cast<uint8_t>(h));
        bytes.push_back(static_cast<uint8_t>(h >> 8));
        return *this;
    }
    CodeImage& words(uint32_t w, int n) {
        for (int i = 0; i < n; ++i) word(w);
        return *this;
    }
    // ARM B/BL from the next word to `to`; cond 0xE is always.
    CodeImage& branch(uint32_t to, bool link = false, uint32_t cond = 0xE) {
        const uint32_t offset = ((to - (here() + 8)) >> 2) & 0xFFFFFFu;
        return word((cond << 28) | (link ? 0x0B000000u : 0x0A000000u) | offset);
    }
};

namespace arm {
constexpr uint32_t kNop = 0xE1A00000u;        // mov r0, r0
constexpr uint32_t kBxLr = 0xE12FFF1Eu;
constexpr uint32_t kPushR4Lr = 0xE92D4010u;   // stmdb sp!, {r4, lr}
constexpr uint32_t kPopR4Pc = 0xE8BD8010u;    // ldmia sp!, {r4, pc}
constexpr uint32_t kMovR12Sp = 0xE1A0C00Du;
constexpr uint32_t kSubsR0 = 0xE2500001u;     // subs r0, r0, #1
constexpr uint32_t kUndefined = 0xE7F000F0u;
}  // namespace arm

namespace thumb {
constexpr uint16_t kPushLr = 0xB500;
constexpr uint16_t kPopPc = 0xBD00;
constexpr uint16_t kMovs1 = 0x2001;  // movs r0, #1
constexpr uint16_t kBxLr = 0x4770;
constexpr uint16_t kNop = 0x46C0;    // mov r8, r8
}  // namespace thumb

}  // namespace kvtest

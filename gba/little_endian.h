#pragma once
// Guest memory is little-endian. Spelled as shifts of single bytes, which the compiler folds into
// one load or store on any host, with no alignment assumed.
#include <cstdint>

namespace gba {

template <unsigned W> inline uint32_t le_load(const uint8_t* p) {
    static_assert(W == 1 || W == 2 || W == 4, "a bus access is 1, 2 or 4 bytes");
    if constexpr (W == 1) return p[0];
    if constexpr (W == 2) return uint32_t{p[0]} | uint32_t{p[1]} << 8;
    if constexpr (W == 4) return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

template <unsigned W> inline void le_store(uint8_t* p, uint32_t v) {
    static_assert(W == 1 || W == 2 || W == 4, "a bus access is 1, 2 or 4 bytes");
    p[0] = static_cast<uint8_t>(v);
    if constexpr (W >= 2) p[1] = static_cast<uint8_t>(v >> 8);
    if constexpr (W == 4) {
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
}

inline uint16_t load_le16(const uint8_t* p) { return static_cast<uint16_t>(le_load<2>(p)); }
inline uint32_t load_le32(const uint8_t* p) { return le_load<4>(p); }
inline void store_le32(uint8_t* p, uint32_t v) { le_store<4>(p, v); }

}  // namespace gba

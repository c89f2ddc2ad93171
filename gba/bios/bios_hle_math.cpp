// Arithmetic calls: results and cycle charges follow the retail BIOS routines step by step, so
// that the guest sees the values and the time the real code would give.
#include <cmath>
#include <cstdint>

#include "gba/bios/bios_hle_calls.h"

namespace gba::hle {

namespace {

constexpr uint32_t kArcTanCoefficients[] = {0x91C, 0xFB6, 0x16AA, 0x2081, 0x3651, 0xA2F9};
constexpr uint32_t kSoundBias = 0x04000088;

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t asr(uint32_t v, unsigned n) { return static_cast<uint32_t>(s32(v) >> n); }
uint32_t clz(uint32_t v) { return v == 0 ? 32 : static_cast<uint32_t>(__builtin_clz(v)); }

// Multiply cycles of the BIOS's MUL, from how many top bytes of the value are sign copies.
uint32_t mul_cycles(uint32_t v) {
    auto sign_only = [v](unsigned shift) {
        const uint32_t top = v >> shift;
        return top == 0 || top == (0xFFFFFFFFu >> shift);
    };
    if (sign_only(8)) return 1;
    if (sign_only(16)) return 2;
    if (sign_only(24)) return 3;
    return 4;
}

// R0 = n / d, R1 = n % d, R3 = |n / d|, truncating toward zero.
uint32_t divide(const BiosHleContext& m, uint32_t num, uint32_t den) {
    const int32_t n = s32(num);
    const int32_t d = s32(den);
    uint32_t k;
    if (d == 0) {
        m.cpu.r[0] = n < 0 ? 0xFFFFFFFFu : 1;
        m.cpu.r[1] = num;
        m.cpu.r[3] = 1;
        if (n < 0) return 427;
        k = 32;
    } else if (num == 0x80000000u && d == -1) {
        m.cpu.r[0] = 0x80000000u;
        m.cpu.r[1] = 0;
        m.cpu.r[3] = 0x80000000u;
        return 24;
    } else {
        const int32_t q = n / d;
        m.cpu.r[0] = static_cast<uint32_t>(q);
        m.cpu.r[1] = static_cast<uint32_t>(n % d);
        m.cpu.r[3] = q < 0 ? 0u - static_cast<uint32_t>(q) : static_cast<uint32_t>(q);
        k = clz(den);
    }
    if (n == 0) return 24;
    const int32_t rounds = static_cast<int32_t>(k) - static_cast<int32_t>(clz(num));
    return 13 * static_cast<uint32_t>(rounds > 1 ? rounds : 1) + 11;
}

struct ArcTan {
    uint32_t angle;  // 16 bits
    uint32_t r1;
    uint32_t r3;
    uint32_t charge;
};

// The BIOS's polynomial on a tangent in 1.14 fixed point.
ArcTan arctan_of(uint32_t x) {
    const uint32_t b = x * x;
    ArcTan out{0, 0, 0xA2F9, 45};
    if (s32(b) > 255) {
        out.r1 = 0u - asr(b, 14);
        uint32_t p = out.r1 * 169;
        out.charge = 37 + mul_cycles(b) + mul_cycles(p);
        out.r3 = asr(p, 14) + 0x390;
        for (uint32_t k : kArcTanCoefficients) {
            p = out.r1 * out.r3;
            out.charge += mul_cycles(p);
            out.r3 = asr(p, 14) + k;
        }
    }
    out.angle = asr(x * out.r3, 16) & 0xFFFF;
    return out;
}

// (num << 14) / den in 32 bits; den is never 0 here.
uint32_t ratio(int32_t num, int32_t den) {
    const int32_t shifted = s32(static_cast<uint32_t>(num) << 14);
    if (shifted == INT32_MIN && den == -1) return 0x80000000u;
    return static_cast<uint32_t>(shifted / den);
}

uint32_t sign_extend16(uint32_t v) { return static_cast<uint32_t>(static_cast<int16_t>(v)); }

}  // namespace

uint32_t div(const BiosHleContext& m) { return divide(m, m.cpu.r[0], m.cpu.r[1]); }

uint32_t div_arm(const BiosHleContext& m) { return divide(m, m.cpu.r[1], m.cpu.r[0]); }

// Newton's method from a power-of-two estimate, each division done bit by bit as the BIOS does.
uint32_t square_root(const BiosHleContext& m) {
    const uint32_t x = m.cpu.r[0];
    if (x == 0) return 53;
    uint32_t charge = 15;
    uint32_t e = 1;
    if (x != 1) {
        uint32_t t = x;
        do {
            t >>= 1;
            e <<= 1;
            charge += 6;
        } while (e < t);
    }
    const uint32_t h = x >> 1;
    for (;;) {
        charge += 6;
        uint32_t d = e;
        for (;;) {
            charge += 5;
            if (h < d) break;
            const bool equal = h == d;
            d <<= 1;
            if (equal) break;
        }
        uint32_t q = 0;
        uint32_t r = x;
        for (uint32_t step = d;; step >>= 1) {
            charge += 8;
            const bool fits = r >= step;
            q = 2 * q + (fits ? 1 : 0);
            if (fits) r -= step;
            if (step == e) break;
        }
        const uint32_t next = (e + q) >> 1;
        if (next >= e) break;
        e = next;
    }
    m.cpu.r[0] = e;
    return charge;
}

uint32_t arctan(const BiosHleContext& m) {
    const ArcTan a = arctan_of(m.cpu.r[0]);
    m.cpu.r[0] = sign_extend16(a.angle);
    m.cpu.r[1] = a.r1;
    m.cpu.r[3] = a.r3;
    return a.charge;
}

// Octant by octant: the ratio of the smaller to the larger side goes through ArcTan and is
// added to or taken from the octant's base angle. Ties go to the flat side except in the third
// quadrant, as in the retail routine.
uint32_t arctan2(const BiosHleContext& m) {
    const int32_t x = s32(m.cpu.r[0]);
    const int32_t y = s32(m.cpu.r[1]);
    m.cpu.r[3] = 0x170;
    if (y == 0 || x == 0) {
        m.cpu.r[0] = y == 0 ? (x < 0 ? 0x8000 : 0) : (y < 0 ? 0xC000 : 0x4000);
        return 11;
    }
    const int64_t ax = x < 0 ? -int64_t{x} : x;
    const int64_t ay = y < 0 ? -int64_t{y} : y;
    const bool steep = (x < 0 && y < 0) ? ay >= ax : ay > ax;
    ArcTan a;
    uint32_t angle;
    if (steep) {
        a = arctan_of(ratio(x, y));
        angle = (y > 0 ? 0x4000u : 0xC000u) - sign_extend16(a.angle);
    } else {
        a = arctan_of(ratio(y, x));
        angle = (x > 0 ? 0u : 0x8000u) + sign_extend16(a.angle);
    }
    m.cpu.r[0] = angle & 0xFFFF;
    m.cpu.r[1] = a.r1;
    return a.charge;
}

uint32_t get_bios_checksum(const BiosHleContext& m) {
    m.cpu.r[0] = kRetailBiosChecksum;
    m.cpu.r[1] = 1;
    m.cpu.r[3] = 0x4000;
    return 45;
}

// The frequency of a key from the wave's own (its word at +4), in single precision; an answer
// beyond 32 bits saturates.
uint32_t midi_key_to_freq(const BiosHleContext& m) {
    const float rate = static_cast<float>(read32(m, m.cpu.r[0] + 4));
    const float key = static_cast<float>(m.cpu.r[1]);
    const float fine = static_cast<float>(m.cpu.r[2]);
    const float freq = rate / std::exp2((180.0f - key - fine / 256.0f) / 12.0f);
    m.cpu.r[0] = freq < 4294967296.0f ? static_cast<uint32_t>(freq) : 0xFFFFFFFFu;
    return 45;
}

uint32_t sound_bias(const BiosHleContext& m) {
    write16(m, kSoundBias, m.cpu.r[0] != 0 ? 0x200 : 0);
    return 45;
}

}  // namespace gba::hle

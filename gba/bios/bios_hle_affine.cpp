// Rotation and scaling parameters in single precision; the angle is the high byte of a 16-bit
// value, 256 steps to the circle.
#include <cmath>
#include <cstdint>

#include "gba/bios/bios_hle_calls.h"

namespace gba::hle {

namespace {

constexpr float kPi = 3.1415927f;
constexpr uint32_t kBgSourceSize = 20;
constexpr uint32_t kBgDestSize = 16;
constexpr uint32_t kObjSourceSize = 8;

struct Matrix {
    float pa, pb, pc, pd;
};

float s16_at(const BiosHleContext& m, uint32_t address) { return static_cast<int16_t>(read16(m, address)); }
float s32_at(const BiosHleContext& m, uint32_t address) {
    return static_cast<float>(static_cast<int32_t>(read32(m, address)));
}

Matrix rotate_scale(float sx, float sy, uint32_t angle_word) {
    const float theta = static_cast<float>((angle_word >> 8) & 0xFF) / 128.0f * kPi;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    return {sx * c, -sx * s, sy * s, sy * c};
}

// Times 256 toward zero, then the low bits the register keeps. Every value reaching here is
// below 2^33 in magnitude (a 32-bit origin less two products of a 16-bit centre and an 8.8
// scale), so the 64-bit conversion is always defined.
uint32_t fixed(float v) { return static_cast<uint32_t>(static_cast<int64_t>(v * 256.0f)); }

// A count is signed: zero or less sets nothing.
uint32_t entry_count(const BiosHleContext& m) {
    const auto count = static_cast<int32_t>(m.cpu.r[2]);
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

void write_matrix(const BiosHleContext& m, const Matrix& p, uint32_t dest, uint32_t stride) {
    write16(m, dest, fixed(p.pa));
    write16(m, dest + stride, fixed(p.pb));
    write16(m, dest + 2 * stride, fixed(p.pc));
    write16(m, dest + 3 * stride, fixed(p.pd));
}

}  // namespace

// Source: origin x, y (24.8), screen centre x, y, scale x, y (8.8), angle. Destination: the
// four parameters and the reference point that puts the origin at the screen centre.
uint32_t bg_affine_set(const BiosHleContext& m) {
    const uint32_t count = entry_count(m);
    uint32_t source = m.cpu.r[0];
    uint32_t dest = m.cpu.r[1];
    for (uint32_t i = 0; i < count; ++i, source += kBgSourceSize, dest += kBgDestSize) {
        const float ox = s32_at(m, source) / 256.0f;
        const float oy = s32_at(m, source + 4) / 256.0f;
        const float cx = s16_at(m, source + 8);
        const float cy = s16_at(m, source + 10);
        const Matrix p = rotate_scale(s16_at(m, source + 12) / 256.0f, s16_at(m, source + 14) / 256.0f,
                                      read16(m, source + 16));
        write_matrix(m, p, dest, 2);
        write32(m, dest + 8, fixed(ox - (cx * p.pa + cy * p.pb)));
        write32(m, dest + 12, fixed(oy - (cx * p.pc + cy * p.pd)));
    }
    return 60 * count + 10;
}

// Source: scale x, y (8.8) and angle per entry; the parameters go `stride` bytes apart, as in
// the spare halfwords of OAM.
uint32_t obj_affine_set(const BiosHleContext& m) {
    const uint32_t count = entry_count(m);
    const uint32_t stride = m.cpu.r[3];
    uint32_t source = m.cpu.r[0];
    uint32_t dest = m.cpu.r[1];
    for (uint32_t i = 0; i < count; ++i, source += kObjSourceSize, dest += 4 * stride) {
        const Matrix p =
            rotate_scale(s16_at(m, source) / 256.0f, s16_at(m, source + 2) / 256.0f, read16(m, source + 4));
        write_matrix(m, p, dest, stride);
    }
    return 40 * count + 10;
}

}  // namespace gba::hle

/*
 * Decodes raw display state into named fields. Byte offsets locate registers within the I/O image,
 * small wrappers hold one register value and extract its bit fields on demand, and two loaders
 * assemble little-endian values from the I/O bytes and OAM. The results are copies, so a later
 * write to the memory does not show in them. No index is range-checked here, so callers must pass
 * valid background and object numbers.
 */
#pragma once
#include <cstdint>

#include "gba/little_endian.h"

// Typed views of the LCD registers and OAM attributes the renderer reads.
namespace gba {

// Affine reference points are 28-bit two's complement values.
constexpr int32_t sign_extend28(uint32_t v) {
    // The top four bits are dropped first, then bit 27 decides the sign: 0x0FFFFFFF becomes -1 and
    // 0x07FFFFFF stays positive.
    v &= 0x0FFFFFFFu;
    return (v & 0x08000000u) ? static_cast<int32_t>(v | 0xF0000000u) : static_cast<int32_t>(v);
}

namespace ppu_io {
constexpr uint32_t kBgCnt = 0x08;      // + 2n
constexpr uint32_t kBgHofs = 0x10;     // + 4n
constexpr uint32_t kBgVofs = 0x12;     // + 4n
constexpr uint32_t kBg2Affine = 0x20;  // PA, PB, PC, PD, X, Y; BG3 at + 16
constexpr uint32_t kWin0H = 0x40;
constexpr uint32_t kWin1H = 0x42;
constexpr uint32_t kWin0V = 0x44;
constexpr uint32_t kWin1V = 0x46;
constexpr uint32_t kWinIn = 0x48;
constexpr uint32_t kWinOut = 0x4A;
constexpr uint32_t kBldCnt = 0x50;
constexpr uint32_t kBldAlpha = 0x52;
constexpr uint32_t kBldY = 0x54;
// Must stay past the end of the last register above, since GbaPpu keeps this many bytes for each
// drawn row.
constexpr uint32_t kLatchedImageBytes = 0x60;
}  // namespace ppu_io

constexpr uint32_t kVramBytes = 0x18000;
constexpr uint32_t kOamBytes = 0x400;
constexpr uint32_t kPaletteBytes = 0x400;
constexpr uint32_t kObjTileBase = 0x10000;

struct DispCnt {
    uint16_t raw = 0;
    constexpr uint32_t mode() const { return raw & 7u; }
    constexpr bool frame_select() const { return raw & 0x0010; }
    constexpr bool obj_1d() const { return raw & 0x0040; }
    constexpr bool forced_blank() const { return raw & 0x0080; }
    constexpr bool bg_enabled(uint32_t n) const { return (raw >> (8 + n)) & 1u; }
    constexpr bool obj_enabled() const { return raw & 0x1000; }
    constexpr bool win0() const { return raw & 0x2000; }
    constexpr bool win1() const { return raw & 0x4000; }
    constexpr bool obj_window() const { return raw & 0x8000; }
    constexpr bool any_window() const { return raw & 0xE000; }
    // Modes 6 and 7 count too, although kModeLayers gives them no background.
    constexpr bool bitmap_mode() const { return mode() >= 3; }
};

struct BgCnt {
    uint16_t raw = 0;
    constexpr uint32_t priority() const { return raw & 3u; }
    constexpr uint32_t char_base() const { return ((raw >> 2) & 3u) * 0x4000u; }
    constexpr bool colour256() const { return raw & 0x0080; }
    // The highest base is 0xF800, so a map of several 2 KiB blocks can run on past 0x10000 into
    // object tile memory.
    constexpr uint32_t screen_base() const { return ((raw >> 8) & 31u) * 0x800u; }
    constexpr bool affine_wrap() const { return raw & 0x2000; }
    constexpr uint32_t size() const { return raw >> 14; }
};

struct BgAffine {
    int32_t pa = 0, pb = 0, pc = 0, pd = 0;
    uint32_t x = 0, y = 0;  // raw 28-bit register values
};

inline BgAffine load_bg_affine(const uint8_t* io, uint32_t bg) {
    // bg must be 2 or 3; the unsigned subtraction wraps for anything lower.
    const uint8_t* p = io + ppu_io::kBg2Affine + 16 * (bg - 2);
    BgAffine a;
    // The cast through int16_t restores the sign: 0xFF00 loads as -256, which is -1.0 with 8
    // fraction bits.
    a.pa = static_cast<int16_t>(load_le16(p));
    a.pb = static_cast<int16_t>(load_le16(p + 2));
    a.pc = static_cast<int16_t>(load_le16(p + 4));
    a.pd = static_cast<int16_t>(load_le16(p + 6));
    a.x = load_le32(p + 8) & 0x0FFFFFFFu;
    a.y = load_le32(p + 12) & 0x0FFFFFFFu;
    return a;
}

struct WindowRange {
    uint16_t raw = 0;
    // The high edge is exclusive in WindowSpan: raw 0x1E78 covers 30 to 119.
    constexpr uint32_t low_edge() const { return raw >> 8; }      // left or top
    constexpr uint32_t high_edge() const { return raw & 0xFFu; }  // right or bottom
};

struct BldCnt {
    uint16_t raw = 0;
    constexpr uint8_t first_targets() const { return raw & 0x3Fu; }
    constexpr uint8_t second_targets() const { return (raw >> 8) & 0x3Fu; }
    // effect_rgb takes 1 as alpha blend, 2 as brighten and 3 as darken.
    constexpr uint32_t effect() const { return (raw >> 6) & 3u; }
};

// Trivial, so that a line's object lists cost nothing until they are filled.
struct ObjAttr {
    uint16_t a0, a1, a2;
    constexpr bool affine() const { return a0 & 0x0100; }
    // Bit 9 hides an object only while bit 8 is clear; with bit 8 set it doubles the box instead.
    constexpr bool disabled() const { return (a0 & 0x0300) == 0x0200; }
    constexpr bool double_size() const { return affine() && (a0 & 0x0200); }
    constexpr uint32_t mode() const { return (a0 >> 10) & 3u; }
    constexpr bool colour256() const { return a0 & 0x2000; }
    constexpr uint32_t shape() const { return a0 >> 14; }
    // Values from 160 lie above the screen, so 250 gives -6 and the object's lower rows still
    // show.
    constexpr int32_t y() const { return (a0 & 0xFF) >= 160 ? (a0 & 0xFF) - 256 : (a0 & 0xFF); }
    constexpr int32_t x() const { return (a1 & 0x100) ? static_cast<int32_t>(a1 & 0x1FF) - 512 : (a1 & 0x1FF); }
    // These bits overlap both flip bits, so flips mean something only for objects that are not
    // affine.
    constexpr uint32_t affine_group() const { return (a1 >> 9) & 31u; }
    constexpr bool hflip() const { return a1 & 0x1000; }
    constexpr bool vflip() const { return a1 & 0x2000; }
    constexpr uint32_t size() const { return a1 >> 14; }
    constexpr uint32_t tile() const { return a2 & 0x3FFu; }
    constexpr uint32_t priority() const { return (a2 >> 10) & 3u; }
    constexpr uint32_t palette() const { return a2 >> 12; }
};

inline ObjAttr load_obj_attr(const uint8_t* oam, uint32_t index) {
    // Entries are 8 bytes apart but only 6 are read; load_obj_shape takes matrix values from the
    // remaining halfwords.
    const uint8_t* p = oam + index * 8;
    return ObjAttr{load_le16(p), load_le16(p + 2), load_le16(p + 4)};
}

namespace obj_mode {
constexpr uint32_t kNormal = 0;
constexpr uint32_t kSemiTransparent = 1;
constexpr uint32_t kWindow = 2;
}  // namespace obj_mode

}  // namespace gba

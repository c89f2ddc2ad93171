#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

// Colour table that makes the PPU's RGB888 frames look like a chosen handheld screen.
namespace kelvarune::runtime {

enum class ScreenKind : int32_t { kRaw = 0, kUnlit = 1, kFrontlit = 2, kBacklit = 3, kClassic = 4 };

struct ColorSettings {
    int32_t screen_kind = static_cast<int32_t>(ScreenKind::kRaw);
    double strength = -1.0;    // negative: the kind's default (unlit and frontlit only)
    int32_t output_gamut = 0;  // 1 = Display P3, anything else sRGB
};

// Exact, case-sensitive: "raw", "unlit", "frontlit", "backlit", "classic". `out` is untouched on false.
bool screen_kind_from_name(std::string_view name, ScreenKind& out);

class ColorLut {
public:
    explicit ColorLut(const ColorSettings& settings);

    // dst pixel = table[15-bit colour of src pixel]; src may equal dst.
    void map_rgb888(const uint8_t* src, uint8_t* dst, int width, int height) const;
    bool identity() const { return identity_; }

private:
    std::vector<uint8_t> table_;  // 32768 x RGB, empty for raw
    bool identity_ = true;
};

}  // namespace kelvarune::runtime

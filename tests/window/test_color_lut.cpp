// Screen-kind names and the colour tables.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "host/window/color_lut.h"

namespace {

using kelvarune::runtime::ColorLut;
using kelvarune::runtime::ColorSettings;
using kelvarune::runtime::ScreenKind;

// Builds colour tables from a kind, a strength and a gamut, runs RGB888 pixels through map_rgb888
// and compares the bytes that come out; the lookup of kinds by name is checked separately. Two
// settings count as equal when mapped() gives the same bytes for both over all_colours(), which
// reaches every 15-bit input, while entry() reads the result for one colour. The tests share no
// state, so they can run in any order.
ColorSettings settings(ScreenKind kind, double strength = -1.0, int32_t gamut = 0) {
    return ColorSettings{static_cast<int32_t>(kind), strength, gamut};
}

// Every 15-bit colour once, as RGB888 with the PPU's widening.
std::vector<uint8_t> all_colours() {
    std::vector<uint8_t> frame;
    // Red sits in the lowest five bits and so changes fastest, then green, then blue. Widening
    // copies the top bits into the bottom: 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
    for (uint32_t i = 0; i < 32768; ++i)
        for (uint32_t c : {i & 31, (i >> 5) & 31, i >> 10}) frame.push_back(static_cast<uint8_t>((c << 3) | (c >> 2)));
    return frame;
}

std::vector<uint8_t> mapped(const ColorLut& lut, const std::vector<uint8_t>& src) {
    std::vector<uint8_t> out(src.size());
    // Passed as an image one row high, so the length must be a multiple of three; bytes left over
    // would stay zero in the result.
    lut.map_rgb888(src.data(), out.data(), static_cast<int>(src.size() / 3), 1);
    return out;
}

std::array<uint8_t, 3> entry(const ColorLut& lut, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t px[3] = {r, g, b};
    std::array<uint8_t, 3> out{};
    lut.map_rgb888(px, out.data(), 1, 1);
    return out;
}

TEST(ColorLut, ScreenKindNamesAreExact) {
    const std::pair<const char*, ScreenKind> good[] = {{"raw", ScreenKind::kRaw},
                                                      {"unlit", ScreenKind::kUnlit},
                                                      {"frontlit", ScreenKind::kFrontlit},
                                                      {"backlit", ScreenKind::kBacklit},
                                                      {"classic", ScreenKind::kClassic}};
    for (const auto& [name, kind] : good) {
        ScreenKind out = ScreenKind::kRaw;
        EXPECT_TRUE(kelvarune::runtime::screen_kind_from_name(name, out)) << name;
        EXPECT_EQ(out, kind) << name;
    }
    for (const char* bad : {"Raw", "raw ", " unlit", "", "CLASSIC", "backlight"}) {
        // Starts on a valid kind, so a failed lookup that still wrote to its output would show.
        ScreenKind out = ScreenKind::kBacklit;
        EXPECT_FALSE(kelvarune::runtime::screen_kind_from_name(bad, out)) << bad;
        EXPECT_EQ(out, ScreenKind::kBacklit) << bad;
    }
}

TEST(ColorLut, RawAndUnknownKindsCopyExactly) {
    std::vector<uint8_t> frame(240 * 160 * 3);
    std::mt19937 rng(3);
    for (uint8_t& b : frame) b = static_cast<uint8_t>(rng());
    for (int32_t kind : {0, 5, -1}) {
        const ColorLut lut(ColorSettings{kind, -1.0, 0});
        EXPECT_TRUE(lut.identity());
        std::vector<uint8_t> out(frame.size());
        lut.map_rgb888(frame.data(), out.data(), 240, 160);
        EXPECT_EQ(out, frame);
        // Source and destination are the same buffer here, which an identity table must leave
        // unchanged.
        lut.map_rgb888(out.data(), out.data(), 240, 160);
        EXPECT_EQ(out, frame);
    }
}

TEST(ColorLut, ClassicEndpoints) {
    const ColorLut lut(settings(ScreenKind::kClassic));
    EXPECT_FALSE(lut.identity());
    EXPECT_EQ(entry(lut, 0, 0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(entry(lut, 255, 255, 255), (std::array<uint8_t, 3>{252, 238, 242}));
    // Only the top five bits of each channel select the entry.
    EXPECT_EQ(entry(lut, 0xF8, 0xF8, 0xF8), entry(lut, 0xFF, 0xFF, 0xFF));
    // Strength and gamut play no part.
    EXPECT_EQ(mapped(lut, all_colours()), mapped(ColorLut(settings(ScreenKind::kClassic, 0.3, 1)), all_colours()));
}

TEST(ColorLut, UnlitStrengthClampsAndDefaults) {
    const std::vector<uint8_t> colours = all_colours();
    EXPECT_EQ(mapped(ColorLut(settings(ScreenKind::kUnlit, 2.0)), colours),
              mapped(ColorLut(settings(ScreenKind::kUnlit, 1.0)), colours));
    // A negative strength selects the default of 0.7; it is not clamped to 0.
    EXPECT_EQ(mapped(ColorLut(settings(ScreenKind::kUnlit, -1.0)), colours),
              mapped(ColorLut(settings(ScreenKind::kUnlit, 0.7)), colours));
    // Shows that strength matters for this kind; without it the two equalities above would also
    // hold for a table that ignored strength.
    EXPECT_NE(mapped(ColorLut(settings(ScreenKind::kUnlit, 1.0)), colours),
              mapped(ColorLut(settings(ScreenKind::kUnlit, 0.7)), colours));
    EXPECT_EQ(mapped(ColorLut(settings(ScreenKind::kBacklit, 0.1)), colours),
              mapped(ColorLut(settings(ScreenKind::kBacklit, 0.9)), colours));
}

TEST(ColorLut, BlackShowsTheBlackLift) {
    EXPECT_EQ(entry(ColorLut(settings(ScreenKind::kUnlit)), 0, 0, 0), (std::array<uint8_t, 3>{66, 66, 66}));
    // Strength 0 and the other gamut give the same 66, so the lift depends on neither.
    EXPECT_EQ(entry(ColorLut(settings(ScreenKind::kUnlit, 0.0, 1)), 0, 0, 0), (std::array<uint8_t, 3>{66, 66, 66}));
}

// Panel and output share the D65 white point, so white keeps equal channels at the panel's
// luminance: sRGB-encoded (0.935 x (1 - 0.002) + 0.002) for the backlit panel.
TEST(ColorLut, WhiteStaysNeutral) {
    const double v = 0.935 * (1 - 0.002) + 0.002;
    // Works out as v = 0.93513, which encodes to about 247.6 and rounds to 248.
    const uint8_t expected = static_cast<uint8_t>(std::trunc((1.055 * std::pow(v, 1 / 2.4) - 0.055) * 255 + 0.5));
    for (int32_t gamut : {0, 1}) {
        const auto white = entry(ColorLut(settings(ScreenKind::kBacklit, -1.0, gamut)), 255, 255, 255);
        for (uint8_t c : white) EXPECT_NEAR(c, expected, 1) << "gamut " << gamut;
    }
}

TEST(ColorLut, OutputGamutChangesSaturatedColours) {
    EXPECT_NE(entry(ColorLut(settings(ScreenKind::kBacklit, -1.0, 0)), 255, 0, 0),
              entry(ColorLut(settings(ScreenKind::kBacklit, -1.0, 1)), 255, 0, 0));
}

TEST(ColorLut, MapsOverlappingBuffersFromTheOriginalPixels) {
    const ColorLut lut(settings(ScreenKind::kFrontlit));
    const std::vector<uint8_t> colours = all_colours();
    const std::vector<uint8_t> expected = mapped(lut, std::vector<uint8_t>(colours.begin(), colours.begin() + 300));
    // Room for 100 pixels plus the one-pixel shift of the destination.
    std::vector<uint8_t> buffer(303);
    std::copy(colours.begin(), colours.begin() + 300, buffer.begin());
    // Each output pixel lands on the next input pixel. A plain forward loop would read pixel 1
    // after pixel 0's result had replaced it, so the source has to be preserved first.
    lut.map_rgb888(buffer.data(), buffer.data() + 3, 100, 1);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 3, buffer.end()), expected);
}

TEST(ColorLut, NonPositiveSizesDoNothing) {
    const ColorLut lut(settings(ScreenKind::kClassic));
    uint8_t src[3] = {255, 255, 255};
    uint8_t dst[3] = {1, 2, 3};
    lut.map_rgb888(src, dst, 0, 5);
    lut.map_rgb888(src, dst, 5, -1);
    EXPECT_EQ(dst[0], 1);
    EXPECT_EQ(dst[2], 3);
}

}  // namespace

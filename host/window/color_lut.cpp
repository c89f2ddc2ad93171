/*
 * Builds a table of output colours for all 15-bit inputs once, at construction, then recolours
 * frames by lookup alone. A panel kind is modelled in linear light: gamma, brightness, a change of
 * primaries, a raised black, then sRGB encoding. The classic kind uses its own channel-mixing
 * formula instead. Raw and unknown kinds build no table, and mapping then only copies pixels.
 */
#include "host/window/color_lut.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace kelvarune::runtime {
namespace {

constexpr size_t kEntries = 32768;

using Mat3 = std::array<double, 9>;  // row-major
using Vec3 = std::array<double, 3>;

// CIE xy chromaticities of the three primaries and the white point.
struct Primaries {
    double rx, ry, gx, gy, bx, by, wx, wy;
};

constexpr Primaries kSrgb{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
constexpr Primaries kDisplayP3{0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.3127, 0.329};

struct PanelModel {
    ScreenKind kind;
    Primaries primaries;
    double gamma;               // at strength 0
    double gamma_per_strength;  // 0: strength plays no part
    double default_strength;
    double luminance;
    double black_lift;
};

constexpr Primaries kReflectivePanel{0.4925, 0.31, 0.315, 0.4825, 0.1625, 0.1925, 0.3127, 0.329};
constexpr Primaries kBacklitPanel{0.6191, 0.3454, 0.3269, 0.6003, 0.1436, 0.0893, 0.3127, 0.329};

constexpr PanelModel kPanels[] = {
    {ScreenKind::kUnlit, kReflectivePanel, 2.2, 1.6, 0.7, 0.91, 0.055},
    {ScreenKind::kFrontlit, kReflectivePanel, 2.2, 1.6, 0.15, 0.91, 0.03},
    {ScreenKind::kBacklit, kBacklitPanel, 2.2, 0.0, 0.0, 0.935, 0.002},
};

struct KindName {
    std::string_view name;
    ScreenKind kind;
};

constexpr KindName kKindNames[] = {
    {"raw", ScreenKind::kRaw},         {"unlit", ScreenKind::kUnlit},     {"frontlit", ScreenKind::kFrontlit},
    {"backlit", ScreenKind::kBacklit}, {"classic", ScreenKind::kClassic},
};

Mat3 mat_mul(const Mat3& a, const Mat3& b) {
    Mat3 m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) m[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
    return m;
}

Vec3 mat_apply(const Mat3& m, const Vec3& v) {
    return Vec3{m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
                m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// Cofactors divided by the determinant. The matrix must be invertible, which for primaries means
// that the three points do not lie on one line.
Mat3 mat_inverse(const Mat3& m) {
    const double c00 = m[4] * m[8] - m[5] * m[7];
    const double c01 = m[5] * m[6] - m[3] * m[8];
    const double c02 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    const double d = 1.0 / det;
    return Mat3{c00 * d,
                (m[2] * m[7] - m[1] * m[8]) * d,
                (m[1] * m[5] - m[2] * m[4]) * d,
                c01 * d,
                (m[0] * m[8] - m[2] * m[6]) * d,
                (m[2] * m[3] - m[0] * m[5]) * d,
                c02 * d,
                (m[1] * m[6] - m[0] * m[7]) * d,
                (m[0] * m[4] - m[1] * m[3]) * d};
}

// The columns of m are the primaries' XYZ at luminance 1. Solving for s scales them so that RGB
// (1, 1, 1) lands exactly on the white point.
Mat3 rgb_to_xyz(const Primaries& p) {
    const Mat3 m{p.rx / p.ry, p.gx / p.gy, p.bx / p.by, 1.0, 1.0, 1.0,
                 (1 - p.rx - p.ry) / p.ry, (1 - p.gx - p.gy) / p.gy, (1 - p.bx - p.by) / p.by};
    const Vec3 s = mat_apply(mat_inverse(m), Vec3{p.wx / p.wy, 1.0, (1 - p.wx - p.wy) / p.wy});
    Mat3 out = m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r * 3 + c] *= s[c];
    return out;
}

// Rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
uint8_t to_byte(double v) {
    if (!(v > 0)) return 0;  // negative or NaN
    return static_cast<uint8_t>(std::trunc(std::min(1.0, v) * 255.0 + 0.5));
}

double srgb_encode(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

// Red sits in the low five bits, then green, then blue. map_rgb888 must pack its index the same
// way.
Vec3 channels_of(size_t index) {
    return Vec3{static_cast<double>(index & 31) / 31.0, static_cast<double>((index >> 5) & 31) / 31.0,
                static_cast<double>(index >> 10) / 31.0};
}

void store(std::vector<uint8_t>& table, size_t index, const Vec3& v) {
    for (int c = 0; c < 3; ++c) table[index * 3 + c] = to_byte(v[c]);
}

// The results are already gamma-encoded, so srgb_encode is not applied. Mixed rows can exceed 255
// before scaling: white has 305 in red, which ends as byte 252.
void build_classic(std::vector<uint8_t>& table) {
    constexpr double kScale = 255.0 / 280.0;
    for (size_t i = 0; i < kEntries; ++i) {
        const Vec3 c = channels_of(i);
        const double r4 = std::pow(c[0], 4), g4 = std::pow(c[1], 4), b4 = std::pow(c[2], 4);
        auto out = [&](double v) { return std::pow(v / 255.0, 1.0 / 2.2) * kScale; };
        store(table, i, Vec3{out(255 * r4 + 50 * g4), out(10 * r4 + 230 * g4 + 30 * b4),
                             out(50 * r4 + 10 * g4 + 220 * b4)});
    }
}

double effective_strength(const PanelModel& panel, double strength) {
    // Written as a negation so that NaN also selects the default; 0 is a real setting and stays 0.
    if (!(strength >= 0)) return panel.default_strength;
    return std::min(strength, 1.0);
}

void build_panel(std::vector<uint8_t>& table, const PanelModel& panel, const ColorSettings& settings) {
    const Primaries& output = settings.output_gamut == 1 ? kDisplayP3 : kSrgb;
    // Panel RGB goes to XYZ and from there to the output's RGB, in one matrix for the whole table.
    const Mat3 m = mat_mul(mat_inverse(rgb_to_xyz(output)), rgb_to_xyz(panel.primaries));
    const double gamma = panel.gamma + panel.gamma_per_strength * effective_strength(panel, settings.strength);
    for (size_t i = 0; i < kEntries; ++i) {
        Vec3 linear = channels_of(i);
        for (double& v : linear) v = std::min(1.0, std::pow(v, gamma) * panel.luminance);
        Vec3 out = mat_apply(m, linear);
        // The matrix can leave the 0 to 1 range for colours the output gamut lacks, so clamping
        // comes before the lift. Unlit black becomes 0.055 in linear light and is stored as byte
        // 66.
        for (double& v : out)
            v = srgb_encode(std::clamp(v, 0.0, 1.0) * (1 - panel.black_lift) + panel.black_lift);
        store(table, i, out);
    }
}

const PanelModel* find_panel(int32_t kind) {
    for (const PanelModel& panel : kPanels)
        if (static_cast<int32_t>(panel.kind) == kind) return &panel;
    return nullptr;
}

// Equal pointers do not count, because mapping in place reads each pixel before writing it.
bool overlaps(const uint8_t* a, const uint8_t* b, size_t bytes) {
    const uintptr_t pa = reinterpret_cast<uintptr_t>(a);
    const uintptr_t pb = reinterpret_cast<uintptr_t>(b);
    return pa != pb && pa < pb + bytes && pb < pa + bytes;
}

}  // namespace

bool screen_kind_from_name(std::string_view name, ScreenKind& out) {
    for (const KindName& row : kKindNames) {
        if (row.name == name) {
            out = row.kind;
            return true;
        }
    }
    return false;
}

// Unknown kinds are shown raw.
ColorLut::ColorLut(const ColorSettings& settings) {
    const PanelModel* panel = find_panel(settings.screen_kind);
    const bool classic = settings.screen_kind == static_cast<int32_t>(ScreenKind::kClassic);
    if (!panel && !classic) return;
    table_.resize(kEntries * 3);
    identity_ = false;
    if (classic) {
        build_classic(table_);
    } else {
        build_panel(table_, *panel, settings);
    }
}

void ColorLut::map_rgb888(const uint8_t* src, uint8_t* dst, int width, int height) const {
    if (width <= 0 || height <= 0) return;
    // Widened before multiplying so that the product is not computed in int.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    // With a partial overlap, writing one pixel could destroy source bytes not yet read.
    if (identity_ || overlaps(src, dst, bytes)) {
        // A partly overlapping destination is mapped in place from a copy of the source.
        if (src != dst) std::memmove(dst, src, bytes);
        src = dst;
    }
    if (identity_) return;
    for (size_t i = 0; i < bytes; i += 3) {
        // The low three bits of each channel are dropped: (255, 128, 0) gives 31 + (16 << 5) =
        // 543, so its colour starts at byte 1629.
        const size_t index = (src[i] >> 3) | ((src[i + 1] >> 3) << 5) | ((src[i + 2] >> 3) << 10);
        std::memcpy(dst + i, table_.data() + index * 3, 3);
    }
}

}  // namespace kelvarune::runtime

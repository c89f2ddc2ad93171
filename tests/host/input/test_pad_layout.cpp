// Where the on-screen pad lands for landscape and portrait screens, and which buttons a point hits.
#include <gtest/gtest.h>

#include <cmath>

#include "host/input/pad_layout.h"

namespace {

using namespace kelvarune::input;

// Pairs a member pointer with its name, so one loop can compare whole layouts and still say which
// value is off.
struct Field {
    const char* name;
    float PadLayout::*member;
};

// Only the members listed here are compared; a float added to PadLayout needs a row here to be
// tested.
constexpr Field kFields[] = {
    {"dpad_x", &PadLayout::dpad_x},
    {"dpad_y", &PadLayout::dpad_y},
    {"dpad_reach", &PadLayout::dpad_reach},
    {"dpad_arm", &PadLayout::dpad_arm},
    {"a_x", &PadLayout::a_x},
    {"a_y", &PadLayout::a_y},
    {"a_radius", &PadLayout::a_radius},
    {"b_x", &PadLayout::b_x},
    {"b_y", &PadLayout::b_y},
    {"b_radius", &PadLayout::b_radius},
    {"l_rect_x", &PadLayout::l_rect_x},
    {"l_rect_y", &PadLayout::l_rect_y},
    {"l_rect_w", &PadLayout::l_rect_w},
    {"l_rect_h", &PadLayout::l_rect_h},
    {"r_rect_x", &PadLayout::r_rect_x},
    {"r_rect_y", &PadLayout::r_rect_y},
    {"r_rect_w", &PadLayout::r_rect_w},
    {"r_rect_h", &PadLayout::r_rect_h},
    {"select_rect_x", &PadLayout::select_rect_x},
    {"select_rect_y", &PadLayout::select_rect_y},
    {"select_rect_w", &PadLayout::select_rect_w},
    {"select_rect_h", &PadLayout::select_rect_h},
    {"start_rect_x", &PadLayout::start_rect_x},
    {"start_rect_y", &PadLayout::start_rect_y},
    {"start_rect_w", &PadLayout::start_rect_w},
    {"start_rect_h", &PadLayout::start_rect_h},
    {"toggle_rect_x", &PadLayout::toggle_rect_x},
    {"toggle_rect_y", &PadLayout::toggle_rect_y},
    {"toggle_rect_w", &PadLayout::toggle_rect_w},
    {"toggle_rect_h", &PadLayout::toggle_rect_h},
};

// The insets are given as left, top, right, bottom, and the picture rectangle as x, y, width,
// height. With insets {40, 10, 60, 20} at 6 px/mm, L starts at 40 + 24 = 64 and 10 + 24 = 34.
PadGeometry geometry(int32_t w, int32_t h, float px_per_mm, std::array<int32_t, 4> insets,
                     std::array<int32_t, 4> rect) {
    PadGeometry g;
    g.px_per_mm = px_per_mm;
    g.insets = insets;
    g.drawable_w = w;
    g.drawable_h = h;
    g.rect_x = rect[0];
    g.rect_y = rect[1];
    g.rect_w = rect[2];
    g.rect_h = rect[3];
    return g;
}

// `expected` is filled by position, so the numbers in a row follow the declaration order of
// PadLayout. The toggle fractions matter only when toggle_placed is set.
struct LayoutCase {
    const char* what;
    PadGeometry geometry;
    bool toggle_placed;
    float toggle_x, toggle_y;
    PadLayout expected;
};

// Expected values worked out by hand from the millimetre sizes (s = layout scale).
const LayoutCase kLayouts[] = {
    {"landscape 1920x1080 at 6 px/mm, 150 px gaps: too narrow to centre the pad in them",
     geometry(1920, 1080, 6, {0, 0, 0, 0}, {150, 0, 1620, 1080}), false, 0, 0,
     {93, 951, 69, 54, 1857, 915.9f, 39, 1767.3f, 986.1f, 39, 24, 24, 108, 45, 1788, 24, 108, 45, 876, 1029, 66, 27,
      978, 1029, 66, 27, 1854, 1027.44f, 48, 34.56f}},
    {"landscape with wide gaps and insets: d-pad and A-B centred in the gaps",
     geometry(1920, 1080, 6, {40, 10, 60, 20}, {480, 0, 960, 1080}), false, 0, 0,
     {260, 931, 69, 54, 1694.85f, 895.9f, 39, 1605.15f, 966.1f, 39, 64, 34, 108, 45, 1728, 34, 108, 45, 866, 1009,
      66, 27, 968, 1009, 66, 27, 1794, 1007.44f, 48, 34.56f}},
    {"portrait with 40 mm under the picture: s = 0.8",
     geometry(1080, 1920, 6, {0, 0, 0, 0}, {0, 960, 1080, 720}), false, 0, 0,
     {74.4f, 1800, 55.2f, 43.2f, 1029.6f, 1771.92f, 31.2f, 957.84f, 1828.08f, 31.2f, 19.2f, 1680, 86.4f, 36, 974.4f,
      1680, 86.4f, 36, 469.2f, 1884, 52.8f, 21.6f, 558, 1884, 52.8f, 21.6f, 1014, 1867.44f, 48, 34.56f}},
    {"portrait 50 mm wide with 30 mm free: s = fit, pad top moved up over the picture",
     geometry(300, 1920, 6, {0, 0, 0, 0}, {0, 1540, 300, 200}), false, 0, 0,
     {72.713f, 1802.721f, 53.948f, 42.220f, 250.743f, 1775.278f, 30.493f, 180.610f, 1830.164f, 30.493f, 18.765f,
      1685.442f, 84.441f, 35.184f, 196.794f, 1685.442f, 84.441f, 35.184f, 80.397f, 1884.816f, 51.603f, 21.110f, 168,
      1884.816f, 51.603f, 21.110f, 234, 1867.44f, 48, 34.56f}},
    {"portrait 30 mm wide: s stops at 0.65",
     geometry(180, 1920, 6, {0, 0, 0, 0}, {0, 0, 180, 120}), false, 0, 0,
     {60.45f, 1020, 44.85f, 35.1f, 139.05f, 997.185f, 25.35f, 80.745f, 1042.815f, 25.35f, 15.6f, 120, 70.2f, 29.25f,
      94.2f, 120, 70.2f, 29.25f, 29.1f, 1890.75f, 42.9f, 17.55f, 108, 1890.75f, 42.9f, 17.55f, 114, 1867.44f, 48,
      34.56f}},
    {"96 dpi with a placed toggle at the right edge: its right side lies on the right inset",
     geometry(960, 640, 3.7795277f, {0, 0, 30, 0}, {120, 0, 720, 480}), true, 1.0f, 0.25f,
     {60, 558.740f, 43.465f, 34.016f, 890.315f, 536.630f, 24.567f, 833.811f, 580.850f, 24.567f, 15.118f, 15.118f,
      68.031f, 28.346f, 846.850f, 15.118f, 68.031f, 28.346f, 412.087f, 607.874f, 41.575f, 17.008f, 476.339f,
      607.874f, 41.575f, 17.008f, 899.764f, 149.115f, 30.236f, 21.770f}},
    {"a drawable smaller than the toggle: the toggle sticks to the top-left of the usable area",
     geometry(20, 10, 10, {0, 0, 0, 0}, {0, 0, 20, 10}), true, 0.5f, 0.5f,
     {155, -205, 115, 90, -85, -263.5f, 65, -234.5f, -146.5f, 65, 40, 40, 180, 75, -200, 40, 180, 75, -130, -75,
      110, 45, 40, -75, 110, 45, 0, 0, 80, 57.6f}},
};

TEST(PadLayout, PositionsAndSizesFollowTheScreen) {
    for (const LayoutCase& c : kLayouts) {
        TouchSettings t;
        // A placed toggle stores the fraction for its centre and is then kept inside the usable
        // area. In the 96 dpi row y 0.25 gives 160 - 21.770 / 2 = 149.115, while x 1.0 would put
        // the centre at 930, so the left side is pulled back to 930 - 30.236 = 899.764.
        t.toggle_placed = c.toggle_placed;
        t.toggle_x = c.toggle_x;
        t.toggle_y = c.toggle_y;
        const PadLayout got = compute_pad_layout(t, c.geometry);
        for (const Field& f : kFields) {
            // The expected values are rounded to at most three decimals, so they are compared
            // within a hundredth of a pixel.
            EXPECT_NEAR(got.*f.member, c.expected.*f.member, 0.01f) << c.what << ": " << f.name;
        }
    }
}

TEST(PadLayout, DensityBelowOnePixelPerMillimetreCountsAsOne) {
    TouchSettings t;
    // A density of 0.25 has to give the same layout as 1.0 in every listed field; used as it is,
    // it would shrink all sizes to a quarter.
    const PadLayout low = compute_pad_layout(t, geometry(400, 300, 0.25f, {0, 0, 0, 0}, {0, 0, 400, 300}));
    const PadLayout one = compute_pad_layout(t, geometry(400, 300, 1.0f, {0, 0, 0, 0}, {0, 0, 400, 300}));
    for (const Field& f : kFields) EXPECT_FLOAT_EQ(low.*f.member, one.*f.member) << f.name;
}

// Round numbers: d-pad at (100, 100) with reach 50; A and B overlapping; small buttons 40 x 10.
PadLayout hit_layout() {
    // Zeroes everything first, so members not set below, such as the toggle rectangle, have known
    // values.
    PadLayout o{};
    o.dpad_x = 100;
    o.dpad_y = 100;
    o.dpad_reach = 50;
    o.dpad_arm = 40;
    o.a_x = 300;
    o.a_y = 100;
    o.a_radius = 20;
    // The circles are 40 px apart with a radius of 20 and only touch at x 320. Their hit areas
    // grow by 1.3 to 26 px, so they overlap from x 314 to 326, and a finger there presses both.
    o.b_x = 340;
    o.b_y = 100;
    o.b_radius = 20;
    // Select covers x 100 to 140 and y 300 to 310. It is narrow enough that the margin added
    // around it decides the rows close to its edges.
    o.select_rect_x = 100;
    o.select_rect_y = 300;
    o.select_rect_w = 40;
    o.select_rect_h = 10;
    o.start_rect_x = 200;
    o.start_rect_y = 300;
    o.start_rect_w = 40;
    o.start_rect_h = 10;
    o.l_rect_x = 0;
    o.l_rect_y = 0;
    o.l_rect_w = 40;
    o.l_rect_h = 10;
    o.r_rect_x = 400;
    o.r_rect_y = 0;
    o.r_rect_w = 40;
    o.r_rect_h = 10;
    return o;
}

struct HitCase {
    const char* what;
    float x, y, q;
    uint16_t bits;
};

// The edge rows come in pairs just inside and just outside a limit, so a changed factor fails at
// least one of them. The small buttons grow by 2 mm per side: at 1 px/mm Select reaches left to
// 98, so 98.5 hits and 97.5 misses, and at 2 px/mm it reaches 96, so 97.5 hits. On the d-pad the
// longer offset picks the arm and a tie goes to the vertical one, so it reports one direction at a
// time.
const HitCase kHits[] = {
    {"d-pad centre is dead", 100, 100, 1, 0},
    {"just inside the dead zone (0.18 reach = 9)", 108.9f, 100, 1, 0},
    {"just past the dead zone", 109.1f, 100, 1, kPadRight},
    {"left arm", 70, 105, 1, kPadLeft},
    {"up arm", 95, 60, 1, kPadUp},
    {"down arm", 105, 140, 1, kPadDown},
    {"exactly between up and right goes vertical", 130, 70, 1, kPadUp},
    {"exactly between down and left goes vertical", 70, 130, 1, kPadDown},
    {"far corner of the hit square (1.35 reach = 67.5)", 167.4f, 167.5f, 1, kPadDown},
    {"past the hit square", 168, 100, 1, 0},
    {"A centre", 300, 100, 1, kPadA},
    {"A and B overlap", 320, 100, 1, kPadA | kPadB},
    {"just inside A's edge at 1.3 radius", 274.01f, 100, 1, kPadA},
    {"past A's edge", 273.9f, 100, 1, 0},
    {"1.5 px left of Select at 1 px/mm", 98.5f, 305, 1, kPadSelect},
    {"2.5 px left of Select at 1 px/mm", 97.5f, 305, 1, 0},
    {"2.5 px left of Select at 2 px/mm", 97.5f, 305, 2, kPadSelect},
    {"Select's grown corner is inclusive", 142, 312, 1, kPadSelect},
    {"Start", 220, 305, 1, kPadStart},
    {"L below its rectangle within the margin", 20, 11.5f, 1, kPadL},
    {"R", 420, 5, 1, kPadR},
    {"nowhere", 250, 250, 1, 0},
};

TEST(PadLayout, HitTestTable) {
    const PadLayout o = hit_layout();
    for (const HitCase& c : kHits) {
        // The whole bit set is compared, so an extra button fails the row just as a missing one
        // does.
        EXPECT_EQ(pad_buttons_at(o, c.x, c.y, c.q), c.bits) << c.what;
    }
}

TEST(PadLayout, GrownToggleRectangle) {
    // Only the toggle rectangle is set, as the test looks at nothing else in the layout. It covers
    // x 100 to 130 and y 50 to 70.
    PadLayout o{};
    o.toggle_rect_x = 100;
    o.toggle_rect_y = 50;
    o.toggle_rect_w = 30;
    o.toggle_rect_h = 20;
    const struct {
        float x, y, margin;
        bool in;
    } cases[] = {{115, 60, 0, true}, {98, 60, 2, true}, {97.9f, 60, 2, false}, {132, 72, 2, true}, {115, 73, 2, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(in_grown_toggle(o, c.x, c.y, c.margin), c.in) << c.x << "," << c.y << " margin " << c.margin;
    }
}

}  // namespace

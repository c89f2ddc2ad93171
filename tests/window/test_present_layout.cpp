// Where the game picture lands in the drawable, and the sharp scaler's whole-number prescale.
#include <gtest/gtest.h>

#include <ostream>

#include "host/window/present_layout.h"

namespace {

using kelvarune::LayoutRequest;
using kelvarune::PresentRect;

struct LayoutCase {
    const char* name;
    LayoutRequest request;
    PresentRect expected;
    int32_t sharp_k;
};

LayoutRequest req(int32_t dw, int32_t dh, int32_t vw, int32_t vh, bool resize_driven, bool anchor = false,
                  int32_t inset_top = 0) {
    LayoutRequest q;
    q.drawable_w = dw;
    q.drawable_h = dh;
    q.view_w = vw;
    q.view_h = vh;
    q.extended = vw != 240 || vh != 160;
    q.resize_driven = resize_driven;
    q.anchor_top = anchor;
    q.inset_top = inset_top;
    return q;
}

const LayoutCase kCases[] = {
    // The standard view follows the renderer's letterbox; its factor is never whole.
    {"standard_wide_drawable", req(1280, 720, 240, 160, false), {100, 0, 1080, 720, 0}, 4},
    {"standard_exact_aspect", req(720, 480, 240, 160, false), {0, 0, 720, 480, 0}, 3},
    {"standard_tall_drawable", req(600, 1000, 240, 160, false), {0, 300, 600, 400, 0}, 2},
    {"standard_odd_height", req(1000, 1000, 240, 160, false), {0, 167, 1000, 666, 0}, 4},
    // The extended view keeps its exact ratio in whole steps of the reduced ratio.
    {"extended_whole", req(1440, 900, 480, 160, false), {0, 210, 1440, 480, 3}, 0},
    {"extended_not_whole", req(1500, 500, 480, 160, false), {0, 0, 1500, 500, 0}, 3},
    {"extended_too_small", req(2, 100, 480, 160, false), {0, 0, 0, 0, 0}, 0},
    {"extended_coprime", req(1000, 1000, 241, 160, false), {18, 180, 964, 640, 4}, 0},
    // The resize-driven view fits the aspect, rounding to the nearest pixel.
    {"resize_wide_window", req(800, 600, 240, 160, true), {0, 33, 800, 533, 0}, 3},
    {"resize_whole", req(720, 480, 240, 160, true), {0, 0, 720, 480, 3}, 0},
    {"resize_pillarbox", req(1000, 400, 240, 160, true), {200, 0, 600, 400, 0}, 2},
    {"resize_extended", req(1920, 1080, 432, 160, true), {0, 184, 1920, 711, 0}, 4},
    {"resize_tiny", req(1, 1, 240, 160, true), {0, 0, 1, 1, 0}, 0},
    // Anchor top moves tall layouts to the top inset, never past the bottom.
    {"anchor_top_inset", req(600, 1000, 240, 160, true, true, 40), {0, 40, 600, 400, 0}, 2},
    {"anchor_top_inset_too_big", req(600, 1000, 240, 160, true, true, 800), {0, 600, 600, 400, 0}, 2},
    {"anchor_top_landscape_ignored", req(800, 600, 240, 160, true, true, 10), {0, 33, 800, 533, 0}, 3},
    {"anchor_top_standard_ignored", req(600, 1000, 240, 160, false, true, 40), {0, 300, 600, 400, 0}, 2},
    // Sizes that are not positive give the empty rectangle.
    {"zero_drawable", req(0, 720, 240, 160, true), {0, 0, 0, 0, 0}, 0},
    {"negative_view", req(800, 600, -1, 160, false), {0, 0, 0, 0, 0}, 0},
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, RectangleFactorAndPrescale) {
    const LayoutCase& c = GetParam();
    const PresentRect r = kelvarune::compute_present_layout(c.request);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.w, c.expected.w);
    EXPECT_EQ(r.h, c.expected.h);
    EXPECT_EQ(r.integer_factor, c.expected.integer_factor);
    EXPECT_EQ(kelvarune::sharp_prescale(r, c.request.view_w, c.request.view_h), c.sharp_k);
}

INSTANTIATE_TEST_SUITE_P(Cases, Layout, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace

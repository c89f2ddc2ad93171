// The view sizes the session chooses: the menu's fixed modes and the resize-driven view's two
// computations, and how a chosen geometry reaches the PPU, the game and the frame buffer.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "host/window/host_window.h"
#include "host/touch/touch_hub.h"
#include "runtime/session/input/session_view_step.h"
#include "runtime/session/input/view_geometry.h"
#include "runtime/session/session_state.h"

namespace {

using kelvarune::ResizeViewInputs;
using kelvarune::ViewGeometry;

// The field order matters, since the tables below fill it by position: the horizontal size and its
// margins first, then the vertical ones.
struct Expected {
    uint32_t width, left, right, height, top, bottom;
};

void expect_geometry(const ViewGeometry& g, const Expected& e) {
    EXPECT_EQ(g.width, e.width);
    EXPECT_EQ(g.left, e.left);
    EXPECT_EQ(g.right, e.right);
    EXPECT_EQ(g.height, e.height);
    EXPECT_EQ(g.top, e.top);
    EXPECT_EQ(g.bottom, e.bottom);
    // Holds for every geometry whatever the table says: the view is the native 240 x 160 plus its
    // margins. A table row that breaks this rule fails here as well.
    EXPECT_EQ(g.width, 240 + g.left + g.right);
    EXPECT_EQ(g.height, 160 + g.top + g.bottom);
}

struct FixedCase {
    const char* name;
    int32_t mode;
    uint32_t max_view_width;
    Expected expected;
};

// 160 x 16 / 9 is 284.4, rounded up to 285. The 45 extra columns split into 22 and 23, with the
// odd one on the right. The game's maximum caps the width, so 260 leaves 10 on each side, and a
// maximum of 0 still gives the native 240.
const FixedCase kFixed[] = {
    {"native", 0, 480, {240, 0, 0, 160, 0, 0}},
    {"sixteen_by_nine", 1, 480, {285, 22, 23, 160, 0, 0}},
    {"game_narrower_than_16_9", 1, 260, {260, 10, 10, 160, 0, 0}},
    {"game_without_margins", 1, 0, {240, 0, 0, 160, 0, 0}},
    {"adaptive_is_not_fixed", 2, 480, {240, 0, 0, 160, 0, 0}},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures in
// place of its raw bytes.
void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.name; }

class FixedModes : public testing::TestWithParam<FixedCase> {};

TEST_P(FixedModes, GiveTheirWidth) {
    expect_geometry(kelvarune::fixed_view_geometry(GetParam().mode, GetParam().max_view_width), GetParam().expected);
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(View, FixedModes, testing::ValuesIn(kFixed), [](const auto& i) { return i.param.name; });

// Builds the inputs for one window size and one pair of game limits. 3.7795277 px/mm is 96 dpi
// divided by 25.4 mm per inch, and at zoom 1 a 0.3 mm game pixel covers about 1.134 drawable
// pixels.
ResizeViewInputs drawable(int32_t w, int32_t h, uint32_t max_w, uint32_t max_h, bool density = false) {
    ResizeViewInputs in;
    in.drawable_w = w;
    in.drawable_h = h;
    in.max_width = max_w;
    in.max_height = max_h;
    in.density = density;
    in.pixel_size_mm = 0.3f;
    in.px_per_mm = 3.7795277f;
    in.view_zoom = 1.0f;
    return in;
}

struct ResizeCase {
    const char* name;
    ResizeViewInputs in;
    Expected expected;
};

// In the small density window both fit ratios are 1, so the scale stays 1.134: 480 / 1.134 gives
// 423 columns and 320 / 1.134 gives 282 lines. The 183 extra columns split into 91 and 92. In the
// capped row, 3000 x 160 / 500 would be 960 columns, which the game's limit cuts to 480.
const ResizeCase kResize[] = {
    // (1920 x 160 + 540) / 1080 = 284 columns keep the window's aspect.
    {"aspect_landscape", drawable(1920, 1080, 480, 160), {284, 22, 22, 160, 0, 0}},
    {"aspect_capped_by_the_game", drawable(3000, 500, 480, 160), {480, 120, 120, 160, 0, 0}},
    {"aspect_portrait_without_taller_view", drawable(1080, 1920, 480, 160), {240, 0, 0, 160, 0, 0}},
    // A window taller than 3:2 grows the view downwards: (1920 x 240 + 540) / 1080 = 427 lines.
    {"aspect_portrait_grows_down", drawable(1080, 1920, 480, 864), {240, 0, 0, 427, 133, 134}},
    {"aspect_exactly_3_2", drawable(720, 480, 480, 864), {240, 0, 0, 160, 0, 0}},
    {"aspect_no_drawable", drawable(0, 600, 480, 160), {240, 0, 0, 160, 0, 0}},
    // Density: 0.3 mm game pixels at 96 dpi want 1.134 drawable pixels each, but a 1920 x 1080
    // window must fit 480 x 160 at most, so the scale is max(1.134, 4, 6.75) capped by the fit 6.75.
    {"density_fits_height", drawable(1920, 1080, 480, 160, true), {284, 22, 22, 160, 0, 0}},
    {"density_small_window", drawable(480, 320, 480, 320, true), {423, 91, 92, 282, 61, 61}},
    {"density_no_drawable", drawable(-1, 100, 480, 160, true), {240, 0, 0, 160, 0, 0}},
};

void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }

class ResizeDriven : public testing::TestWithParam<ResizeCase> {};

// Covers both computations with one check, as the density flag in the inputs selects between them.
TEST_P(ResizeDriven, FillsTheDrawable) {
    expect_geometry(kelvarune::resize_view_geometry(GetParam().in), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(View, ResizeDriven, testing::ValuesIn(kResize), [](const auto& i) { return i.param.name; });

// A machine and a closed window: the view step then only sets the PPU's margins.
struct ViewBench {
    // The options take plain function pointers, which cannot carry a bench instance, so the
    // records are static and shared by all benches.
    static inline std::vector<std::pair<uint32_t, uint32_t>> installs;
    static void install(uint32_t left, uint32_t right) { installs.emplace_back(left, right); }
    static inline int callbacks = 0;
    static int frame_callback(const kelvarune::GameFrameInfo*) { return ++callbacks; }

    // Clears what an earlier test left in the static records before hooking up the two callbacks.
    ViewBench() {
        installs.clear();
        callbacks = 0;
        options.install_extended_view = install;
        options.frame_callback = frame_callback;
    }

    kelvarune::SessionStart start;
    kelvarune::RunOptions options{};
    // Built from start and options, which therefore have to be declared above it.
    kelvarune::SessionMachine m{start, options};
    kelvarune::HostWindow window;
    // Filled with 7 so that a test can tell a kept buffer from one that was cleared to black.
    std::vector<uint8_t> frame = std::vector<uint8_t>(240 * 160 * 3, 7);
};

// A default geometry is the native view the machine already has, so apply reports no change and
// the game is not called.
TEST(ViewStep, SameTotalsChangeNothing) {
    ViewBench b;
    kelvarune::ViewStep step(b.m, b.window, b.frame);
    EXPECT_FALSE(step.apply(ViewGeometry{}));
    EXPECT_EQ(b.frame[0], 7) << "the frame buffer is kept";
    EXPECT_EQ(ViewBench::callbacks, 0);
}

TEST(ViewStep, FirstMarginsInstallTheExtendedViewOnce) {
    ViewBench b;
    kelvarune::ViewStep step(b.m, b.window, b.frame);
    // 300 columns are 60 more than the native 240, so 30 go to each side.
    ASSERT_TRUE(step.apply(kelvarune::centred_view(300, 160)));
    EXPECT_EQ(b.m.ppu.margin_left(), 30u);
    EXPECT_EQ(b.m.ppu.margin_right(), 30u);
    EXPECT_EQ(b.m.args.view_width, 300);
    ASSERT_EQ(b.frame.size(), 300u * 160 * 3);
    EXPECT_EQ(b.frame[0], 0) << "a new view starts black";
    // Going back to the native view is a change like any other, so it also returns true and calls
    // the game. It must not re-arm the install, which the third geometry would then trigger again.
    ASSERT_TRUE(step.apply(ViewGeometry{}));
    ASSERT_TRUE(step.apply(kelvarune::centred_view(285, 160)));
    ASSERT_EQ(ViewBench::installs.size(), 1u) << "called once per session, even after the native view";
    EXPECT_EQ(ViewBench::installs[0], std::make_pair(30u, 30u));
    EXPECT_EQ(ViewBench::callbacks, 3) << "the game sees every new geometry at once";
}

TEST(ViewStep, GameWithTouchGetsADefaultPresentationWithoutWindow) {
    ViewBench b;
    // A lambda without captures converts to the plain function pointer the option needs. The test
    // never looks at its answer: having a provider is what makes the step publish a presentation.
    b.options.touch_provider = [](const kelvarune::TouchMappingInput*) -> uint16_t { return 0x3FF; };
    kelvarune::ViewStep step(b.m, b.window, b.frame);
    ASSERT_TRUE(step.apply(kelvarune::centred_view(260, 170)));
    // Read from the process-wide hub, where the step publishes it. With no window to measure, the
    // view is taken at four times its size: 260 x 4 = 1040 and 170 x 4 = 680. The margins stay in
    // game pixels, 20 / 2 = 10 and 10 / 2 = 5.
    const kelvarune::TouchPresentation p = kelvarune::TouchHub::instance().presentation();
    EXPECT_EQ(p.drawable_w, 1040);
    EXPECT_EQ(p.drawable_h, 680);
    EXPECT_EQ(p.rect_w, 1040);
    EXPECT_EQ(p.integer_factor, 4);
    EXPECT_EQ(p.view_w, 260u);
    EXPECT_EQ(p.margin_left, 10u);
    EXPECT_EQ(p.margin_top, 5u);
    EXPECT_EQ(p.margin_bottom, 5u);
    EXPECT_FLOAT_EQ(p.px_per_mm, 16.0f);
}

TEST(ViewStep, ViewModeRequestWaitsForTheWindow) {
    ViewBench b;
    kelvarune::ViewStep step(b.m, b.window, b.frame);
    kelvarune::RuntimeUiContext menu;
    menu.view_mode = 1;
    menu.view_mode_pending = true;
    step.attach_menu(&menu);
    // Allows a wider view, so the game's limit cannot be the reason that the width stays at 240
    // below.
    b.options.max_view_width = 480;
    EXPECT_FALSE(step.update());
    // The request must stay pending while the window is closed, otherwise the chosen mode would be
    // lost before it could be applied.
    EXPECT_TRUE(menu.view_mode_pending);
    EXPECT_EQ(b.m.ppu.frame_width(), 240u);
}

}  // namespace

// How wide the session's view is: the request, the environment, the mod system and the game's
// validated maximum, and the margins that E columns give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "runtime/config/session_view.h"

namespace {

using kelvarune::ViewWidth;
using kelvarune::ViewWidthRequest;

// Each table row becomes its own named test: it sets or clears two environment variables, resolves
// the request, then compares the resulting widths and the exact text printed to stderr. The last
// test takes one options and args pair through successive refusals of the resize-driven view,
// changing one field between steps. The environment belongs to the whole process, so a row states
// both variables, even when unset, and they are cleared afterwards.
struct Case {
    const char* name;
    ViewWidthRequest request;
    const char* view_width_env;  // KELVARUNE_VIEW_WIDTH, null = unset
    const char* widescreen_env;  // KELVARUNE_WIDESCREEN, null = unset
    // The width asked for before any clamping: the "clamped" row keeps 600 here while its margins
    // add up to only 480.
    int32_t requested;
    uint32_t left;
    uint32_t right;
    // The whole stderr text, compared for equality; "" means that nothing may be printed.
    std::string message;
};

ViewWidthRequest req(int32_t width, uint16_t max, bool mods_decide = false) {
    ViewWidthRequest r;
    r.view_width = width;
    r.max_view_width = max;
    r.mods_decide = mods_decide;
    return r;
}

// `r` is taken by value, so `change` edits a copy. This lets a table row set fields that `req` has
// no parameter for.
template <typename F>
ViewWidthRequest with(ViewWidthRequest r, F change) {
    change(r);
    return r;
}

// Must stay above `kCases`: both are initialised at run time in the order they are written, and
// the rows build their messages from it.
const std::string kTag = "[kelvarune:runtime] ";

// Margins share out what the allowed width has beyond 240. A width of 481 leaves 241, split 120
// and 121; 1000 is cut to 896 and leaves 656, so 328 on each side.
const Case kCases[] = {
    {"native", req(240, 480), nullptr, nullptr, 240, 0, 0, ""},
    {"opted_in_without_a_mod_stays_native", req(480, 480, true), nullptr, nullptr, 240, 0, 0, ""},
    {"mod_width_wins", with(req(240, 480, true), [](auto& r) { r.mod_view_width = 320; }), nullptr, nullptr, 320, 40,
     40, ""},
    {"adaptive_mod_keeps_the_request", with(req(400, 480, true), [](auto& r) { r.mod_adaptive = true; }), nullptr,
     nullptr, 400, 80, 80, ""},
    {"not_opted_in", req(480, 240), nullptr, nullptr, 480, 0, 0,
     kTag + "extended view requested at 480x160, but this game has not opted in; rendering faithful 240x160\n"},
    {"clamped", req(600, 480), nullptr, nullptr, 600, 120, 120,
     kTag + "requested view 600x160 exceeds this game's validated maximum; clamping to 480x160\n"},
    {"odd_width_puts_the_extra_column_right", req(481, 481), nullptr, nullptr, 481, 120, 121, ""},
    {"invalid_env_width_then_widescreen", req(240, 480), "239", "120", 480, 120, 120,
     kTag + "ignoring invalid KELVARUNE_VIEW_WIDTH='239' (expected >= 240)\n"},
    {"env_width_beats_widescreen", req(240, 480), "300", "120", 300, 30, 30, ""},
    {"developer_mode_caps_at_896", with(req(1000, 480), [](auto& r) { r.developer_mode = true; }), nullptr, nullptr,
     1000, 328, 328, kTag + "requested view 1000x160 exceeds this game's validated maximum; clamping to 896x160\n"},
    {"fullscreen_resize_driven_view_starts_native",
     with(req(480, 480),
          [](auto& r) {
              // A width of 480 within a maximum of 480 would otherwise give margins of 120; with
              // both flags set even `requested` comes back as 240.
              r.resize_driven = true;
              r.fullscreen = true;
          }),
     nullptr, nullptr, 240, 0, 0, ""},
    {"quiet", with(req(600, 480), [](auto& r) { r.quiet = true; }), nullptr, nullptr, 600, 120, 120, ""},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// `Case`.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ViewWidthCases : public testing::TestWithParam<Case> {};

// Null has to remove the variable, not just skip it, or a value inherited from the shell would
// decide the row.
void set_or_clear(const char* name, const char* value) {
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

TEST_P(ViewWidthCases, Resolve) {
    const Case& c = GetParam();
    set_or_clear("KELVARUNE_VIEW_WIDTH", c.view_width_env);
    set_or_clear("KELVARUNE_WIDESCREEN", c.widescreen_env);
    // Only one stderr capture can be active at a time; GetCapturedStderr ends it, so the two calls
    // must stay paired.
    testing::internal::CaptureStderr();
    const ViewWidth v = kelvarune::resolve_view_width(c.request);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(v.requested, c.requested);
    EXPECT_EQ(v.left, c.left);
    EXPECT_EQ(v.right, c.right);
    // The effective width follows from the margins, not from the request: the "clamped" row gives
    // 240 + 120 + 120 = 480.
    EXPECT_EQ(v.effective, 240 + c.left + c.right);
    unsetenv("KELVARUNE_VIEW_WIDTH");
    unsetenv("KELVARUNE_WIDESCREEN");
}

// Row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ViewWidthCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ResizeDrivenView, NeedsAWindowAndAGameThatOptedIn) {
    kelvarune::RunOptions options{};
    options.resize_view_supported = 1;
    options.resize_max_width = 480;
    kelvarune::Args args;
    args.resize_view = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(kelvarune::resolve_resize_driven_view(options, args));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              kTag + "resize-driven request: capability=yes window=no max=480 enabled=no\n" + kTag +
                  "resize-driven view requires a host window; rendering the configured fixed view\n");
    // A maximum of 240 leaves nothing to widen, so the capability reads "no" although
    // `resize_view_supported` is still 1. That refusal is reported ahead of the missing window.
    options.resize_max_width = 240;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(kelvarune::resolve_resize_driven_view(options, args));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              kTag + "resize-driven request: capability=no window=no max=240 enabled=no\n" + kTag +
                  "resize-driven view requested, but this game has not opted in; rendering faithful/fixed view\n");
    // Without a request the answer is still false, but silently.
    args.resize_view = false;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(kelvarune::resolve_resize_driven_view(options, args));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

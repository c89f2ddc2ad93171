// The pre-boot step's argument work: the launcher's switches taken out, whether the launcher may
// show, and the settings appended as options that the session's own parser takes as written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "launcher/seam/preboot_args.h"
#include "runtime/config/session_args.h"
#include "support/session/scoped_env.h"

namespace {

using kelvarune::RunOptions;
using kelvarune::launcher::PrebootScan;
using Args = std::vector<std::string>;

// This program's options as main fills them, for what the view rules read.
RunOptions program_options() {
    // Resizing is supported here, so a widescreen setting turns into --resize-view; the tests
    // switch it off where a fixed width is wanted.
    RunOptions o{};
    o.title = "Thornvale";
    o.max_view_width = 480;
    o.resize_max_width = 480;
    o.resize_view_supported = 1;
    return o;
}

TEST(PrebootArgs, TheScanTakesOutTheSwitchesAndDecides) {
    struct Case {
        const char* what;
        Args args;
        const char* env;
        Args kept;
        bool shows;
    };
    // The cases fix an order of precedence. An option that starts a run of its own, such as --tcp
    // or --rom, beats --launcher; --launcher beats both --no-launcher and the variable; and the
    // variable refuses only when it is neither empty nor "0". Both switches are always taken out,
    // whichever wins, and the other arguments keep their order.
    const std::vector<Case> cases = {
        {"nothing given", {"prog"}, nullptr, {"prog"}, true},
        {"--no-launcher alone", {"prog", "--no-launcher"}, nullptr, {"prog"}, false},
        {"both switches under the variable", {"prog", "--launcher", "--no-launcher"}, "1", {"prog"}, true},
        {"the variable refuses", {"prog", "x.toml"}, "1", {"prog", "x.toml"}, false},
        {"the variable at 0", {"prog"}, "0", {"prog"}, true},
        {"the variable empty", {"prog"}, "", {"prog"}, true},
        {"--tcp wins over --launcher", {"prog", "--launcher", "--tcp", "4000"}, nullptr, {"prog", "--tcp", "4000"},
         false},
        {"--rom is a run of its own", {"prog", "--rom", "g.gba"}, nullptr, {"prog", "--rom", "g.gba"}, false},
        {"a flag with its value joined is not the flag", {"prog", "--frames=3"}, nullptr, {"prog", "--frames=3"}, true},
        {"element 0 is not looked at", {"--frames", "game.toml"}, nullptr, {"--frames", "game.toml"}, true},
        {"-h", {"prog", "-h"}, nullptr, {"prog", "-h"}, false},
    };
    for (const Case& c : cases) {
        // Has to live through both calls below, so that the variable holds the case's value
        // whichever of them reads it.
        const kvtest::ScopedEnv env("KELVARUNE_NO_LAUNCHER", c.env);
        // The scan edits the vector in place, and the table is const, so each case works on a
        // copy.
        Args args = c.args;
        const PrebootScan scan = kelvarune::launcher::scan_preboot_arguments(args);
        EXPECT_EQ(args, c.kept) << c.what;
        EXPECT_EQ(kelvarune::launcher::launcher_may_show(scan, program_options()), c.shows) << c.what;
    }
}

TEST(PrebootArgs, AnEmbeddingHostWithItsFlagKeepsTheLauncherShut) {
    RunOptions o = program_options();
    o.host = std::make_shared<kelvarune::EmbeddingHost>();
    // A request normally opens the launcher, even with a host attached. Only the host's netplay
    // flag changes between the two checks, which shows that it overrides an explicit request.
    PrebootScan scan;
    scan.requested = true;
    EXPECT_TRUE(kelvarune::launcher::launcher_may_show(scan, o));
    o.host->netplay_active = 1;
    EXPECT_FALSE(kelvarune::launcher::launcher_may_show(scan, o));
}

// Starts from an empty vector, so the result holds nothing but what the step added.
Args appended(const kelvarune_seam::SeamConfig& c, const RunOptions& o) {
    Args args;
    kelvarune_seam::seam_append_setting_args(args, c, o);
    return args;
}

// The two lists run in parallel: index 2 is width 400 with the label "wide". The first entry, 240,
// is the native width and needs no option.
const uint16_t kWidths[] = {240, 360, 400};
const char* const kLabels[] = {"4:3", "16:9", "wide"};

TEST(PrebootArgs, SettingsBecomeOptionsAsFarAsTheGameOffersThem) {
    using kelvarune_seam::SeamConfig;
    // What a default configuration yields for a game that offers no extras. The comparisons are
    // exact, so the order counts as well as the values.
    const Args base = {"--scale", "3", "--volume", "100", "--linear-filter", "0", "--screen", "raw"};
    // For options that come after the whole base list. A case that changes a base value or puts
    // options between them spells its list out instead.
    const auto with = [&](Args more) {
        Args a = base;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    RunOptions listed = program_options();
    listed.launcher_view_mode_widths = kWidths;
    listed.launcher_view_mode_labels = kLabels;
    listed.launcher_view_mode_count = 3;
    RunOptions adaptive = program_options();
    adaptive.view_mode_adaptive = 1;
    // Without resizing, widescreen has to name a width, and it takes this one.
    RunOptions fixed_width = program_options();
    fixed_width.resize_view_supported = 0;
    fixed_width.launcher_widescreen_width = 400;
    // The sharp filter, the affine filter and the gyro sensitivity are passed on only for a game
    // that offers them; the other option sets here leave them out.
    RunOptions offers_all = program_options();
    offers_all.launcher_sharp_filter_offered = 1;
    offers_all.launcher_affine_filter_offered = 1;
    offers_all.gyro_menu = 1;
    struct Case {
        const char* what;
        SeamConfig config;
        RunOptions options;
        Args expected;
    };
    const auto config = [](auto change) {
        SeamConfig c;
        change(c);
        return c;
    };
    // Example for the width list: aspect_index 2 gives "--view-width 400", while 9 is past the
    // three entries, falls back to index 0 and so adds nothing. A screen number out of range falls
    // back in the same way, to "raw".
    const std::vector<Case> cases = {
        {"defaults", SeamConfig{}, program_options(), base},
        {"fullscreen exclusive and widescreen",
         config([](SeamConfig& c) {
             c.fullscreen = 2;
             c.widescreen = 1;
         }),
         program_options(), with({"--fullscreen=2", "--resize-view"})},
        {"filters, screen, gyro",
         config([](SeamConfig& c) {
             c.sharp_filter = 1;
             c.affine_filter = 0;
             c.screen = 3;
             // Written with six decimals, so 1.5 becomes "1.500000".
             c.gyro_sensitivity = 1.5f;
             c.linear_filter = 1;
         }),
         offers_all,
         {"--scale", "3", "--volume", "100", "--linear-filter", "1", "--sharp-filter", "1", "--affine-filter", "0",
          "--screen", "backlit", "--gyro-sensitivity", "1.500000"}},
        {"a listed width", config([](SeamConfig& c) { c.aspect_index = 2; }), listed, with({"--view-width", "400"})},
        {"an index past the list takes the first, native width", config([](SeamConfig& c) { c.aspect_index = 9; }),
         listed, base},
        {"adaptive view with resize", config([](SeamConfig& c) { c.adaptive_view = 1; }), adaptive,
         with({"--resize-view"})},
        {"adaptive in fullscreen stops after the resize",
         config([](SeamConfig& c) {
             // Both adaptive view and widescreen would ask for --resize-view. It is expected once,
             // because the adaptive branch ends the view settings.
             c.adaptive_view = 1;
             c.fullscreen = 1;
             c.widescreen = 1;
         }),
         adaptive, with({"--fullscreen=1", "--resize-view"})},
        {"widescreen without resize gives its width", config([](SeamConfig& c) { c.widescreen = 1; }), fixed_width,
         with({"--view-width", "400"})},
        {"a screen out of range is raw", config([](SeamConfig& c) { c.screen = 7; }), program_options(), base},
    };
    for (const Case& c : cases) EXPECT_EQ(appended(c.config, c.options), c.expected) << c.what;
}

// Whatever the step appends, the session's parser takes as written.
TEST(PrebootArgs, TheSessionParsesEveryAppendedOption) {
    // Turns on the filters, gyro, fullscreen and widescreen together, so that one parse meets
    // nearly every kind of option the step can add. Only a fixed view width is missing, since
    // resizing takes its place.
    kelvarune_seam::SeamConfig c;
    c.scale = 5;
    c.volume = 40;
    c.linear_filter = 1;
    c.sharp_filter = 1;
    c.affine_filter = 1;
    c.screen = 4;
    c.fullscreen = 2;
    c.widescreen = 1;
    c.gyro_sensitivity = 2.0f;
    RunOptions o = program_options();
    o.launcher_sharp_filter_offered = 1;
    o.launcher_affine_filter_offered = 1;
    o.gyro_menu = 1;
    // A command line starts with the program's name, so the settings go in from element 1.
    Args args = {"ThornvaleRecomp"};
    const Args settings = appended(c, o);
    args.insert(args.end(), settings.begin(), settings.end());
    // These pointers lead into the strings of args, so args must not change once they are
    // collected.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    kelvarune::Args parsed;
    std::string error;
    // An option the parser does not know fails here with its error text, before any parsed value
    // is read.
    ASSERT_TRUE(kelvarune::parse_cli(static_cast<int>(argv.size()), argv.data(), parsed, &error)) << error;
    EXPECT_EQ(parsed.scale, 5);
    EXPECT_EQ(parsed.volume, 40);
    EXPECT_EQ(parsed.fullscreen, 2);
    // The number 4 travels as a name, and the parser keeps that name.
    EXPECT_EQ(parsed.screen, "classic");
    EXPECT_TRUE(parsed.resize_view);
}

}  // namespace

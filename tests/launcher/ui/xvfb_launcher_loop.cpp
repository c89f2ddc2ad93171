// The screen loop on the launcher's real SDL and OpenGL window (Xvfb and Mesa): a smoke run that
// closes itself, and UI scripts that take a shot of the themed window and then play or quit.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "launcher/model_fixture.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/ui/frame/launcher_backend.h"

namespace {

// The stopwatch decides at its first mark, which comes after this.
const bool s_timing = [] {
    setenv("LNG_BOOT_TIMING", "1", 1);
    unsetenv("PSX_LAUNCHER_BOOT_TIMING");
    return true;
}();

constexpr const char* kMarks[] = {"lks:backend_run:begin", "lks:imgui_gl_ready", "lks:textures_loaded",
                                  "lks:fonts_built",       "lks:first_swap",     "lks:action_requested",
                                  "lks:input_closed",      "lks:backend_closed"};

class LauncherLoopGl : public testing::Test {
public:
    LauncherPlatform platform{};
    std::unique_ptr<LauncherModel> model = model_test::playable_gba_model();
    LauncherTheme theme{};

    void SetUp() override {
        ASSERT_TRUE(s_timing);
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display (install xvfb for xvfb-run)";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        for (const char* name : {"LNG_FORCE_SCALE", "LNG_FORCE_USABLE_BOUNDS", "LNG_TEST_HIDDEN", "LNG_SCRIPT",
                                 "LNG_SMOKE_FRAMES", "LNG_NAV_ALWAYS"})
            unsetenv(name);
        launcher_theme_by_name(&theme, "GBA");
        model->subtitle = "Game Boy Advance";
    }
    void open(int w, int h) {
        ASSERT_TRUE(launcher_platform_open(&platform, "Thornvale launcher test", w, h)) << SDL_GetError();
    }
    void TearDown() override { launcher_platform_close(&platform); }

    int run(const char* name, const std::string& value) {
        setenv(name, value.c_str(), 1);
        const int result = launcher_backend_run(&platform, model.get(), theme);
        unsetenv(name);
        return result;
    }
};

TEST_F(LauncherLoopGl, ASmokeRunOfThreeFramesQuitsWithTheBootMarksInOrder) {
    open(1100, 700);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run("LNG_SMOKE_FRAMES", "3"), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(platform.close_requested);
    EXPECT_EQ(model->launch_result, 2);
    size_t at = 0;
    for (const char* mark : kMarks) {
        const size_t found = err.find(std::string("  ") + mark + "\n", at);
        ASSERT_NE(found, std::string::npos) << mark << " after byte " << at << " in:\n" << err;
        at = found;
    }
}

// The RGB of a theme colour as the shot stores it.
std::vector<int> rgb(const LauncherColor& c) {
    return std::vector<int>{int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
}

// Whether two pixels differ by at most `tolerance` in every channel (gradients are interpolated).
bool near(const std::vector<int>& a, const std::vector<int>& b, int tolerance) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    }
    return true;
}

// Whether every channel of a pixel lies between those of two colours.
bool between(const std::vector<int>& p, const std::vector<int>& a, const std::vector<int>& b) {
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] < std::min(a[i], b[i]) || p[i] > std::max(a[i], b[i])) return false;
    }
    return true;
}

// A shot of `view` after a few frames, then Return; the pixels of the background (in the column
// at logical `clear_x`, which no card reaches) and of PLAY's fill, at `scale` drawable pixels per
// logical unit; `check` looks at the rest.
template <class Check>
void shot_and_play(LauncherLoopGl& t, const char* name, float scale, const char* view, float clear_x, Check check) {
    const std::string path = std::string(KV_BINARY_DIR) + "/tests/launcher/ui/" + name;
    std::remove(path.c_str());
    EXPECT_EQ(t.run("LNG_SCRIPT", std::string("view:") + view + ";wait:3;shot:" + path + ";key:Return"), 1);
    int w = 0;
    int h = 0;
    int channels = 0;
    stbi_uc* png = stbi_load(path.c_str(), &w, &h, &channels, 3);
    ASSERT_NE(png, nullptr) << path;
    EXPECT_EQ(w, t.platform.drawable_w);
    EXPECT_EQ(h, t.platform.drawable_h);
    const auto pixel = [&](float x, float y) {
        const stbi_uc* p = &png[(int(y) * w + int(x)) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // The two-tone background: the gradient end where its halves meet, the window background at
    // the bottom edge.
    EXPECT_TRUE(near(pixel(clear_x * scale, 0.42f * h), rgb(t.theme.bg_alt), 2));
    EXPECT_TRUE(near(pixel(clear_x * scale, h - 3 * scale), rgb(t.theme.bg), 2));
    // PLAY's fill at the bottom right: the footer's row is 92 + 24 above the window's bottom edge
    // less 8 of spacing and 23.75 of rule, and PLAY is 46 high; its fill runs from the accent at
    // the top to the dim accent at the bottom.
    EXPECT_TRUE(between(pixel(w - (24 + 16) * scale, h - 61 * scale), rgb(t.theme.accent), rgb(t.theme.accent_dim)));
    check(pixel, w);
    stbi_image_free(png);
}

// The middle of the first card headings' accent bars, in logical units.
constexpr float kHeadingBarY = 131;

void no_more(const std::function<std::vector<int>(float, float)>&, int) {}

TEST_F(LauncherLoopGl, AScriptShotShowsTheThemedWindowAndReturnPlays) {
    open(1100, 700);
    // Between the 400-wide game card and the controller card.
    shot_and_play(*this, "launcher_loop_shot.png", 1.0f, "dashboard", 24 + 400 + 8, no_more);
}

TEST_F(LauncherLoopGl, AScriptShotOfTheSettingsViewShowsTheAudioCardBesideTheDisplayCard) {
    open(1100, 900);  // tall enough for the HOTKEYS card without a scroll bar moving the columns
    // The right column starts half the body's width (1100 - 2 x 24, less the 16 gap) plus the gap
    // from the left one; the audio card's heading bar is the accent there, level with the display
    // card's, where the dashboard has only background. Both headings sit inside their cards'
    // padding.
    shot_and_play(*this, "launcher_settings_shot.png", 1.0f, "settings", 550, [&](auto pixel, int) {
        const float right = 24 + (1100 - 48 - 16) / 2.0f + 16;
        const float pad = theme.space_lg;  // the cards' window padding
        EXPECT_TRUE(near(pixel(24 + pad + 1, kHeadingBarY + pad), rgb(theme.highlight), 8));
        EXPECT_TRUE(near(pixel(right + pad + 1, kHeadingBarY + pad), rgb(theme.highlight), 8));
    });
}

void apply_high(int, RecompLauncherCSettings* s) { s->antialiasing = 4; }

// A profile that offers the deeper rows of both cards: the DISPLAY card takes its full layout with
// the preset block, and the experimental aspect row carries its tag in the warning colour.
TEST_F(LauncherLoopGl, AScriptShotOfTheSettingsViewShowsTheDeeperDisplayAndAudioRows) {
    static const char* const devices[] = {"Speakers", "USB Headset"};
    model->quality_preset_mask = 0b1111;
    model->quality_apply = apply_high;
    model->quality_detected = 3;
    model->quality_detect_text = "8 cores, a discrete GPU";
    model->settings.quality_preset = 3;
    model->resolution_offered = 1;
    model->settings.supersampling = 2;
    model->antialiasing_offered = model->fmv_filter_offered = model->perspective_offered = 1;
    model->skip_fmv_offered = model->vsync_offered = 1;
    model->settings.vsync = 1;
    model->aspect_mask = 6;
    model->aspect_experimental = 1;
    model->audio_devices = devices;
    model->audio_device_count = 2;
    model->spu_hq_offered = model->msu1_offered = 1;
    model->msu1_help = "Put the game's .pcm tracks in one folder.";
    model->settings.audio_freq = model->opening_audio_freq = 32768;
    model->settings.volume = 80;
    open(1100, 900);
    shot_and_play(*this, "launcher_settings_deep_shot.png", 1.0f, "settings", 550, [&](auto pixel, int) {
        int warn = 0;
        for (float y = 140; y < 700; y += 1) {
            for (float x = 24; x < 540; x += 1) warn += near(pixel(x, y), rgb(theme.warn), 8);
        }
        EXPECT_GT(warn, 20) << "the EXPERIMENTAL tag";
    });
}

TEST_F(LauncherLoopGl, AtUiScaleTwoTheWindowIsDrawnInLogicalUnitsAtDoubleDensity) {
    setenv("LNG_FORCE_SCALE", "2", 1);
    open(600, 400);
    unsetenv("LNG_FORCE_SCALE");
    ASSERT_EQ(platform.ui_scale, 2.0f);
    EXPECT_EQ(platform.drawable_w, 2 * platform.logical_w);
    setenv("LNG_FORCE_SCALE", "2", 1);  // the loop re-reads the metrics every frame
    shot_and_play(*this, "launcher_loop_shot_x2.png", 2.0f, "dashboard", 300, no_more);
    unsetenv("LNG_FORCE_SCALE");
}

TEST_F(LauncherLoopGl, EscapeQuitsAndAClosedWindowEndsTheRun) {
    open(1100, 700);
    EXPECT_EQ(run("LNG_SCRIPT", "key:Escape"), 2);
    EXPECT_FALSE(platform.close_requested);
    model->launch_result = 0;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(run("LNG_SMOKE_FRAMES", "0"), 2);
    EXPECT_TRUE(platform.close_requested);
}

}  // namespace

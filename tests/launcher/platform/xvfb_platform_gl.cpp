// The launcher's real SDL window with its OpenGL 3.3 core context (Xvfb and Mesa in CI): the
// scale override, keeping SDL for the game, textures with their colour key, and a screenshot
// whose pixels and row order are read back from the PNG.
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "launcher/platform/launcher_debug.h"
#include "launcher/platform/launcher_gl.h"
#include "launcher/platform/launcher_platform.h"
#include "support/files/scratch_dir.h"

namespace {

// Opens real launcher windows on an X display and checks the metrics, textures, visibility and PNG
// capture that come out of them. SetUp skips without a display, forces the x11 driver and clears
// the environment overrides, so a test that needs one sets it after SetUp and before open() fills
// the shared platform record. TearDown asks for SDL to be shut down and closes the record, so a
// test may leave its window open. It runs even after a skip or a failed assertion.
class LauncherGlTest : public testing::Test {
protected:
    // Starts zeroed because TearDown closes it even when SetUp skipped and no window was opened.
    LauncherPlatform platform{};

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display (install xvfb for xvfb-run)";
        // SDL picks its video driver when video starts, so this has to be set before open().
        setenv("SDL_VIDEODRIVER", "x11", 1);
        for (const char* name : {"LNG_FORCE_SCALE", "LNG_FORCE_USABLE_BOUNDS", "LNG_TEST_HIDDEN", "LNG_SCRIPT"})
            unsetenv(name);
    }
    void TearDown() override {
        // The quit setting is not part of the record and outlives a test, so it is put back here
        // in case a test stopped after turning it off.
        launcher_platform_set_quit_sdl(true);
        launcher_platform_close(&platform);
    }

    void open(int w, int h) { ASSERT_TRUE(launcher_platform_open(&platform, "Launcher test", w, h)) << SDL_GetError(); }
};

TEST_F(LauncherGlTest, CaptureKeepsTheClearColourAndTopRowsFirst) {
    open(320, 200);
    ASSERT_EQ(platform.drawable_w, 320);
    ASSERT_EQ(platform.drawable_h, 200);
    // In 8-bit channels this is 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153, the values
    // expected from the PNG.
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // GL's row 0 is the bottom: these ten rows must come last in the file.
    glEnable(GL_SCISSOR_TEST);
    // The scissor box limits glClear to GL rows 0 to 9, which become image rows 190 to 199 once
    // the capture is turned top row first.
    glScissor(0, 0, 320, 10);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    const std::string path = std::string(KV_BINARY_DIR) + "/tests/launcher/platform/launcher_capture.png";
    // Removes the result of an earlier run, so that a capture that wrote nothing cannot pass on an
    // old file.
    std::remove(path.c_str());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(launcher_capture_png(path.c_str(), platform.drawable_w, platform.drawable_h));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] shot -> " + path + " (320x200)\n");
    int w = 0;
    int h = 0;
    int channels = 0;
    stbi_uc* png = stbi_load(path.c_str(), &w, &h, &channels, 0);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(channels, 3);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 200);
    // Rows 189 and 190 sit on either side of the colour change, so a flip that is off by one row
    // shows up.
    for (int y : {0, 100, 189, 190, 199}) {
        for (int x : {0, 160, 319}) {
            const stbi_uc* p = &png[(y * w + x) * 3];
            const std::vector<int> got{p[0], p[1], p[2]};
            EXPECT_EQ(got, (y >= 190 ? std::vector<int>{255, 0, 0} : std::vector<int>{51, 102, 153})) << x << "," << y;
        }
    }
    stbi_image_free(png);

    testing::internal::CaptureStderr();
    // The parent folder does not exist, so the write has to fail and be reported on stderr.
    EXPECT_FALSE(launcher_capture_png((path + ".missing/shot.png").c_str(), 4, 4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] shot FAILED -> " + path + ".missing/shot.png\n");
    EXPECT_FALSE(launcher_capture_png(path.c_str(), 0, 4));
}

TEST_F(LauncherGlTest, ColourKeyedTexturesReadBack) {
    kvtest::ScratchDir dir;
    // Three RGBA pixels: the first is the key colour, the second differs from it by 1 in blue, and
    // the third differs by 80 in red and is already partly transparent.
    const uint8_t pixels[] = {10, 20, 30, 255, 10, 20, 31, 255, 90, 20, 30, 200};
    const std::string path = dir.file("pad.png");
    ASSERT_TRUE(stbi_write_png(path.c_str(), 3, 1, 4, pixels, 12));
    open(64, 64);
    // Tolerance 0 clears the first pixel alone and 1 clears the second too, while a slightly
    // negative one acts as 0. The third keeps its alpha of 200 throughout.
    const struct {
        int tolerance;  // below -1000: no colour key
        std::vector<int> alpha;
    } kCases[] = {{-5, {0, 255, 200}}, {0, {0, 255, 200}}, {1, {0, 0, 200}}, {-2000, {255, 255, 200}}};
    for (const auto& c : kCases) {
        LauncherTexture texture{};
        if (c.tolerance < -1000) {
            launcher_texture_load(&texture, path.c_str());
        } else {
            launcher_texture_load_colorkey(&texture, path.c_str(), c.tolerance);
        }
        ASSERT_NE(texture.id, 0u);
        EXPECT_EQ(texture.width, 3);
        EXPECT_EQ(texture.height, 1);
        uint8_t back[12] = {};
        glBindTexture(GL_TEXTURE_2D, texture.id);
        // Rows are read without padding, so the 12 bytes of back hold exactly the three pixels.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ((std::vector<int>{back[3], back[7], back[11]}), c.alpha) << "tolerance " << c.tolerance;
        // Red is stored as given and not multiplied by alpha, which would make it about 90 * 200 /
        // 255 = 71.
        EXPECT_EQ(back[8], 90);
        launcher_texture_free(&texture);
        EXPECT_EQ(texture.id, 0u);
    }
    // Starts with non-zero fields, so the zeros below prove that the failed load reset them.
    LauncherTexture none{7, 7, 7};
    launcher_texture_load(&none, dir.file("missing.png").c_str());
    EXPECT_EQ(none.id, 0u);
    EXPECT_EQ(none.width, 0);
    // Neither icon call has a result to compare; a missing file just has to be survived.
    launcher_platform_set_icon(&platform, dir.file("missing.png").c_str());
    launcher_platform_set_icon(&platform, path.c_str());
}

TEST_F(LauncherGlTest, ForcedScaleDoublesTheWindowAndHalvesTheLogicalSize) {
    setenv("LNG_FORCE_SCALE", "2", 1);
    open(400, 300);
    EXPECT_FLOAT_EQ(platform.ui_scale, 2.0f);
    EXPECT_EQ(platform.drawable_w, 800);
    EXPECT_EQ(platform.drawable_h, 600);
    EXPECT_EQ(platform.logical_w, 400);
    EXPECT_EQ(platform.logical_h, 300);
    EXPECT_FLOAT_EQ(platform.window_per_logical, 2.0f);
    // Refused values count as scale 1. The window keeps its 800 drawable pixels, so the logical
    // width becomes 800 / 1 = 800.
    for (const char* ignored : {"5", "1", "big"}) {
        setenv("LNG_FORCE_SCALE", ignored, 1);
        launcher_platform_refresh_metrics(&platform);
        EXPECT_FLOAT_EQ(platform.ui_scale, 1.0f) << ignored;
        EXPECT_EQ(platform.logical_w, 800) << ignored;
    }
}

TEST_F(LauncherGlTest, HiddenOnlyForScriptedRunsAndSdlKeptWhenAsked) {
    // An empty value still counts as set: the second open() below hides the window once LNG_SCRIPT
    // is there too.
    setenv("LNG_TEST_HIDDEN", "", 1);
    open(200, 100);
    EXPECT_EQ(SDL_GetWindowFlags(platform.window) & SDL_WINDOW_HIDDEN, 0u) << "LNG_TEST_HIDDEN alone";
    launcher_platform_set_quit_sdl(false);
    launcher_platform_close(&platform);
    EXPECT_EQ(platform.window, nullptr);
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "SDL stays up for the game";
    setenv("LNG_SCRIPT", "quit", 1);
    open(200, 100);
    EXPECT_NE(SDL_GetWindowFlags(platform.window) & SDL_WINDOW_HIDDEN, 0u);
    launcher_platform_set_quit_sdl(true);
    launcher_platform_close(&platform);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    launcher_platform_close(&platform);  // a closed record is tolerated
}

}  // namespace

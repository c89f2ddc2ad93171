// The dashboard on the launcher's real window (Xvfb and Mesa) with this program's guest program
// loaded as the expected ROM: a shot whose game card shows the placeholder cartridge, the
// verified line with its check mark, the facts, Browse and the battery-save row.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "launcher/model_fixture.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"
#include "support/session/headless_session.h"

namespace {

TEST(GameCardGl, TheDashboardShowsTheGuestProgramVerified) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display (install xvfb for xvfb-run)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    for (const char* name : {"LNG_FORCE_SCALE", "LNG_FORCE_USABLE_BOUNDS", "LNG_TEST_HIDDEN", "LNG_SMOKE_FRAMES"})
        unsetenv(name);
    kvtest::ScratchDir dir;
    const std::string save = dir.write("thornvale.sav", std::string(32768, '\0'));
    const std::string rom = kvtest::guest("hello");
    const std::string sha1 = kvtest::file_sha1(rom);
    const char* digest = sha1.c_str();
    auto m = model_test::gba_model();
    m->subtitle = "USA";
    m->sram_offered = 1;
    m->sram_path = save.c_str();
    m->expected_sha1 = &digest;
    m->expected_sha1_count = 1;
    launcher_model_set_rom(m.get(), rom.c_str());
    ASSERT_TRUE(launcher_model_rom_verified(m.get()));

    LauncherPlatform platform{};
    ASSERT_TRUE(launcher_platform_open(&platform, "Thornvale launcher test", 1100, 700)) << SDL_GetError();
    LauncherTheme theme{};
    launcher_theme_by_name(&theme, "GBA");
    const std::string shot = std::string(KV_BINARY_DIR) + "/tests/launcher/ui/launcher_game_card_shot.png";
    std::remove(shot.c_str());
    setenv("LNG_SCRIPT", ("view:dashboard;wait:3;shot:" + shot + ";key:Escape").c_str(), 1);
    EXPECT_EQ(launcher_backend_run(&platform, m.get(), theme), 2);
    unsetenv("LNG_SCRIPT");
    launcher_platform_close(&platform);

    int w = 0, h = 0, channels = 0;
    stbi_uc* png = stbi_load(shot.c_str(), &w, &h, &channels, 3);
    ASSERT_NE(png, nullptr) << shot;
    // The check mark is the only thing in the success colour, and it sits in the game card on
    // the left.
    const int good[] = {int(theme.good.r * 255 + 0.5f), int(theme.good.g * 255 + 0.5f), int(theme.good.b * 255 + 0.5f)};
    int marks = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            const stbi_uc* p = &png[(y * w + x) * 3];
            if (std::abs(p[0] - good[0]) <= 8 && std::abs(p[1] - good[1]) <= 8 && std::abs(p[2] - good[2]) <= 8) ++marks;
        }
    }
    EXPECT_GT(marks, 10);
    stbi_image_free(png);
}

}  // namespace

// The lobby room on the launcher's real window (Xvfb and Mesa) with the scriptable service
// attached: a four-seat room with the host, two guests (one not ready) and an open seat, the
// lobby chat beside it and the lobby footer under it.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_netplay.h"
#include "launcher/model_fixture.h"
#include "launcher/netplay/moderation.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/ui/launcher_backend.h"
#include "support/files/scratch_dir.h"

namespace {

using netplay_test::chat_line;
using netplay_test::member;

// Pixels close to `c` within the shot's band x0..x1, y0..y1 (fractions of its size).
int pixels_like(const std::string& shot, const LauncherColor& c, float x0, float x1, float y0, float y1) {
    int w = 0, h = 0, channels = 0;
    // Asking for 3 channels makes the pixels RGB whatever the PNG holds, which the step of 3 below
    // relies on.
    stbi_uc* png = stbi_load(shot.c_str(), &w, &h, &channels, 3);
    // A missing or unreadable picture gives -1, which fails the "greater than" checks in the test.
    if (!png) return -1;
    // Colours run from 0 to 1 and are rounded to bytes: 0.5 becomes 127.5, plus 0.5, so 128.
    const int want[] = {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
    int n = 0;
    // The far edges are left out: in a picture 1100 wide, 0.2 to 0.6 covers columns 220 to 659.
    for (int y = int(y0 * h); y < int(y1 * h); ++y) {
        for (int x = int(x0 * w); x < int(x1 * w); ++x) {
            const stbi_uc* p = &png[(y * w + x) * 3];
            // Adds 1 when all three channels are within 8 of the wanted value; for 200 that means
            // 192 to 208.
            n += std::abs(p[0] - want[0]) <= 8 && std::abs(p[1] - want[1]) <= 8 && std::abs(p[2] - want[2]) <= 8;
        }
    }
    stbi_image_free(png);
    return n;
}

class LobbyShots : public testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // Skipping leaves SetUp at once and the test body does not run, but TearDown still does,
        // which is why it checks for a window first.
        if (!display || !*display) GTEST_SKIP() << "no X display (install xvfb for xvfb-run)";
        // The driver has to be chosen before launcher_platform_open starts SDL's video.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // Values inherited from the shell could change the window or the run, so they are removed
        // first.
        for (const char* name : {"LNG_FORCE_SCALE", "LNG_FORCE_USABLE_BOUNDS", "LNG_TEST_HIDDEN", "LNG_SMOKE_FRAMES"})
            unsetenv(name);
        recomp_moderation_load(dir.path().c_str());
        launcher_theme_by_name(&theme, "GBA");
        m->netplay_enabled = 1;
        // The model keeps the address, so the table can still be empty here and be filled by the
        // test before the run.
        m->netplay = &table;
        m->netplay_mode = 2;
        m->view = 7;
        std::snprintf(m->settings.netplay_name, sizeof m->settings.netplay_name, "Ann");
        ASSERT_TRUE(launcher_platform_open(&platform, "Thornvale lobby test", 1100, 700)) << SDL_GetError();
    }
    void TearDown() override {
        if (platform.window) launcher_platform_close(&platform);
    }
    std::string shoot(const char* name) {
        const std::string shot = std::string(KV_BINARY_DIR) + "/tests/launcher/ui/netplay/" + name;
        // An old picture is deleted first; otherwise a run that saves nothing could pass on the
        // one from last time.
        std::remove(shot.c_str());
        // The script lets the room settle, saves the picture, then goes to the dashboard, where
        // Escape ends the run; without that ending the backend would keep running.
        setenv("LNG_SCRIPT", ("wait:3;shot:" + shot + ";view:dashboard;wait:1;key:Escape").c_str(), 1);
        EXPECT_EQ(launcher_backend_run(&platform, m.get(), theme), 2);
        unsetenv("LNG_SCRIPT");
        return shot;
    }

    kvtest::ScratchDir dir;
    kvtest::WorkingDir cwd{dir.path()};
    netplay_test::FakeNetplay fake;
    RecompLauncherCNetplayCallbacks table{};
    std::unique_ptr<LauncherModel> m = model_test::playable_gba_model();
    LauncherPlatform platform{};
    LauncherTheme theme{};
};

TEST_F(LobbyShots, AFourSeatRoomWithChat) {
    // Four seats with three members below leave one seat open.
    fake.room = 1, fake.host = 1, fake.seat_count = 4;
    LobbyMember bo = member(1, "Bo"), cy = member(2, "Cy");
    bo.latency_ms = 42;
    // Not being ready is what should put the warning colour on this guest's row.
    cy.latency_ms = 118, cy.ready = 0;
    std::snprintf(bo.country, sizeof bo.country, "se");
    fake.members = {member(0, "Ann", 1, 1), bo, cy};
    fake.lobby_chat = {chat_line("Bo", "acct-bo", "ready when you are", 1),
                       chat_line("Ann", "acct-ann", "waiting for Cy's ROM", 2, 1)};
    // Filled before shoot, since the launcher calls the service through it as soon as it runs.
    table = fake.table();
    const std::string shot = shoot("lobby_room_shot.png");
    // The limits are low because thin text has few solid pixels, and the bands stop at 0.6 of the
    // width to count only the room's side of the window.
    EXPECT_GT(pixels_like(shot, theme.highlight, 0.0f, 0.6f, 0.0f, 0.5f), 20);  // "PLAYERS" and its eyebrow
    EXPECT_GT(pixels_like(shot, theme.good, 0.2f, 0.6f, 0.1f, 0.6f), 10);      // "Host" and "Connected"
    EXPECT_GT(pixels_like(shot, theme.warn, 0.2f, 0.6f, 0.1f, 0.6f), 5);       // "Not ready"
}

}  // namespace

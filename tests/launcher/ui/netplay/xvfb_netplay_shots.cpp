// The netplay browser, the Player Name dialog and a lobby room on the launcher's real window (Xvfb
// and Mesa) with the scriptable service attached: shots whose headings, lobby rows, seats,
// players, chat and dialog are drawn in the theme's colours.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_netplay.h"
#include "launcher/model_fixture.h"
#include "launcher/netplay/moderation.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/platform/recomp_emoji.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "support/files/scratch_dir.h"

namespace {

using netplay_test::chat_line;
using netplay_test::lobby;
using netplay_test::online_player;

// Pixels close to `c` in the shot's region x0..x1.
int pixels_like(const std::string& shot, const LauncherColor& c, float x0, float x1) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* png = stbi_load(shot.c_str(), &w, &h, &channels, 3);
    // A shot that was never written, or cannot be decoded, gives -1. That is below every threshold
    // the tests use, so a missing picture fails the check.
    if (!png) return -1;
    // Theme colours are floats from 0 to 1; adding 0.5 before the cut to int rounds to the nearest
    // byte, so 0.5 becomes 127.5 + 0.5 = 128.
    const int want[] = {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
    int n = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = int(x0 * w); x < int(x1 * w); ++x) {
            const stbi_uc* p = &png[(y * w + x) * 3];
            // The comparison adds 1 for a match and 0 otherwise. Every channel has to be within 8,
            // so a wanted value of 200 accepts 192 to 208.
            n += std::abs(p[0] - want[0]) <= 8 && std::abs(p[1] - want[1]) <= 8 && std::abs(p[2] - want[2]) <= 8;
        }
    }
    stbi_image_free(png);
    return n;
}

// Each test fills `fake` and the model's view, then calls shoot() and counts colours in the
// picture. The launcher sees the fake only through `table`, whose address SetUp puts in the model.
class NetplayShots : public testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // A skip returns from SetUp before the window is opened and the test body does not run,
        // but TearDown still does, which is why it tests the window first.
        if (!display || !*display) GTEST_SKIP() << "no X display (install xvfb for xvfb-run)";
        // SDL reads this variable when its video starts, so it has to be set before the platform
        // is opened.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        for (const char* name : {"LNG_FORCE_SCALE", "LNG_FORCE_USABLE_BOUNDS", "LNG_TEST_HIDDEN", "LNG_SMOKE_FRAMES"})
            unsetenv(name);
        recomp_moderation_load(dir.path().c_str());
        launcher_theme_by_name(&theme, "GBA");
        m->netplay_enabled = 1;
        m->netplay = &table;
        m->netplay_mode = 2;
        m->selected_lobby = -1;
        m->list_requested = 1;
        std::snprintf(m->settings.netplay_name, sizeof m->settings.netplay_name, "Ann");
        ASSERT_TRUE(launcher_platform_open(&platform, "Thornvale netplay test", 1100, 700)) << SDL_GetError();
    }
    void TearDown() override {
        if (platform.window) launcher_platform_close(&platform);
    }
    std::string shoot(const char* name) {
        const std::string shot = std::string(KV_BINARY_DIR) + "/tests/launcher/ui/netplay/" + name;
        // An old picture from an earlier run would let the pixel counts pass even if this run
        // saved nothing.
        std::remove(shot.c_str());
        // The steps are in order: the shot is taken on the view the test chose, and only then does
        // the script move to the dashboard and press Escape to end the run.
        setenv("LNG_SCRIPT", ("wait:3;shot:" + shot + ";view:dashboard;wait:1;key:Escape").c_str(), 1);
        EXPECT_EQ(launcher_backend_run(&platform, m.get(), theme), 2);
        // The variable belongs to the whole process, so it is removed before another test can run
        // with this script.
        unsetenv("LNG_SCRIPT");
        return shot;
    }

    // Members are built in this order and destroyed in reverse: `cwd` needs the path of `dir`, and
    // `table` comes from `fake` and must outlive the model that points to it.
    kvtest::ScratchDir dir;
    kvtest::WorkingDir cwd{dir.path()};
    netplay_test::FakeNetplay fake;
    RecompLauncherCNetplayCallbacks table = fake.table();
    std::unique_ptr<LauncherModel> m = model_test::playable_gba_model();
    LauncherPlatform platform{};
    LauncherTheme theme{};
};

TEST_F(NetplayShots, TheBrowserShowsLobbiesPlayersAndChat) {
    fake.connected = 1;
    fake.lobbies = {lobby("l1", "Friday Night", 1, 2), lobby("lan:10.0.0.5:7777", "Den", 2, 4, 1)};
    fake.lobbies[0].latency_ms = 38;
    std::snprintf(fake.lobbies[0].country, sizeof fake.lobbies[0].country, "se");
    fake.online = {online_player("Ann", "acct-ann", 1), online_player("Bo", "acct-bo")};
    // Bo has to be hosting, or the players panel has no "Hosting" for the last check to find.
    fake.online[1].in_lobby = fake.online[1].hosting = 1;
    fake.server_chat = {chat_line("Bo", "acct-bo", "anyone up for a race?", 1),
                        chat_line("Ann", "acct-ann", "give me a minute", 2, 1)};
    m->view = 3;
    const std::string shot = shoot("netplay_browser_shot.png");
    EXPECT_GT(pixels_like(shot, theme.highlight, 0.0f, 1.0f), 40);  // the headings
    // The count starts at 0.6 of the width so that the same colour further left cannot satisfy it.
    EXPECT_GT(pixels_like(shot, theme.good, 0.6f, 1.0f), 5);        // "Hosting" in the players panel
}

TEST_F(NetplayShots, ThePlayerNameDialogOffersSignIn) {
    fake.signin = 1;
    m->view = 8;
    m->name_dialog_open = 1;
    const std::string shot = shoot("netplay_name_shot.png");
    EXPECT_GT(pixels_like(shot, theme.text_dim, 0.3f, 0.7f), 40);
}

TEST_F(NetplayShots, AFourSeatLobbyRoomWithChat) {
    fake.room = 1, fake.host = 1, fake.seat_count = 4;
    LobbyMember bo = netplay_test::member(1, "Bo"), cy = netplay_test::member(2, "Cy");
    bo.latency_ms = 42;
    // Cy is the member made not ready, which the check for the warning colour depends on.
    cy.latency_ms = 118, cy.ready = 0;
    std::snprintf(bo.country, sizeof bo.country, "se");
    // Three members in a room of four leave one seat empty in the picture.
    fake.members = {netplay_test::member(0, "Ann", 1, 1), bo, cy};
    fake.lobby_chat = {chat_line("Bo", "acct-bo", "ready when you are", 1),
                       chat_line("Ann", "acct-ann", "waiting for Cy's ROM", 2, 1)};
    m->view = 7;
    const std::string shot = shoot("lobby_room_shot.png");
    EXPECT_GT(pixels_like(shot, theme.highlight, 0.0f, 0.6f), 20);  // "PLAYERS"
    EXPECT_GT(pixels_like(shot, theme.good, 0.2f, 0.6f), 10);       // "Host" and "Connected"
    EXPECT_GT(pixels_like(shot, theme.warn, 0.2f, 0.6f), 5);        // "Not ready"
}

// Pixels within 24 of `rgb` in the shot's region x0..x1 by y0..y1 (fractions of the shot).
int pixels_near(const std::string& shot, const int (&rgb)[3], float x0, float x1, float y0, float y1) {
    // Unlike pixels_like, this takes byte values and limits both axes. The looser match of 24
    // suits scaled artwork, and the small box keeps it from counting similar colours elsewhere.
    int w = 0, h = 0, channels = 0;
    stbi_uc* png = stbi_load(shot.c_str(), &w, &h, &channels, 3);
    if (!png) return -1;
    int n = 0;
    for (int y = int(y0 * h); y < int(y1 * h); ++y) {
        for (int x = int(x0 * w); x < int(x1 * w); ++x) {
            const stbi_uc* p = &png[(y * w + x) * 3];
            n += std::abs(p[0] - rgb[0]) <= 24 && std::abs(p[1] - rgb[1]) <= 24 && std::abs(p[2] - rgb[2]) <= 24;
        }
    }
    stbi_image_free(png);
    return n;
}

// The colour emoji font and the flag sheet the build makes: the seats show their players' flags
// from the sheet, a name's emoji and the host's kick boots in colour.
TEST_F(NetplayShots, TheLobbySeatsShowFlagsEmojiAndTheKickBootInColour) {
    fake.room = 1, fake.host = 1, fake.seat_count = 4;
    // The escaped bytes are a single four-byte UTF-8 emoji at the end of the name.
    LobbyMember bo = netplay_test::member(1, "Bo \xF0\x9F\x8E\x89"), cy = netplay_test::member(2, "Cy");
    std::snprintf(bo.country, sizeof bo.country, "se");
    std::snprintf(cy.country, sizeof cy.country, "jp");
    fake.members = {netplay_test::member(0, "Ann", 1, 1), bo, cy};
    m->view = 7;
    const std::string shot = shoot("lobby_emoji_shot.png");
    // These two checks come first so that a missing font renderer or flag sheet is reported as
    // such, beside the pixel counts that would fail with it.
    EXPECT_STREQ(recomp_emoji_backend_name(), "freetype");
    EXPECT_EQ(recomp_emoji_flags_available(), 1);
    const int sweden_yellow[] = {254, 204, 0};
    const int japan_red[] = {188, 0, 45};
    const int boot_brown[] = {111, 71, 46};
    // Bo's row spans 0.28 to 0.35 of the height and Cy's 0.35 to 0.42. The end of a range is
    // excluded, so the boxes do not overlap and a flag drawn one row off is not counted for the
    // right player.
    EXPECT_GT(pixels_near(shot, sweden_yellow, 0.08f, 0.14f, 0.28f, 0.35f), 10) << "Sweden's flag before Bo";
    EXPECT_GT(pixels_near(shot, japan_red, 0.08f, 0.14f, 0.35f, 0.42f), 4) << "Japan's flag before Cy";
    EXPECT_GT(pixels_near(shot, boot_brown, 0.55f, 0.6f, 0.28f, 0.35f), 10) << "the kick boot in Bo's row";
}

}  // namespace

// Captures on the launcher's real window: a UI script starts a hotkey capture and key captures
// and presses keys; config.ini and keybinds.ini change, and the game's own input reader reads the
// new bindings from them.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/input/input_config.h"
#include "launcher/binds/bind_paths.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/stores/keyboard_binds.h"
#include "launcher/model_fixture.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "support/files/scratch_dir.h"

namespace {

namespace input = kelvarune::input;

// Entries of the game's key map (key-input order) and of its hotkey table.
constexpr int kGameA = 0;
constexpr int kGameL = 9;
constexpr int kGamePause = 1;

class CaptureGl : public testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display (install xvfb for xvfb-run)";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        for (const char* name : {"LNG_FORCE_SCALE", "LNG_FORCE_USABLE_BOUNDS", "LNG_TEST_HIDDEN", "LNG_SMOKE_FRAMES",
                                 "LNG_NAV_ALWAYS", "LNG_BOOT_TIMING"})
            unsetenv(name);
        launcher_theme_by_name(&theme, "GBA");
        larkspan_keybinds_reset_player(1);
        // The program's path, beside which keybinds.ini lives as the game reads it.
        launcher_binds_load(model.get(), dir.file("config.ini").c_str(), dir.file("ThornvaleRecomp").c_str());
        ASSERT_TRUE(launcher_platform_open(&platform, "Thornvale capture test", 1100, 700)) << SDL_GetError();
    }
    void TearDown() override {
        launcher_platform_close(&platform);
        g_launcher_config_path.clear();
        g_launcher_keybinds_path.clear();
    }
    int run(const std::string& script) {
        setenv("LNG_SCRIPT", script.c_str(), 1);
        const int result = launcher_backend_run(&platform, model.get(), theme);
        unsetenv("LNG_SCRIPT");
        return result;
    }
    input::InputConfig game_reads() const {
        input::InputConfig c = input::default_input_config();
        input::load_input_config(c, dir.path(), true, 4);
        return c;
    }

    kvtest::ScratchDir dir;
    LauncherPlatform platform{};
    std::unique_ptr<LauncherModel> model = model_test::playable_gba_model();
    LauncherTheme theme{};
};

TEST_F(CaptureGl, AScriptedHotkeyAndKeyCaptureReachTheGamesFiles) {
    const input::InputConfig before = game_reads();
    ASSERT_NE(before.key_map[kGameA], SDL_SCANCODE_Q);
    // Pause becomes F; A becomes Q. Escape during the B capture ends only that capture, so the
    // launcher stays open for L to become W; the script's end quits.
    EXPECT_EQ(run("wait:2;caphk:2;key:F;capbtn:4;key:Q;capbtn:5;key:escape;capbtn:6;key:W;wait:2"), 2);
    EXPECT_NE(dir.read("config.ini").find("Pause = F"), std::string::npos) << dir.read("config.ini");
    const std::string keybinds = dir.read("keybinds.ini");
    EXPECT_NE(keybinds.find("a       = Q"), std::string::npos) << keybinds;
    EXPECT_NE(keybinds.find("l       = W"), std::string::npos) << keybinds;
    const input::InputConfig after = game_reads();
    EXPECT_EQ(after.key_map[kGameA], SDL_SCANCODE_Q);
    EXPECT_EQ(after.key_map[kGameL], SDL_SCANCODE_W);
    EXPECT_EQ(after.hotkeys[kGamePause], (input::HotkeyBind{SDLK_f, 0}));
    for (size_t i = 0; i < input::kButtonCount; ++i) {
        if (i == kGameA || i == kGameL) continue;
        EXPECT_EQ(after.key_map[i], before.key_map[i]) << "entry " << i;
    }
    EXPECT_STREQ(model->hotkey_labels[2], "F");
    EXPECT_STREQ(model->bind_labels[launcher_bind_block(kLauncherKeyLabels, 0)][4], "Q");
}

TEST_F(CaptureGl, BackspaceUnbindsAKeyForTheGameToo) {
    EXPECT_EQ(run("wait:2;capbtn:8;key:Backspace;wait:2"), 2);
    EXPECT_EQ(game_reads().key_map[3], 0) << "Start unbound";
    EXPECT_NE(dir.read("keybinds.ini").find("start   = None"), std::string::npos) << dir.read("keybinds.ini");
}

TEST_F(CaptureGl, ConfigureThenAutoMapWritesAllTenKeys) {
    const std::string shot = std::string(KV_BINARY_DIR) + "/tests/launcher/ui/input/controller_view_shot.png";
    const std::string walking = std::string(KV_BINARY_DIR) + "/tests/launcher/ui/input/automap_shot.png";
    std::remove(shot.c_str());
    std::remove(walking.c_str());
    // The dashboard's Configure, then the view's Auto Map All; one key per step, in button order.
    EXPECT_EQ(run("wait:3;click:608,223;wait:3;shot:" + shot + ";click:107,458;wait:2;key:I;key:K;key:J;wait:1;shot:" +
                  walking + ";key:L;key:F;key:G;key:H;key:T;key:Y;key:U;wait:2"),
              2);
    EXPECT_EQ(model->view, 2);
    const std::string keybinds = dir.read("keybinds.ini");
    for (const char* line : {"up      = I", "down    = K", "left    = J", "right   = L", "a       = F", "b       = G",
                             "l       = H", "r       = T", "start   = Y", "select  = U"})
        EXPECT_NE(keybinds.find(line), std::string::npos) << line << "\n" << keybinds;
    // The game's key map in key-input order: a, b, select, start, right, left, up, down, r, l.
    const input::InputConfig c = game_reads();
    const SDL_Scancode expected[] = {SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_U, SDL_SCANCODE_Y, SDL_SCANCODE_L,
                                     SDL_SCANCODE_J, SDL_SCANCODE_I, SDL_SCANCODE_K, SDL_SCANCODE_T, SDL_SCANCODE_H};
    for (size_t i = 0; i < input::kButtonCount; ++i) EXPECT_EQ(c.key_map[i], expected[i]) << "entry " << i;
    EXPECT_FALSE(model->capture_active);
}

}  // namespace

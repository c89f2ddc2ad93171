// The in-game menu in the window under SDL's dummy drivers, driven through the window's own event
// pump with keys as SDL delivers them: at twice and three times the native size, Down through the
// System page keeps the highlighted row in the picture. KV_MENU_PNG_DIR keeps the pictures.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>
#include <memory>
#include <string>

#include "debug/frame_dump.h"
#include "host/menu/launcher_theme.h"
#include "host/menu/runtime_ui.h"
#include "host/menu/runtime_ui_state.h"
#include "host/runtime_ui_fake.h"
#include "window_test_support.h"

namespace {

using kelvarune::HostWindow;

struct MenuDeleter {
    void operator()(RecompRuntimeUi* ui) const { recomp_runtime_ui_destroy(ui); }
};

// The catalogue's Display, Audio and System items, as the session selects them.
constexpr uint64_t kFeatures = (1u << 0) | (1u << 1) | (1u << 10) | (1u << 11) | (1u << 12) | (1u << 13) |
                               (1u << 14) | (1u << 15) | (1u << 17) | (1u << 18) | (1u << 20) | (1u << 21);

void press(HostWindow& window, SDL_Scancode key, const std::vector<uint8_t>& frame) {
    for (const bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = key;
        e.key.keysym.sym = SDL_GetKeyFromScancode(key);
        SDL_PushEvent(&e);
        window.pump();
        window.present(frame.data());
    }
}

// Whether any pixel of the picture has the colour (the selected row's fill).
bool shows(const std::vector<uint8_t>& rgb, const LauncherColor& c) {
    const auto near = [](uint8_t v, float f) { return std::abs(v - static_cast<int>(f * 255.0f + 0.5f)) <= 2; };
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        if (near(rgb[i], c.r) && near(rgb[i + 1], c.g) && near(rgb[i + 2], c.b)) return true;
    }
    return false;
}

class MenuWindow : public testing::TestWithParam<int> {};

TEST_P(MenuWindow, DownThroughTheSystemPageKeepsTheHighlightInThePicture) {
    const int scale = GetParam();
    kvtest::MenuFake fake;
    fake.values = {{"display.fullscreen", 0}, {"display.window_scale", scale}, {"audio.enabled", 1},
                   {"audio.volume", 100},     {"system.state_slot", 1},        {"system.pause_in_menu", 1}};
    RecompRuntimeUiStandardParams p{};
    const RecompRuntimeUiParams base = fake.params(nullptr, 0);
    p.title = "Thornvale";
    p.subtitle = "Game Boy Advance runtime settings";
    p.user_data = base.user_data;
    p.get = base.get;
    p.set = base.set;
    p.action = base.action;
    p.enabled = base.enabled;
    p.theme_name = "gba";
    p.accept_label = "Return";
    p.back_label = "Escape";
    p.features = kFeatures;
    std::unique_ptr<RecompRuntimeUi, MenuDeleter> ui(recomp_runtime_ui_create_standard(&p));
    ASSERT_TRUE(ui);
    HostWindow window;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window.open(scale, 0, 0, "t", nullptr, false, false, false, false));
    testing::internal::GetCapturedStderr();
    window.set_runtime_ui(ui.get());
    const std::vector<uint8_t> frame(240 * 160 * 3, 0);  // black: only the menu brings colours
    press(window, SDL_SCANCODE_ESCAPE, frame);  // opens the menu on its sections
    ASSERT_TRUE(recomp_runtime_ui_is_open(ui.get()));
    press(window, SDL_SCANCODE_UP, frame);  // from Display round to System, the last section
    press(window, SDL_SCANCODE_RETURN, frame);
    ASSERT_EQ(ui->in_section, 1u);
    LauncherTheme theme;
    launcher_theme_by_name(&theme, "gba");
    const int w = 240 * scale;
    const int h = 160 * scale;
    const char* dir = std::getenv("KV_MENU_PNG_DIR");
    const uint64_t rows = recomp_runtime_ui_page_entry_count(ui.get());
    ASSERT_GE(rows, 7u);
    for (uint64_t row = 0; row < rows; ++row) {
        ASSERT_EQ(ui->cursor, row);
        const std::vector<uint8_t> shown = kvtest::read_back(window, w, h);
        ASSERT_EQ(shown.size(), static_cast<size_t>(w) * h * 3);
        EXPECT_TRUE(shows(shown, theme.control_hover)) << "row " << row << " at scale " << scale;
        if (dir) {
            const std::string path =
                std::string(dir) + "/menu_window_x" + std::to_string(scale) + "_row" + std::to_string(row) + ".png";
            std::string error;
            const auto width = static_cast<uint32_t>(w);
            const auto height = static_cast<uint32_t>(h);
            EXPECT_TRUE(kelvarune::debug::write_png(path, shown.data(), width, height, &error)) << error;
        }
        press(window, SDL_SCANCODE_DOWN, frame);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, MenuWindow, testing::Values(2, 3));

}  // namespace

// Which panels a profile's screens show and where the dashboard and the settings view put them,
// read from the item recorder's rects (a built card records its region or its child id, a card still
// to come shows its heading at its top left).
#include "launcher/ui/launcher_panels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "ui_harness.h"

namespace {

using namespace kelvarune::launcher;

// The table ends at a row with a null name. A lookup returns the address of the row itself, which
// is why pointers can be compared here. Names match by exact case, and an unknown, empty or null
// name gives null.
TEST(PanelRegistry, TheFlatInterfaceFindsRowsByName) {
    EXPECT_STREQ(launcher_backend_name(), "Dear ImGui");
    const LauncherPanel* all = launcher_panels_all();
    int rows = 0;
    while (all[rows].name) ++rows;
    EXPECT_EQ(rows, 12);
    // The indices pin the order of the table as well as the lookup, so a row inserted before these
    // shifts them and the count above.
    EXPECT_EQ(launcher_panel_find("solar"), &all[9]);
    EXPECT_EQ(launcher_panel_find("controller_config"), &all[11]);
    EXPECT_EQ(launcher_panel_find("Solar"), nullptr);
    EXPECT_EQ(launcher_panel_find(""), nullptr);
    EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
    // A null panel counts as unavailable, so the result of a failed lookup can be passed straight
    // on.
    EXPECT_FALSE(launcher_panel_available(nullptr, nullptr));
    auto m = model_test::gba_model();
    EXPECT_TRUE(launcher_panel_available(launcher_panel_find("game"), m.get()));
    EXPECT_FALSE(launcher_panel_available(launcher_panel_find("solar"), m.get()));
}

// A panel must pass two tests to be found: its name is in the profile's list, and the model makes
// it available. The stylus case fails the first although the model offers it, and the solar case
// fails the second until the model offers it.
TEST(PanelRegistry, AProfileShowsOnlyTheListedPanelsThatAreAvailable) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*given)(LauncherModel&);
        bool shown;
    };
    constexpr auto same = [](LauncherModel&) {};
    const Case cases[] = {
        {"video", same, true},
        {"hotkeys", same, true},
        {"system", same, true},  // this program's configuration uses the BIOS
        {"system", [](LauncherModel& m) { m.bios_not_required = 1; }, false},
        {"solar", same, false},
        {"solar", [](LauncherModel& m) { m.solar_offered = 1; }, true},
        {"input", [](LauncherModel& m) { m.virtual_stylus_offered = 1; }, false},  // not in the GBA list
        {"save", [](LauncherModel& m) { m.sram_offered = 1; }, false},              // a dashboard panel
        {"nothing", same, false},
    };
    for (const Case& c : cases) {
        // A new model for each case, so that an offer made by one can't make a panel available in
        // the next.
        auto m = model_test::gba_model();
        c.given(*m);
        const LauncherPanel* row = find_composed(kSystemProfileGba.panels_settings, c.name, m.get());
        EXPECT_EQ(row != nullptr, c.shown) << c.name;
        if (row) {
            EXPECT_STREQ(row->name, c.name);
        }
    }
    auto m = model_test::gba_model();
    EXPECT_EQ(find_composed(nullptr, "video", m.get()), nullptr);
    // An empty name doesn't end the list, as "game" after it is still found, but it can't be asked
    // for either. Only the null entry ends the list.
    const char* const with_empty[] = {"", "game", nullptr};
    EXPECT_NE(find_composed(with_empty, "game", m.get()), nullptr);
    EXPECT_EQ(find_composed(with_empty, "", m.get()), nullptr);
}

// With save kind 0 the card stays away even if SRAM is offered, with kind 1 it follows that offer,
// and with kind 2 it shows without it.
TEST(PanelRegistry, TheSaveCardFollowsTheProfilesSaveKind) {
    struct Case {
        int save_panel;
        bool sram_offered;
        bool available;
    };
    for (const Case c : {Case{0, true, false}, Case{1, false, false}, Case{1, true, true}, Case{2, false, true}}) {
        // A copy, so the shared GBA profile keeps its own save kind. It is declared before the
        // model that points to it and so outlives it.
        LauncherSystemProfile profile = kSystemProfileGba;
        profile.save_panel = c.save_panel;
        auto m = model_test::gba_model();
        m->profile = &profile;
        m->sram_offered = c.sram_offered;
        EXPECT_EQ(launcher_panel_available(launcher_panel_find("save"), m.get()), c.available)
            << c.save_panel << " " << c.sram_offered;
    }
    auto m = model_test::gba_model();
    m->profile = nullptr;
    EXPECT_FALSE(launcher_panel_available(launcher_panel_find("save"), m.get()));
}

// The dashboard or settings view in a window of `width` x 600 at the origin without padding, as
// the launcher window's body child is.
class Layout : public testing::Test {
protected:
    void SetUp() override { g_th = &h.theme; }
    void TearDown() override { g_th = nullptr; }

    template <class Draw> void frames(float width, Draw draw) {
        for (int i = 0; i < 3; ++i) {  // children fitted to their content settle after a frame
            h.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(width, 600));
                // Begin reads the padding, so it is pushed before and popped right after. The
                // cards drawn inside then get the theme's own padding while the window has none.
                ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
                ImGui::Begin("layout", nullptr, ImGuiWindowFlags_NoDecoration);
                ImGui::PopStyleVar();
                draw();
                ImGui::End();
            });
        }
    }
    // A missing item is reported by name and yields an empty rect, so the test goes on to its
    // other checks without following a null pointer. The rect is a copy and stays as it was when
    // later frames move the item.
    ImRect at(const char* heading) const {
        const RecordedItem* item = h.item(heading);
        EXPECT_NE(item, nullptr) << heading;
        return item ? item->rect : ImRect();
    }

    // Wider than the widest window the tests lay out, which is 1100.
    ui_test::Harness h{false, ImVec2(1400, 800)};
    std::unique_ptr<LauncherModel> m = model_test::gba_model();
};

TEST_F(Layout, TheDashboardHasTwoColumnsFrom820LogicalPixels) {
    struct Case {
        int width;
        bool two_columns;
    };
    for (const Case c : {Case{819, false}, Case{820, true}, Case{1100, true}}) {
        frames(float(c.width), [&] { draw_dashboard(m.get(), h.theme, c.width); });
        const ImRect game = at("game card"), controller = at("controller card");
        if (c.two_columns) {
            // The left column is 400 wide and the gap 16, at 820 as well as at 1100, so extra
            // width goes to the right column. At 820 that leaves at most 820 - 416 = 404 for it.
            EXPECT_FLOAT_EQ(controller.Min.x, game.Min.x + 400 + 16) << c.width;
            EXPECT_FLOAT_EQ(controller.Min.y, game.Min.y) << c.width;
            EXPECT_TRUE(g_game_fill_h);
        } else {
            EXPECT_FLOAT_EQ(controller.Min.x, game.Min.x) << c.width;
            EXPECT_GT(controller.Min.y, game.Max.y) << c.width;
            EXPECT_FALSE(g_game_fill_h);
        }
    }
}

TEST_F(Layout, WithASaveCardAndFourPlayersTheControllersScrollAboveTheSaves) {
    // Static because the profile stores only a pointer to this list, and because the lambda below
    // can then use it without a capture.
    static const char* const dashboard[] = {"game", "controller", "save", nullptr};
    static const LauncherSystemProfile profile = [] {
        LauncherSystemProfile p = kSystemProfileGba;
        p.panels_dashboard = dashboard;
        // Kind 2 makes the save card available without the model offering SRAM.
        p.save_panel = 2;
        p.max_players = 4;
        return p;
    }();
    m->profile = &profile;
    for (const int players : {1, 4}) {
        m->player_count = players;
        // If the count were cut down to a lower limit, the checks below would measure the wrong
        // layout; hence the raised max_players and this stop.
        ASSERT_EQ(launcher_model_visible_player_count(m.get()), players);
        frames(1100, [&] { draw_dashboard(m.get(), h.theme, 1100); });
        const ImRect game = at("game card"), controller = at("controller card"), saves = at("mcp0");
        EXPECT_FLOAT_EQ(controller.Min.x, game.Min.x + 416) << players;
        EXPECT_FLOAT_EQ(saves.Min.x, controller.Min.x) << players;
        // Two columns alone don't make the game card fill the height: here, with a save card
        // listed, the flag stays off, unlike in the test above.
        EXPECT_FALSE(g_game_fill_h);
        EXPECT_FALSE(g_save_fill_h);  // set only while the save card is drawn
        // Measured from top to top, because controllers that scroll can have content longer than
        // the space they get.
        const float below = saves.Min.y - controller.Min.y;
        if (players < 3) {
            EXPECT_LT(saves.Min.y - controller.Max.y, 40) << "saves right under the controllers";
        } else {
            EXPECT_GE(below, 100 + 16) << "controllers keep at least 100";
        }
    }
}

TEST_F(Layout, TheSettingsViewPutsDisplayAndAudioSideBySideWhenWideEnough) {
    const auto draw = [&] { draw_settings(m.get(), h.theme); };
    m->bios_not_required = 1;  // no system card: audio alone on the right
    frames(1100, draw);
    ASSERT_TRUE(g_settings_two_col);
    // Two equal columns share what the gap leaves: (1100 - 16) / 2 = 542, so audio starts 558 to
    // the right of video.
    const float cw = (1100 - 16) / 2.0f;
    ImRect video = at("disp"), audio = at("audio"), hotkeys = at("hotkeys");
    EXPECT_FLOAT_EQ(audio.Min.x, video.Min.x + cw + 16);
    EXPECT_FLOAT_EQ(audio.Min.y, video.Min.y);
    EXPECT_EQ(h.item("SYSTEM"), nullptr);
    EXPECT_EQ(h.item("SOLAR SENSOR"), nullptr);
    EXPECT_FLOAT_EQ(hotkeys.Min.x, video.Min.x);
    EXPECT_GE(hotkeys.Min.y, video.Min.y + 240);  // under the taller, fixed-height column

    m->bios_not_required = 0;
    m->solar_offered = 1;
    frames(1100, draw);
    const ImRect system = at("system"), solar = at("solar");
    // Read again, since the earlier rect belongs to the layout without the system and solar cards.
    audio = at("audio");
    EXPECT_FLOAT_EQ(system.Min.x, audio.Min.x);
    EXPECT_FLOAT_EQ(solar.Min.x, audio.Min.x);
    EXPECT_GT(system.Min.y, audio.Max.y);
    EXPECT_GT(solar.Min.y, system.Max.y);
}

TEST_F(Layout, ANarrowSettingsViewIsOneColumnInListOrder) {
    m->solar_offered = 1;
    // The text is measured inside a frame because ImGui needs a current font for it.
    float need = 0;
    h.frame([&] { need = ImGui::CalcTextSize("Affine background smoothing").x + 150 + 3 * 16; });
    // Two columns need 2 * need + 16. If need were 400, 816 would be enough, and the test would
    // use 814. The sum above has to follow the view's own rule, or this width no longer sits just
    // under the limit.
    const float width = 2 * need + 16 - 2;  // just too narrow for two columns
    frames(width, [&] { draw_settings(m.get(), h.theme); });
    EXPECT_FALSE(g_settings_two_col);
    // Below 0, so that a first card at the very top passes the strict comparison. After that each
    // card must start below the bottom of the one before, which rules out overlap as well as a
    // wrong order.
    float y = -1;
    for (const char* heading : {"disp", "audio", "system", "solar", "HOTKEYS"}) {
        const ImRect r = at(heading);
        EXPECT_FLOAT_EQ(r.Min.x, at("disp").Min.x) << heading;
        EXPECT_GT(r.Min.y, y) << heading;
        y = r.Max.y;
    }
}

}  // namespace

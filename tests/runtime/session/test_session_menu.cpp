// The session's answers to the in-game menu: the settings kept in the context, the requests left
// for host service, the assist gate, the game's own items, and the solar brightness chain.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "host/menu/runtime_ui_imgui_draw.h"
#include "host/menu/runtime_ui_state.h"
#include "host/window/host_window.h"
#include "runtime/session/input/session_menu.h"

namespace {

using kelvarune::RuntimeUiContext;

// The remaining fields stay zero: these tests pick an item by its key alone.
RecompRuntimeUiItem key(const char* k) {
    RecompRuntimeUiItem item{};
    item.key = k;
    return item;
}

// `out` starts at a value no test expects, so a handler that returns 1 without storing an answer
// still fails the caller's comparison.
int get(RuntimeUiContext& c, const char* k) {
    const RecompRuntimeUiItem item = key(k);
    int out = -12345;
    EXPECT_EQ(kelvarune::runtime_ui_get(&c, &item, &out), 1) << k;
    return out;
}

void set(RuntimeUiContext& c, const char* k, int v) {
    const RecompRuntimeUiItem item = key(k);
    EXPECT_EQ(kelvarune::runtime_ui_set(&c, &item, v), 1) << k;
}

// Hands back the raw answer, since 0 and 1 are both valid here; get and set above instead insist
// that the key was handled.
int enabled(RuntimeUiContext& c, const char* k) {
    const RecompRuntimeUiItem item = key(k);
    return kelvarune::runtime_ui_enabled(&c, &item);
}

// The context holds the addresses of its sibling members, so a copied bench would still point into
// the first one. Build one in place for each test.
struct MenuBench {
    MenuBench() {
        ctx.window = &window;
        ctx.gyro_sensitivity = &gyro;
        ctx.options = &options;
    }
    kelvarune::HostWindow window;  // closed: window settings answer their defaults
    kelvarune::RunOptions options{};
    // A factor, whereas the menu works in percent: 0.25 here reads back as 25.
    float gyro = 0.25f;
    RuntimeUiContext ctx;
};

// `value` is what the menu asks for and `read_back` what it then sees; they differ where a value
// is clamped, reduced to a switch or ignored.
struct SetCase {
    const char* name;
    const char* key;
    int value;
    int read_back;
};

// The rows fix the ranges: slots from 1 to 9, speeds from 2 to 10, gyro sensitivity from 25 to
// 400. Values outside move to the nearest end, so slot 12 becomes 9. A switch reads back as 1 for
// a nonzero value such as 5.
const SetCase kSets[] = {
    {"slot_below_one", "system.state_slot", 0, 1},
    {"slot_above_count", "system.state_slot", 12, 9},
    {"slot_inside", "system.state_slot", 4, 4},
    {"speed_below", "assist.fast_forward_speed", 1, 2},
    {"speed_above", "assist.fast_forward_speed", 15, 10},
    {"gyro_below", "input.gyro_sensitivity", 10, 25},
    {"gyro_step", "input.gyro_sensitivity", 125, 125},
    {"gyro_above", "input.gyro_sensitivity", 1000, 400},
    {"view_mode", "display.view_mode", 2, 2},
    {"fast_forward", "assist.fast_forward", 5, 1},
    // A closed window keeps its defaults whatever the menu asks.
    {"closed_window_volume", "audio.volume", 30, 100},
    {"closed_window_scale", "display.window_scale", 5, 1},
};

// GoogleTest finds this through the argument's namespace and prints the case name in failures
// instead of the struct's raw bytes.
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class MenuSettings : public testing::TestWithParam<SetCase> {};

TEST_P(MenuSettings, ReadBackWhatWasKept) {
    // A new bench for each case keeps one setting from reaching the next.
    MenuBench b;
    set(b.ctx, GetParam().key, GetParam().value);
    EXPECT_EQ(get(b.ctx, GetParam().key), GetParam().read_back);
}

// The case name becomes part of the test name, so names in the table must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Menu, MenuSettings, testing::ValuesIn(kSets), [](const auto& i) { return i.param.name; });

TEST(MenuAnswers, GyroSensitivityIsStoredAsAFactor) {
    MenuBench b;
    set(b.ctx, "input.gyro_sensitivity", 125);
    // 125 percent divided by 100 gives 1.25.
    EXPECT_FLOAT_EQ(b.gyro, 1.25f);
    set(b.ctx, "input.gyro_sensitivity", 1000);
    // The request is clamped before it is converted: 1000 becomes 400, which is stored as 4.0.
    EXPECT_FLOAT_EQ(b.gyro, 4.0f);
}

TEST(MenuAnswers, ViewModeWaitsForTheViewStep) {
    MenuBench b;
    set(b.ctx, "display.view_mode", 1);
    // Setting the mode also raises this flag, which leaves the change itself to a later step.
    EXPECT_TRUE(b.ctx.view_mode_pending);
}

// Fast-forward is switched on first, so its being off afterwards is the work of the assist switch.
TEST(MenuAnswers, SwitchingAssistOffAlsoStopsFastForward) {
    MenuBench b;
    set(b.ctx, "assist.fast_forward", 1);
    set(b.ctx, "assist.enabled", 0);
    EXPECT_FALSE(b.ctx.fast_forward);
    set(b.ctx, "assist.enabled", 1);
    EXPECT_FALSE(b.ctx.fast_forward) << "switching assist back on does not resume fast-forward";
}

// The actions leave requests for host service and close the menu; nothing is saved here.
TEST(MenuAnswers, ActionsLeaveRequestsAndCloseTheMenu) {
    struct Row {
        const char* key;
        // A pointer to a member lets one loop check a different request field for each row; null
        // means the action carries no slot.
        int RuntimeUiContext::*slot;
    };
    const Row rows[] = {{"system.save_state", &RuntimeUiContext::pending_save_slot},
                        {"system.load_state", &RuntimeUiContext::pending_load_slot},
                        {"assist.rewind", nullptr},
                        {"system.resume", nullptr}};
    for (const Row& row : rows) {
        MenuBench b;
        // The action reaches the menu it has to close through the context, so the pointer must be
        // stored there first.
        b.ctx.menu = kelvarune::create_session_menu(b.ctx, b.options);
        ASSERT_NE(b.ctx.menu, nullptr);
        // The menu must be open beforehand, or finding it closed after the action would prove
        // nothing.
        recomp_runtime_ui_open(b.ctx.menu);
        set(b.ctx, "system.state_slot", 3);
        const RecompRuntimeUiItem item = key(row.key);
        EXPECT_EQ(kelvarune::runtime_ui_action(&b.ctx, &item), 1) << row.key;
        EXPECT_EQ(recomp_runtime_ui_is_open(b.ctx.menu), 0) << row.key;
        // Save and load take the slot chosen above, so 3 must arrive in the field that belongs to
        // the row.
        if (row.slot) {
            EXPECT_EQ(b.ctx.*row.slot, 3) << row.key;
        }
        // Checked for every row, so save, load and resume must leave the rewind request down.
        EXPECT_EQ(b.ctx.rewind_requested, std::strcmp(row.key, "assist.rewind") == 0) << row.key;
        // The test owns the menu and destroys it while the bench it was created from is still
        // alive.
        recomp_runtime_ui_destroy(b.ctx.menu);
    }
}

TEST(MenuAnswers, AssistRuleGatesTheAssistItems) {
    MenuBench b;
    // The items are locked only by the two together: the rule is in force and the player has
    // assist switched off.
    b.ctx.assist_gated = true;
    b.ctx.assist_enabled = false;
    for (const char* k : {"assist.rewind", "assist.fast_forward", "system.state_slot", "system.save_state",
                          "system.load_state"}) {
        EXPECT_EQ(enabled(b.ctx, k), 0) << k;
    }
    // The switch itself must stay usable, or the player could not lift the gate from the menu.
    EXPECT_EQ(enabled(b.ctx, "assist.enabled"), 1);
    EXPECT_EQ(enabled(b.ctx, "audio.volume"), 1);
    b.ctx.assist_gated = false;
    EXPECT_EQ(enabled(b.ctx, "assist.rewind"), 1) << "without the gate the default applies";
}

// The game's callbacks answer its own keys, and the default of enabled items.
struct Game {
    // The callbacks are static functions without a user pointer, so the last key seen has to be
    // static too and outlives a single test.
    static inline std::string last;
    static int get(const char* k, int* out) {
        last = k;
        *out = 77;
        return 1;
    }
    static int set(const char* k, int) {
        last = k;
        return 1;
    }
    // One key is refused by name, which lets a test tell the game's answer from the default of 1.
    static int enabled(const char* k) { return std::strcmp(k, "game.locked") != 0; }
    static int get_text(const char*, char* buffer, size_t size) {
        std::snprintf(buffer, size, "hello");
        return 1;
    }
};

TEST(MenuAnswers, OtherKeysGoToTheGame) {
    MenuBench b;
    const RecompRuntimeUiItem custom = key("game.custom");
    int out = 0;
    EXPECT_EQ(kelvarune::runtime_ui_get(&b.ctx, &custom, &out), 0) << "no game callback, not handled";
    // An item that nobody answers for counts as enabled, so a missing callback does not lock the
    // game's items.
    EXPECT_EQ(kelvarune::runtime_ui_enabled(&b.ctx, &custom), 1);
    char text[16] = {};
    EXPECT_EQ(kelvarune::runtime_ui_get_text(&b.ctx, &custom, text, sizeof text), 0);

    // The context points at these options and does not copy them, so callbacks set after the bench
    // was built still take effect.
    b.options.menu_get = Game::get;
    b.options.menu_set = Game::set;
    b.options.menu_enabled = Game::enabled;
    b.options.menu_get_text = Game::get_text;
    EXPECT_EQ(get(b.ctx, "game.custom"), 77);
    EXPECT_EQ(Game::last, "game.custom");
    EXPECT_EQ(enabled(b.ctx, "game.locked"), 0);
    EXPECT_EQ(enabled(b.ctx, "audio.volume"), 1);
    EXPECT_EQ(kelvarune::runtime_ui_get_text(&b.ctx, &custom, text, sizeof text), 1);
    EXPECT_STREQ(text, "hello");
    // With a size of 0 there is no room even for the terminator, so the request is refused
    // although the game has a text callback.
    EXPECT_EQ(kelvarune::runtime_ui_get_text(&b.ctx, &custom, text, 0), 0);
    // Without a sensitivity to edit, the gyro key is the game's too.
    b.ctx.gyro_sensitivity = nullptr;
    // 77 is the game's answer; the session's own would have been 25, from the bench's factor of
    // 0.25.
    EXPECT_EQ(get(b.ctx, "input.gyro_sensitivity"), 77);
}

TEST(MenuAnswers, NullsAreNotHandled) {
    MenuBench b;
    const RecompRuntimeUiItem volume = key("audio.volume");
    int out = 0;
    EXPECT_EQ(kelvarune::runtime_ui_get(nullptr, &volume, &out), 0);
    EXPECT_EQ(kelvarune::runtime_ui_get(&b.ctx, nullptr, &out), 0);
    EXPECT_EQ(kelvarune::runtime_ui_get(&b.ctx, &volume, nullptr), 0);
    // With no context to ask, the answer is the default of 1, while get reports 0 for not handled.
    EXPECT_EQ(kelvarune::runtime_ui_enabled(nullptr, &volume), 1);
    // The volume lives in the window, so without one the key counts as not handled, unlike with a
    // closed window, which accepts the set and keeps its default.
    b.ctx.window = nullptr;
    EXPECT_EQ(kelvarune::runtime_ui_set(&b.ctx, &volume, 5), 0);
}

// The items the session adds: assist items only when offered, rewind only with a history.
TEST(MenuAnswers, SessionItemsFollowTheGame) {
    struct Row {
        uint8_t assist_offered;
        uint8_t rewind_seconds;
        bool has_assist;
        bool has_rewind;
    };
    // The rows go from no assist, to assist without a history, to assist with five seconds of it;
    // only the last gets a rewind item.
    for (const Row& row : {Row{0, 0, false, false}, Row{1, 0, true, false}, Row{1, 5, true, true}}) {
        MenuBench b;
        b.options.assist_offered = row.assist_offered;
        b.options.rewind_seconds = row.rewind_seconds;
        RecompRuntimeUi* menu = kelvarune::create_session_menu(b.ctx, b.options);
        ASSERT_NE(menu, nullptr);
        bool assist = false;
        bool rewind = false;
        bool slot = false;
        // The test does not fix which section holds an item. It tries indexes 0 to 15, and a
        // section that reports no items adds nothing.
        for (uint64_t s = 0; s < 16; ++s) {
            for (uint64_t n = 0; n < recomp_runtime_ui_section_item_count(menu, s); ++n) {
                const std::string k = recomp_runtime_ui_section_item(menu, s, n)->key;
                assist |= k == "assist.enabled";
                rewind |= k == "assist.rewind";
                slot |= k == "system.state_slot";
            }
        }
        EXPECT_EQ(assist, row.has_assist);
        EXPECT_EQ(rewind, row.has_rewind);
        // The state slot is expected in all three rows, so it does not depend on assist being
        // offered.
        EXPECT_TRUE(slot);
        recomp_runtime_ui_destroy(menu);
    }
}

// The footer of the session's menu names the keys that select and go back, and a change the
// menu makes is not called saved: the session keeps it in the window for this run only.
TEST(MenuAnswers, TheFooterNamesTheKeysAndAChangeIsNotCalledSaved) {
    MenuBench b;
    RecompRuntimeUi* menu = kelvarune::create_session_menu(b.ctx, b.options);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(kelvarune::menu::footer_hint(menu), "Return  Select    Escape  Back    D-pad / Arrows  Navigate");
    recomp_runtime_ui_open(menu);
    recomp_runtime_ui_handle_input(menu, RECOMP_RUNTIME_UI_INPUT_ACCEPT, 1, 0);  // Display
    recomp_runtime_ui_handle_input(menu, RECOMP_RUNTIME_UI_INPUT_RIGHT, 1, 0);   // fullscreen: borderless
    EXPECT_EQ(b.window.fullscreen(), 0) << "a closed window stays as it is";
    // The status line reports the change as applied even though the closed window ignored it.
    EXPECT_STREQ(menu->status_text, "Applied for this run");
    recomp_runtime_ui_destroy(menu);
}

TEST(SolarBrightness, OverrideThenGameThenDark) {
    // These are globals shared by the whole process, so the test sets them at the start and puts
    // them back at the end.
    kelvarune::g_solar_override_step = -1;
    kelvarune::g_solar_game_provider = nullptr;
    EXPECT_EQ(kelvarune::solar_host_brightness(), 0);
    kelvarune::g_solar_game_provider = [] { return 42; };
    EXPECT_EQ(kelvarune::solar_host_brightness(), 42);
    // The provider still answers 42 here, so reading 159 proves that the override comes first.
    kelvarune::g_solar_override_step = 8;
    EXPECT_EQ(kelvarune::solar_host_brightness(), 159);
    // Step 0 is a real override and gives 0, not the provider's 42. That is why -1 has to mark "no
    // override".
    kelvarune::g_solar_override_step = 0;
    EXPECT_EQ(kelvarune::solar_host_brightness(), 0);
    kelvarune::g_solar_override_step = -1;
    kelvarune::g_solar_game_provider = nullptr;
}

}  // namespace

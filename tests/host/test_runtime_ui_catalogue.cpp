// The standard settings catalogue: which items a feature mask selects, their fields, the
// view-mode choice, caller items and the two-press actions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/menu/runtime_ui_state.h"
#include "host/runtime_ui_fake.h"

namespace {

using kvtest::MenuFake;

// Lets a unique_ptr own the handle. unique_ptr skips the deleter for a null pointer, so a create
// call that returns null needs no special handling here.
struct MenuDeleter {
    void operator()(RecompRuntimeUi* ui) const { recomp_runtime_ui_destroy(ui); }
};
using Menu = std::unique_ptr<RecompRuntimeUi, MenuDeleter>;

// The parameters are taken by value, so a test can change its own copy and build a second menu
// from it. The tests declare the fake before the menu, so the menu is destroyed while the fake it
// is wired to still exists.
Menu make(MenuFake& fake, uint64_t features, RecompRuntimeUiStandardParams p = {}) {
    p.features = features;
    fake.wire(p);
    return Menu(recomp_runtime_ui_create_standard(&p));
}

// Joins the keys in stored order with single spaces, so one string comparison checks membership,
// order, count and duplicates. A menu without items gives an empty string.
std::string keys(const RecompRuntimeUi* ui) {
    std::string text;
    for (uint64_t i = 0; i < ui->params.item_count; ++i) text += (text.empty() ? "" : " ") + std::string(ui->params.items[i].key);
    return text;
}

// Returns the first match, or null. The result points into the menu's own item array, so it must
// not be used after the menu is destroyed.
const RecompRuntimeUiItem* find(const RecompRuntimeUi* ui, const char* key) {
    for (uint64_t i = 0; i < ui->params.item_count; ++i)
        if (std::string(ui->params.items[i].key) == key) return &ui->params.items[i];
    return nullptr;
}

// Puts the cursor on `key` in its section's page.
void select(RecompRuntimeUi* ui, const char* key) {
    // Opening is recorded by the fake, so a test that calls this finds "open 1" in its next
    // take_log().
    recomp_runtime_ui_open(ui);
    for (uint64_t s = 0; s < ui->section_count; ++s) {
        recomp_runtime_ui_enter_section(ui, s);
        // The count is asked for after entering, since it belongs to the current page. Only
        // section pages are walked; an item inside a folder would not be found.
        for (uint64_t i = 0; i < recomp_runtime_ui_page_entry_count(ui); ++i) {
            const RecompRuntimeUiItem* item = recomp_runtime_ui_page_entry(ui, i, nullptr, 0);
            if (item && std::string(item->key) == key) {
                ui->cursor = i;
                return;
            }
        }
    }
    // FAIL() returns from the function, which is why this helper is void. It marks the test as
    // failed but does not stop the caller.
    FAIL() << key;
}

TEST(RuntimeUiCatalogue, FeatureBitsSelectItemsInCatalogueOrder) {
    struct Case {
        uint64_t features;
        const char* keys;
    };
    // The order comes from the catalogue and not from the bit numbers: state_slot is selected by
    // bit 21, yet stands between resume (bit 12) and save_state (bit 13). Bit 19 selects two items
    // at once, and bit 40 selects none.
    const Case cases[] = {
        {1u << 19, "display.menu_dim display.menu_opacity"},
        {(1u << 18) | (1u << 0), "display.fullscreen system.quit"},
        {(1u << 21) | (1u << 13) | (1u << 12), "system.resume system.state_slot system.save_state"},
        {(1ull << 40) | (1u << 11), "audio.volume"},
        {0x3FFFFF,
         "display.fullscreen display.window_scale display.view_mode display.widescreen_hud display.menu_dim "
         "display.menu_opacity graphics.integer_scale graphics.linear_filter graphics.texture_filter graphics.fmv_filter "
         "graphics.resolution_scale graphics.color_correction graphics.lcd_ghosting audio.enabled audio.volume "
         "system.resume system.state_slot system.save_state system.load_state system.pause_in_menu system.reset "
         "system.return_to_launcher system.quit"},
    };
    for (const Case& c : cases) {
        MenuFake fake;
        Menu ui = make(fake, c.features);
        ASSERT_TRUE(ui) << c.features;
        EXPECT_EQ(keys(ui.get()), c.keys) << c.features;
    }
    MenuFake fake;
    Menu all = make(fake, ~0ull);
    // Bits 0 to 21 are 22 features, and bit 19 brings two items, which makes 23.
    EXPECT_EQ(all->params.item_count, 23u);  // bits above 21 add nothing
    // Copied into strings so that the comparison is by text and not by pointer.
    std::vector<std::string> sections(all->sections, all->sections + all->section_count);
    EXPECT_EQ(sections, (std::vector<std::string>{"Display", "Graphics", "Audio", "System"}));
}

TEST(RuntimeUiCatalogue, ItemsCarryTheirFieldsAndDefaults) {
    struct Case {
        const char* key;
        const char* section;
        const char* label;
        const char* description;
        // The kind is compared as a plain number. In the rows of kind 2 the range covers the
        // choice indexes: three choices run from 0 to 2, four from 0 to 3.
        int32_t kind, min, max, step;
        uint64_t choice_count;
        const char* first_choice;
    };
    const Case cases[] = {
        {"display.fullscreen", "Display", "Fullscreen", "Choose windowed or fullscreen output.", 2, 0, 2, 1, 3, "Windowed"},
        {"display.window_scale", "Display", "Window scale", "Resize the window in native-size steps.", 1, 1, 8, 1, 0, nullptr},
        {"display.menu_dim", "Display", "Game dimming", "How dark the game gets behind a menu.", 1, 0, 100, 10, 0, nullptr},
        {"graphics.texture_filter", "Graphics", "Texture filtering", "Choose nearest or linear sampling.", 2, 0, 1, 1, 2, "Nearest"},
        {"graphics.fmv_filter", "Graphics", "FMV filtering", "Choose how full-motion video is scaled up.", 2, 0, 3, 1, 4, "Nearest"},
        {"graphics.resolution_scale", "Graphics", "Resolution scale", "Set the internal rendering resolution.", 1, 1, 8, 1, 0, nullptr},
        {"graphics.lcd_ghosting", "Graphics", "LCD ghosting", "Simulate the original LCD response.", 0, 0, 1, 1, 0, nullptr},
        {"audio.volume", "Audio", "Volume", "Set the in-game mixer volume.", 1, 0, 100, 5, 0, nullptr},
        {"system.state_slot", "System", "State slot", "The slot Save state and Load state use.", 1, 1, 10, 1, 0, nullptr},
        {"system.quit", "System", "Quit game", "Close the game. Press twice.", 3, 0, 0, 0, 0, nullptr},
    };
    MenuFake fake;
    RecompRuntimeUiStandardParams p{};
    // A limit below zero must give the default of 8, just as the limits left unset give 8 for the
    // resolution scale and 10 for the state slot.
    p.window_scale_max = -3;
    Menu ui = make(fake, 0x3FFFFF, p);
    for (const Case& c : cases) {
        const RecompRuntimeUiItem* item = find(ui.get(), c.key);
        ASSERT_NE(item, nullptr) << c.key;
        EXPECT_STREQ(item->section, c.section) << c.key;
        EXPECT_STREQ(item->label, c.label) << c.key;
        EXPECT_STREQ(item->description, c.description) << c.key;
        EXPECT_EQ(item->kind, c.kind) << c.key;
        EXPECT_EQ(item->min, c.min) << c.key;
        EXPECT_EQ(item->max, c.max) << c.key;
        EXPECT_EQ(item->step, c.step) << c.key;
        EXPECT_EQ(item->choice_count, c.choice_count) << c.key;
        // A null first_choice marks a row without choices, where indexing item->choices would be
        // wrong.
        if (c.first_choice) {
            EXPECT_STREQ(item->choices[0], c.first_choice) << c.key;
        }
        // Without a value table a choice's value is its index counted from min. The view mode,
        // checked in a test of its own, is the item that needs a table.
        EXPECT_EQ(item->choice_values, nullptr) << c.key;
    }
    p.window_scale_max = 3;
    p.resolution_scale_max = 4;
    p.state_slot_max = 5;
    Menu bounded = make(fake, 0x3FFFFF, p);
    EXPECT_EQ(find(bounded.get(), "display.window_scale")->max, 3);
    EXPECT_EQ(find(bounded.get(), "graphics.resolution_scale")->max, 4);
    EXPECT_EQ(find(bounded.get(), "system.state_slot")->max, 5);
}

TEST(RuntimeUiCatalogue, ViewModesBuildTheirChoice) {
    struct Case {
        uint32_t view_modes;
        const char* fixed_label;
        std::vector<std::string> labels;
        std::vector<int32_t> values;
        // An empty list skips the loop of right presses; the left press further down still runs.
        std::vector<int> right_steps;  // values seen after each right press, from 0
    };
    // Bit n of the mask offers value n, and Native is there even when bit 0 is clear. So 0x4 gives
    // the values 0 and 2, and 0x6 gives 0, 1 and 2 with fixed_label naming value 1. The last right
    // step wraps back to 0.
    const Case cases[] = {
        {0x1, nullptr, {"Native"}, {0}, {}},
        {0x4, nullptr, {"Native", "Adaptive"}, {0, 2}, {2, 0}},
        {0x6, "Wide", {"Native", "Wide", "Adaptive"}, {0, 1, 2}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        MenuFake fake;
        RecompRuntimeUiStandardParams p{};
        p.view_modes = c.view_modes;
        p.fixed_label = c.fixed_label;
        Menu ui = make(fake, 1u << 2, p);
        const RecompRuntimeUiItem* item = find(ui.get(), "display.view_mode");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->min, 0);
        // The range stays 0 to 2 whatever the mask, so it does not tell which modes exist: with
        // 0x4 the value 1 lies inside it but is not offered.
        EXPECT_EQ(item->max, 2);
        ASSERT_EQ(item->choice_count, c.labels.size());
        for (size_t i = 0; i < c.labels.size(); ++i) {
            EXPECT_EQ(item->choices[i], c.labels[i]);
            EXPECT_EQ(item->choice_values[i], c.values[i]);
        }
        select(ui.get(), "display.view_mode");
        fake.values["display.view_mode"] = 0;
        for (int expected : c.right_steps) {
            recomp_runtime_ui_handle_input(ui.get(), RECOMP_RUNTIME_UI_INPUT_RIGHT, 1, 0);
            EXPECT_EQ(fake.values["display.view_mode"], expected) << c.view_modes;
        }
        // Drops what the right presses logged, so that the check below sees the left press alone.
        fake.take_log();
        recomp_runtime_ui_handle_input(ui.get(), RECOMP_RUNTIME_UI_INPUT_LEFT, 1, 0);
        if (c.labels.size() == 1) {
            EXPECT_EQ(fake.take_log(), "") << "a single mode stays put";
        }
    }
}

TEST(RuntimeUiCatalogue, CallerItemsFollowTheCatalogue) {
    // The first extra repeats a catalogue key on purpose, and the second brings a section that the
    // catalogue does not have.
    static const RecompRuntimeUiItem extras[] = {
        {"system.quit", "System", "Quit now", nullptr, RECOMP_RUNTIME_UI_ACTION, 0, 0, 0, nullptr, 0, nullptr},
        {"input.gyro", "Input", "Gyro", nullptr, RECOMP_RUNTIME_UI_RANGE, 25, 400, 25, nullptr, 0, nullptr},
    };
    MenuFake fake;
    // No features and no extras leave nothing to show, and creation then returns null.
    EXPECT_EQ(make(fake, 0).get(), nullptr);
    RecompRuntimeUiStandardParams p{};
    p.extra_items = extras;
    p.extra_count = 2;
    Menu only = make(fake, 0, p);
    ASSERT_TRUE(only);
    EXPECT_EQ(keys(only.get()), "system.quit input.gyro");

    // The extras come after the catalogue's items, and the repeated system.quit is kept beside the
    // catalogue's own instead of replacing it.
    Menu ui = make(fake, (1u << 12) | (1u << 18) | (1u << 5), p);
    EXPECT_EQ(keys(ui.get()), "graphics.linear_filter system.resume system.quit system.quit input.gyro");
    // Section 0 is Graphics, from linear_filter. System holds resume, the catalogue's quit and the
    // caller's quit, hence three entries; the gyro item goes to Input.
    recomp_runtime_ui_enter_section(ui.get(), 1);
    EXPECT_STREQ(ui->sections[1], "System");
    ASSERT_EQ(recomp_runtime_ui_page_entry_count(ui.get()), 3u);
    EXPECT_STREQ(recomp_runtime_ui_page_entry(ui.get(), 2, nullptr, 0)->label, "Quit now");
    // Only the catalogue's own quit needs two presses.
    ui->cursor = 2;
    // One press is enough to run the action. The menu was entered without being opened, so no
    // "open 1" comes before it in the log.
    recomp_runtime_ui_adjust_current(ui.get(), 1, 1, 0);
    EXPECT_EQ(fake.take_log(), "action system.quit");
}

TEST(RuntimeUiCatalogue, TwoPressActionsNeedTheSecondPressInTime) {
    MenuFake fake;
    // Two two-press items: return to launcher is entry 0 of the page and quit is entry 1.
    Menu ui = make(fake, (1u << 17) | (1u << 18));
    select(ui.get(), "system.quit");
    recomp_runtime_ui_handle_input(ui.get(), RECOMP_RUNTIME_UI_INPUT_ACCEPT, 1, 0);
    EXPECT_EQ(fake.take_log(), "open 1");
    EXPECT_STREQ(ui->status_text, "Press again to quit");
    EXPECT_EQ(ui->status_frames, 180);
    // The held repeat neither confirms the action nor drops the prompt, as the fresh press after
    // it still runs the action.
    recomp_runtime_ui_handle_input(ui.get(), RECOMP_RUNTIME_UI_INPUT_ACCEPT, 1, 1);  // held: ignored
    recomp_runtime_ui_handle_input(ui.get(), RECOMP_RUNTIME_UI_INPUT_ACCEPT, 1, 0);
    EXPECT_EQ(fake.take_log(), "action system.quit");
    EXPECT_STREQ(ui->status_text, "Done");

    // A first press on another two-press item does not count for this one.
    ui->cursor = 0;
    recomp_runtime_ui_handle_input(ui.get(), RECOMP_RUNTIME_UI_INPUT_ACCEPT, 1, 0);
    EXPECT_STREQ(ui->status_text, "Press again for the launcher");
    ui->cursor = 1;
    // The prompt now pending belongs to the launcher item, so this press only asks for quit and
    // logs nothing.
    recomp_runtime_ui_handle_input(ui.get(), RECOMP_RUNTIME_UI_INPUT_ACCEPT, 1, 0);
    EXPECT_EQ(fake.take_log(), "");

    // After 180 rendered frames the prompt is gone and the next press asks again.
    std::vector<uint32_t> pixels(64 * 48);
    // Each rendered frame takes one from status_frames, so 180 frames bring it from 180 to 0. The
    // pitch is in bytes: 64 pixels of 4 bytes each.
    for (int frame = 0; frame < 180; ++frame) recomp_runtime_ui_render_argb8888(ui.get(), pixels.data(), 64, 48, 64 * 4);
    EXPECT_EQ(ui->status_frames, 0);
    recomp_runtime_ui_handle_input(ui.get(), RECOMP_RUNTIME_UI_INPUT_ACCEPT, 1, 0);
    EXPECT_EQ(fake.take_log(), "");
    EXPECT_STREQ(ui->status_text, "Press again to quit");
    recomp_runtime_ui_handle_input(ui.get(), RECOMP_RUNTIME_UI_INPUT_ACCEPT, 1, 0);
    EXPECT_EQ(fake.take_log(), "action system.quit");
}

TEST(RuntimeUiCatalogue, TheSessionMenu) {
    MenuFake fake;
    RecompRuntimeUiStandardParams p{};
    p.subtitle = "Game Boy Advance runtime settings";
    p.theme_name = "gba";
    // The order in which the bits are joined has no effect: bit 2 is written last, but view_mode
    // is expected third.
    const uint64_t features = (1u << 0) | (1u << 1) | (1u << 5) | (1u << 10) | (1u << 11) | (1u << 12) | (1u << 13) |
                              (1u << 14) | (1u << 2);
    Menu ui = make(fake, features, p);
    EXPECT_EQ(keys(ui.get()),
              "display.fullscreen display.window_scale display.view_mode graphics.linear_filter audio.enabled "
              "audio.volume system.resume system.save_state system.load_state");
    EXPECT_STREQ(ui->params.subtitle, "Game Boy Advance runtime settings");
    // With neither quit nor return to launcher in the mask, no confirm prompts are expected.
    EXPECT_EQ(ui->confirm_prompts, nullptr);
}

}  // namespace

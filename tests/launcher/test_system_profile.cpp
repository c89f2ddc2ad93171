#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/launcher_system_profile.h"

namespace {

struct Pick {
    const char* label;
    bool disc_console_rows;
    const LauncherSystemProfile* profile;
    int32_t player_limit;
};

void PrintTo(const Pick& p, std::ostream* os) { *os << '"' << (p.label ? p.label : "(null)") << '"'; }

class ProfileForLabel : public testing::TestWithParam<Pick> {};

TEST_P(ProfileForLabel, MatchesTheWholeLabelInAnyCase) {
    const Pick& p = GetParam();
    const LauncherProfileChoice choice = launcher_profile_for_label(p.label, p.disc_console_rows);
    EXPECT_EQ(choice.profile, p.profile) << choice.profile->label;
    EXPECT_EQ(choice.player_limit, p.player_limit);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, ProfileForLabel,
    testing::Values(Pick{"GAME BOY ADVANCE", false, &kSystemProfileGba, 1},
                    Pick{"game boy Advance", true, &kSystemProfileGba, 1},
                    Pick{"GAME BOY ADVANCE ", false, &kSystemProfileSnes, 2},
                    Pick{"GAME BOY ADVANCE ", true, &kSystemProfilePsx, 8},
                    Pick{"GAME BOY COLOR", false, &kSystemProfileGbc, 1},
                    Pick{"Game Boy", false, &kSystemProfileGb, 1},
                    Pick{"GAME BOY ADVANC", false, &kSystemProfileSnes, 2},
                    Pick{"playstation", false, &kSystemProfilePsx, 8},
                    Pick{"Super Nintendo", true, &kSystemProfileSnes, 2},
                    Pick{"NINTENDO 64", false, &kSystemProfileN64, 4},
                    Pick{"SEGA GENESIS", false, &kSystemProfileGenesis, 4},
                    Pick{"GENESIS", false, &kSystemProfileGenesis, 4},
                    Pick{"Nintendo", false, &kSystemProfileNes, 4},
                    Pick{"NINTENDO ENTERTAINMENT SYSTEM", false, &kSystemProfileNes, 4},
                    Pick{"famicom", false, &kSystemProfileNes, 4},
                    Pick{"Famicom Disk System", false, &kSystemProfileNes, 4},
                    Pick{"NINTENDO DS", false, &kSystemProfileNds, 1},
                    Pick{"MASTER SYSTEM", false, &kSystemProfile_smsgg, 2},
                    Pick{"virtual boy", false, &kSystemProfile_vb, 2},
                    Pick{"", false, &kSystemProfileSnes, 2}, Pick{"", true, &kSystemProfilePsx, 8},
                    Pick{nullptr, false, &kSystemProfileSnes, 2}));

std::vector<std::string> texts(const char* const* list, int32_t n) {
    std::vector<std::string> out;
    for (int32_t i = 0; list && i < n; ++i) out.emplace_back(list[i]);
    return out;
}

std::vector<std::string> panels(const char* const* list) {
    std::vector<std::string> out;
    for (; list && *list; ++list) out.emplace_back(*list);
    return out;
}

std::vector<std::string> buttons(const LauncherSystemProfile& p) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < p.button_count; ++i) {
        EXPECT_EQ(p.buttons[i].id, i) << p.id << ' ' << p.buttons[i].name;
        out.emplace_back(p.buttons[i].name);
    }
    return out;
}

TEST(SystemProfile, GameBoyAdvanceIsTheProfileThisProgramSelects) {
    const LauncherSystemProfile& p = kSystemProfileGba;
    EXPECT_STREQ(p.id, "gba");
    EXPECT_STREQ(p.media_noun, "ROM");
    EXPECT_EQ(buttons(p), (std::vector<std::string>{"Up", "Down", "Left", "Right", "A", "B", "L", "R", "Start", "Select"}));
    EXPECT_STREQ(p.pad_image, "pad_gba.tga");
    EXPECT_EQ(p.max_players, 1);
    EXPECT_EQ(p.save_panel, 1);
    EXPECT_EQ(p.save_count, 1);
    EXPECT_EQ(p.hotkey_mask, (1u << 0) | (1u << 2) | (0x3Fu << 4));
    EXPECT_EQ(texts(p.screen_kinds, p.screen_kind_count),
              (std::vector<std::string>{"Raw", "Unlit", "Frontlit", "Backlit", "Classic"}));
    EXPECT_EQ(texts(p.file_patterns, p.file_pattern_count), (std::vector<std::string>{"*.gba", "*.agb", "*.bin"}));
    EXPECT_STREQ(p.file_filter_label, "Game Boy Advance ROM (.gba)");
    EXPECT_EQ(panels(p.panels_dashboard), (std::vector<std::string>{"game", "controller"}));
    EXPECT_EQ(panels(p.panels_settings), (std::vector<std::string>{"video", "audio", "system", "solar", "hotkeys"}));
    EXPECT_EQ(panels(p.panels_controller), (std::vector<std::string>{"controller_config"}));
    EXPECT_EQ(p.brand_image, nullptr);
    EXPECT_EQ(p.wordmark_image, nullptr);
    EXPECT_EQ(p.pad_types, nullptr);
    EXPECT_EQ(p.renderer_names, nullptr);
}

// The values that make a profile behave differently, one row per profile.
struct Shape {
    const LauncherSystemProfile* profile;
    const char* id;
    const char* short_id;
    int32_t buttons, players, key_slots, pad_types, pad_column, save_panel, save_count;
    int32_t ws_cells, disc_media, screen_kinds, patterns, fixed_rate;
    uint32_t hotkeys;
    size_t dashboard_panels, settings_panels;
    const char* brand;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.id; }

class ProfileShape : public testing::TestWithParam<Shape> {};

TEST_P(ProfileShape, HoldsItsConsolesValues) {
    const Shape& s = GetParam();
    const LauncherSystemProfile& p = *s.profile;
    EXPECT_STREQ(p.id, s.id);
    EXPECT_EQ(p.short_id == nullptr, s.short_id == nullptr);
    if (p.short_id && s.short_id) {
        EXPECT_STREQ(p.short_id, s.short_id);
    }
    EXPECT_EQ(p.button_count, s.buttons);
    EXPECT_LE(p.button_count, 24);
    EXPECT_EQ(p.max_players, s.players);
    EXPECT_EQ(p.key_slots, s.key_slots);
    EXPECT_EQ(p.pad_type_count, s.pad_types);
    EXPECT_EQ(p.pad_binding_column, s.pad_column);
    EXPECT_EQ(p.save_panel, s.save_panel);
    EXPECT_EQ(p.save_count, s.save_count);
    EXPECT_EQ(p.ws_cells, s.ws_cells);
    EXPECT_EQ(p.disc_media, s.disc_media);
    EXPECT_EQ(p.screen_kind_count, s.screen_kinds);
    EXPECT_EQ(p.file_pattern_count, s.patterns);
    EXPECT_EQ(p.file_filter_label != nullptr, s.patterns > 0);
    EXPECT_EQ(p.fixed_sample_rate, s.fixed_rate);
    EXPECT_EQ(p.hotkey_mask, s.hotkeys);
    EXPECT_EQ(panels(p.panels_dashboard).size(), s.dashboard_panels);
    EXPECT_EQ(panels(p.panels_settings).size(), s.settings_panels);
    EXPECT_EQ(p.brand_image == nullptr, s.brand == nullptr);
    if (p.brand_image && s.brand) {
        EXPECT_STREQ(p.brand_image, s.brand);
    }
    EXPECT_EQ(p.memcard_inspector, nullptr);
    EXPECT_EQ(p.disc_identify, nullptr);
    buttons(p);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, ProfileShape,
    testing::Values(
        Shape{&kSystemProfileGba, "gba", "gba", 10, 1, 0, 0, 0, 1, 1, 0, 0, 5, 3, 0, 1013, 2, 5, nullptr},
        Shape{&kSystemProfile_vb, "vb", nullptr, 12, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2047, 2, 3, nullptr},
        Shape{&kSystemProfile_smsgg, "smsgg", nullptr, 12, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2047, 2, 3, nullptr},
        Shape{&kSystemProfileNds, "nds", "nds", 12, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 3, 3, "brand_nds.tga"},
        Shape{&kSystemProfileGbc, "gbc", "gbc", 8, 1, 2, 0, 0, 1, 1, 0, 0, 7, 3, 0, 0, 2, 2, "brand_gbc.tga"},
        Shape{&kSystemProfileGb, "gb", "gb", 8, 1, 2, 0, 0, 1, 1, 0, 0, 7, 3, 0, 0, 2, 2, "brand_gb.tga"},
        Shape{&kSystemProfileGenesis, "genesis", "genesis", 12, 4, 1, 2, 1, 1, 1, 1, 0, 0, 4, 0, 0, 2, 2,
              "brand_genesis.tga"},
        Shape{&kSystemProfileNes, "nes", "nes", 8, 4, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 2, 3, "brand_nes.tga"},
        Shape{&kSystemProfileN64, "n64", "n64", 18, 4, 1, 0, 1, 1, 1, 0, 0, 0, 3, 0, 0, 3, 3, ""},
        Shape{&kSystemProfilePsx, "psx", "psx", 24, 8, 2, 0, 0, 2, 2, 0, 1, 0, 5, 0, 181137, 3, 5, "brand_psx.tga"},
        Shape{&kSystemProfileSnes, "snes", nullptr, 12, 2, 1, 0, 1, 1, 1, 0, 0, 0, 4, 0, 51199, 2, 3, nullptr}));

TEST(SystemProfile, BindOrdersAndGridsCoverEveryButtonOnce) {
    for (const LauncherSystemProfile* p : {&kSystemProfileN64, &kSystemProfileSnes}) {
        ASSERT_NE(p->pad_bind_order, nullptr) << p->id;
        std::vector<int> seen(p->button_count, 0);
        for (int32_t i = 0; i < p->button_count; ++i) ++seen.at(p->pad_bind_order[i]);
        EXPECT_EQ(seen, std::vector<int>(p->button_count, 1)) << p->id;
        EXPECT_EQ(p->pad_grid[0] * p->pad_grid[1], p->button_count) << p->id;
    }
    EXPECT_EQ(kSystemProfileN64.pad_bind_order[0], 4);  // the d-pad is offered first
    EXPECT_EQ(kSystemProfileN64.pak_ports_from_players, 1);
}

TEST(SystemProfile, GenesisPadModesAndNesRenderersAreTheirOwn) {
    ASSERT_EQ(kSystemProfileGenesis.pad_type_count, 2);
    EXPECT_STREQ(kSystemProfileGenesis.pad_types[1].label, "6-Button");
    EXPECT_EQ(kSystemProfileGenesis.pad_types[0].button_count, 8);
    EXPECT_EQ(kSystemProfileGenesis.pad_types[1].button_count, 12);
    EXPECT_STREQ(kSystemProfileNes.renderer_names[0], "Accelerated");
    EXPECT_STREQ(kSystemProfileNes.renderer_names[1], "Software");
    EXPECT_STREQ(kSystemProfilePsx.pad_image_analog, "pad_analog.tga");
    EXPECT_STREQ(kSystemProfilePsx.media_noun, "Disc");
    EXPECT_STREQ(kSystemProfileN64.wordmark_image, "wordmark_n64.tga");
}

}  // namespace

namespace {

struct ConfigPick {
    const char* name;
    void (*given)(RecompLauncherCConfig&);
    const LauncherSystemProfile* profile;
};

void PrintTo(const ConfigPick& p, std::ostream* os) { *os << p.name; }

class ProfileForConfig : public testing::TestWithParam<ConfigPick> {};

TEST_P(ProfileForConfig, FallsBackByTheRowsTheHostOffers) {
    RecompLauncherCConfig config{};
    config.system_label = "NEO GEO";
    GetParam().given(config);
    EXPECT_EQ(launcher_profile_for_config(&config).profile, GetParam().profile);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, ProfileForConfig,
    testing::Values(ConfigPick{"nothing", [](RecompLauncherCConfig&) {}, &kSystemProfileSnes},
                    ConfigPick{"bios", [](RecompLauncherCConfig& c) { c.bios_used = 1; }, &kSystemProfilePsx},
                    ConfigPick{"pad_types", [](RecompLauncherCConfig& c) { c.pad_types_offered = 1; }, &kSystemProfilePsx},
                    ConfigPick{"window_size", [](RecompLauncherCConfig& c) { c.window_size_offered = 1; }, &kSystemProfilePsx},
                    ConfigPick{"renderer", [](RecompLauncherCConfig& c) { c.renderer_offered = 1; }, &kSystemProfilePsx},
                    ConfigPick{"resolution", [](RecompLauncherCConfig& c) { c.resolution_offered = 1; }, &kSystemProfilePsx},
                    ConfigPick{"other_rows", [](RecompLauncherCConfig& c) { c.rewind_offered = c.vsync_offered = 1; },
                               &kSystemProfileSnes},
                    ConfigPick{"gba_label_with_bios",
                               [](RecompLauncherCConfig& c) {
                                   c.system_label = "Game Boy Advance";
                                   c.bios_used = 1;
                               },
                               &kSystemProfileGba}));

TEST(ProfileForConfig, NoConfigurationIsSuperNintendoForTwoPlayers) {
    const LauncherProfileChoice choice = launcher_profile_for_config(nullptr);
    EXPECT_EQ(choice.profile, &kSystemProfileSnes);
    EXPECT_EQ(choice.player_limit, 2);
}

}  // namespace

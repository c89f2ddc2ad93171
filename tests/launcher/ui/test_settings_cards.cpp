// The DISPLAY, AUDIO and SYSTEM cards in the headless harness: which rows each profile's offers
// bring, in order, and what each control does to the model.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gba/bios/gba_bios.h"
#include "launcher/boot/preboot_steps.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_seam.h"
#include "launcher/launcher_model_settings.h"
#include "launcher/model_fixture.h"
#include "launcher/preboot_args.h"
#include "launcher/thornvale_options.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_panels.h"
#include "support/files/scratch_dir.h"
#include "support/session/headless_session.h"
#include "ui_harness.h"

namespace {

using namespace kelvarune::launcher;
using M = LauncherModel;

// Every row control of the cards, as the recorder names them.
const std::set<std::string> kRowIds = {"##scale",
                                       "window_size",
                                       "##integer_scale",
                                       "##fullscreen",
                                       "display_layout",
                                       "aspect_ratio",
                                       "view_mode",
                                       "scaling_filter",
                                       "texture_filter",
                                       "##linear_filter",
                                       "##frame_blend",
                                       "fmv_filter",
                                       "##affine_filter",
                                       "screen_kind",
                                       "##scanlines",
                                       "##scanline_strength",
                                       "##vsync_mode",
                                       "##vsync",
                                       "##rewind",
                                       "rewind_depth",
                                       "rewind_interval",
                                       "##run_ahead",
                                       "sample_rate",
                                       "-",
                                       "+",
                                       "Enable MSU-1 music",
                                       "language",
                                       "HD textures",
                                       "HD texture pack",
                                       "##shader_preset",
                                       "Browse",
                                       "Clear",
                                       "Use OpenBIOS"};

class Cards {
public:
    explicit Cards(void (*card)(LauncherModel*, const LauncherTheme&)) : card_(card) {}

    void draw(M* m) {
        h.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(540, 680));
            ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration);
            card_(m, h.theme);
            ImGui::End();
        });
    }
    // The row controls of a settled frame, in drawing order.
    std::vector<std::string> rows(M* m) {
        draw(m);
        draw(m);
        std::vector<std::string> out;
        for (const auto& it : h.items) {
            if (kRowIds.count(it.label)) out.push_back(it.label);
        }
        return out;
    }
    // Hover, press and release over the item drawn with `label`.
    void click(M* m, const std::string& label) {
        draw(m);
        draw(m);
        const auto* item = h.item(label);
        ASSERT_NE(item, nullptr) << label;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = item->rect.GetCenter();
        draw(m);
        io.MouseDown[0] = true;
        draw(m);
        io.MouseDown[0] = false;
        draw(m);
        io.MousePos = ImVec2(-1, -1);
    }
    // In the focused text field: `erase` backspaces, then `text` typed.
    void replace_text(M* m, int erase, const char* text) {
        ImGuiIO& io = ImGui::GetIO();
        const int backspace = io.KeyMap[ImGuiKey_Backspace];
        for (int i = 0; i < erase; ++i) {
            io.KeysDown[backspace] = true;
            draw(m);
            io.KeysDown[backspace] = false;
            draw(m);
        }
        io.AddInputCharactersUTF8(text);
        draw(m);
    }
    bool enabled(M* m, const std::string& label) {
        draw(m);
        const auto* item = h.item(label);
        return item && item->enabled;
    }

    ui_test::Harness h;

private:
    void (*card_)(LauncherModel*, const LauncherTheme&);
};

std::string joined(const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& r : rows) out += (out.empty() ? "" : " ") + r;
    return out;
}

struct RowCase {
    const char* name;
    void (*given)(M&);
    const char* rows;
};

TEST(DisplayCard, OfferFlagsChooseTheRowsAndTheirOrder) {
    const RowCase cases[] = {
        {"this program: full layout for the screen model", [](M&) {},
         "##scale ##fullscreen ##linear_filter screen_kind"},
        {"nothing deep offered: short layout", [](M& m) { m.screen_kinds_offered = 0; },
         "##scale ##fullscreen ##linear_filter"},
        {"sharp filter replaces linear filtering",
         [](M& m) {
             m.screen_kinds_offered = 0;
             m.sharp_filter_offered = 1;
         },
         "##scale ##fullscreen scaling_filter"},
        {"widescreen view adds the view row", [](M& m) { m.widescreen_offered = 1; },
         "##scale ##fullscreen view_mode ##linear_filter screen_kind"},
        {"aspect mask adds the aspect row", [](M& m) { m.aspect_mask = 2; },
         "##scale ##fullscreen aspect_ratio ##linear_filter screen_kind"},
        {"window size replaces the scale", [](M& m) { m.window_size_offered = 1; },
         "window_size ##fullscreen ##linear_filter screen_kind"},
        {"short layout: integer scale after fullscreen, vsync as a checkbox",
         [](M& m) {
             m.screen_kinds_offered = 0;
             m.integer_scale_offered = 1;
             m.vsync_offered = 1;
             m.run_ahead_offered = 1;
         },
         "##scale ##fullscreen ##integer_scale ##linear_filter ##run_ahead ##vsync"},
        {"full layout: integer scale after the scale, vsync as a combo",
         [](M& m) {
             m.integer_scale_offered = 1;
             m.vsync_offered = 1;
             m.rewind_offered = 1;
         },
         "##scale ##integer_scale ##fullscreen ##linear_filter screen_kind ##vsync_mode ##rewind rewind_depth "
         "rewind_interval"},
        {"scanlines on add the strength slider",
         [](M& m) {
             m.scanlines_offered = 1;
             m.settings.scanlines = 1;
         },
         "##scale ##fullscreen ##linear_filter screen_kind ##scanlines ##scanline_strength"},
        {"full layout: shader before the screen model, HD textures last",
         [](M& m) {
             m.shader_offered = 1;
             m.hdpack_offered = 1;
         },
         "##scale ##fullscreen ##linear_filter ##shader_preset Browse Clear screen_kind HD textures"},
        {"short layout: shader, then the HD pack with its own Browse",
         [](M& m) {
             m.screen_kinds_offered = 0;
             m.shader_offered = 1;
             m.hdpack_offered = 1;
         },
         "##scale ##fullscreen ##linear_filter ##shader_preset Browse Clear HD texture pack Browse"},
    };
    for (const RowCase& c : cases) {
        Cards cards(panel_video_draw);
        auto m = model_test::gba_model();
        c.given(*m);
        EXPECT_EQ(joined(cards.rows(m.get())), c.rows) << c.name;
    }
}

TEST(DisplayCard, TheHdPackPathShowsItsLastComponentInTheFullLayoutAndWholeInTheShortOne) {
    Cards cards(panel_video_draw);
    auto m = model_test::gba_model();
    m->hdpack_offered = 1;
    std::strcpy(m->settings.hdpack_dir, "/packs/tv/");
    cards.rows(m.get());
    EXPECT_NE(cards.h.item("tv/"), nullptr);
    m->screen_kinds_offered = 0;
    cards.rows(m.get());
    EXPECT_NE(cards.h.item("/packs/tv/"), nullptr);
    cards.click(m.get(), "HD texture pack");
    EXPECT_EQ(m->settings.hdpack_enabled, 1);
}

TEST(DisplayCard, RewindOptionsAreDisabledWhileRewindIsOff) {
    Cards cards(panel_video_draw);
    auto m = model_test::gba_model();
    m->rewind_offered = 1;
    EXPECT_FALSE(cards.enabled(m.get(), "rewind_depth"));
    cards.click(m.get(), "##rewind");
    EXPECT_EQ(m->settings.rewind_enabled, 1);
    EXPECT_TRUE(cards.enabled(m.get(), "rewind_depth"));
}

std::string screen_kind(const M& m) { return launcher_model_screen_kind_label(&m); }
std::string scale(const M& m) { return std::to_string(m.settings.window_scale); }
std::string fullscreen(const M& m) { return std::to_string(m.settings.fullscreen); }
std::string linear(const M& m) { return std::to_string(m.settings.linear_filter); }

TEST(DisplayCard, EachGbaControlChangesTheModel) {
    struct Case {
        std::vector<std::string> clicks;
        std::string (*read)(const M&);
        const char* expected;
    };
    const Case cases[] = {
        {{"screen_kind"}, screen_kind, "Unlit"},
        {{"screen_kind", "screen_kind", "screen_kind", "screen_kind", "screen_kind"}, screen_kind, "Raw"},
        {{"##scale", "3x"}, scale, "3"},
        {{"##fullscreen", "Borderless"}, fullscreen, "1"},
        {{"##linear_filter"}, linear, "1"},
        {{"##linear_filter", "##linear_filter"}, linear, "0"},
    };
    for (const Case& c : cases) {
        Cards cards(panel_video_draw);
        auto m = model_test::gba_model();
        m->settings.window_scale = 2;
        for (const auto& label : c.clicks) cards.click(m.get(), label);
        EXPECT_EQ(c.read(*m), c.expected) << c.clicks.front() << " x" << c.clicks.size();
    }
}

TEST(DisplayCard, AScaleBelowOneShowsAsOneAndTheGrowFlagFollowsTheOffers) {
    Cards cards(panel_video_draw);
    auto m = model_test::gba_model();
    m->settings.window_scale = 0;
    cards.click(m.get(), "##scale");
    cards.click(m.get(), "1x");
    EXPECT_EQ(m->settings.window_scale, 0) << "choosing the shown value writes nothing";
    EXPECT_TRUE(video_card_grows(m.get()));
    m->screen_kinds_offered = 0;
    EXPECT_FALSE(video_card_grows(m.get()));
    m->shader_offered = 1;
    EXPECT_TRUE(video_card_grows(m.get()));
    EXPECT_FALSE(video_card_grows(nullptr));
}

TEST(AudioCard, RowsAndTheirEffects) {
    Cards cards(panel_audio_draw);
    auto m = model_test::gba_model();
    m->settings.audio_freq = 32000;
    m->settings.volume = 98;
    EXPECT_EQ(joined(cards.rows(m.get())), "sample_rate - +");
    cards.click(m.get(), "sample_rate");
    EXPECT_EQ(m->settings.audio_freq, 44100);
    cards.click(m.get(), "+");
    EXPECT_EQ(m->settings.volume, 100) << "the model clamps";
    cards.click(m.get(), "-");
    cards.click(m.get(), "-");
    EXPECT_EQ(m->settings.volume, 90);
    EXPECT_NE(cards.h.item("90%"), nullptr);

    LauncherSystemProfile fixed = kSystemProfileGba;
    fixed.fixed_sample_rate = 1;
    m->profile = &fixed;
    m->msu1_offered = 1;
    EXPECT_EQ(joined(cards.rows(m.get())), "- + Enable MSU-1 music Browse");
    cards.click(m.get(), "Enable MSU-1 music");
    EXPECT_EQ(m->settings.msu1_enabled, 1);
}

TEST(SystemCard, GbaAndPsxForms) {
    struct Case {
        const LauncherSystemProfile* profile;
        const char* path;
        const char* rows;
        const char* shown;
    };
    const Case cases[] = {
        {&kSystemProfileGba, "", "Browse", "Retail GBA BIOS required"},
        {&kSystemProfileGba, "/bios/gba_bios.bin", "Browse Clear", "/bios/gba_bios.bin"},
        {&kSystemProfilePsx, "", "Browse Use OpenBIOS", "OpenBIOS"},
    };
    for (const Case& c : cases) {
        Cards cards(panel_system_draw);
        auto m = model_test::gba_model();
        m->profile = c.profile;
        std::strcpy(m->settings.bios_path, c.path);
        EXPECT_EQ(joined(cards.rows(m.get())), c.rows) << c.shown;
        EXPECT_NE(cards.h.item(c.shown), nullptr) << c.shown;
    }
}

// A refused file is named with the check's reason, and the BIOS in use stays.
TEST(SystemCard, SaysWhyABiosWasRefused) {
    kvtest::ScratchDir dir;
    Cards cards(panel_system_draw);
    auto m = model_test::gba_model();
    m->bios_check = kelvarune_seam::verify_retail_gba_bios;
    launcher_model_request_bios_path(m.get(), dir.write("open_bios.bin", std::string(8192, 'o')).c_str());
    cards.rows(m.get());
    EXPECT_EQ(m->bios_rejected, 1);
    EXPECT_NE(cards.h.item("BIOS size mismatch: expected 16384 bytes, got 8192"), nullptr);
    launcher_model_request_bios_path(m.get(), dir.write("other.bin", std::string(16384, 'o')).c_str());
    cards.rows(m.get());
    const std::string digest = "BIOS SHA-1 mismatch: got " + kvtest::file_sha1(dir.file("other.bin")) +
                               " expected " + gba::kRetailBiosSha1 + " (the retail BIOS)";
    EXPECT_NE(cards.h.item(digest), nullptr) << m->bios_message;
    EXPECT_STREQ(m->settings.bios_path, "");
}

TEST(SystemCard, ClearForgetsTheChosenBiosAndUseOpenBiosNeedsAPath) {
    Cards cards(panel_system_draw);
    auto m = model_test::gba_model();
    std::strcpy(m->settings.bios_path, "/bios/gba_bios.bin");
    cards.click(m.get(), "Clear");
    EXPECT_STREQ(m->settings.bios_path, "");
    m->profile = &kSystemProfilePsx;
    EXPECT_FALSE(cards.enabled(m.get(), "Use OpenBIOS"));
}

}  // namespace

namespace {

std::unique_ptr<LauncherModel> solar_model() {
    auto m = model_test::gba_model();
    m->solar_offered = 1;
    return m;
}

TEST(SolarCard, TheSourceChoosesTheRows) {
    Cards cards(panel_solar_draw);
    auto m = solar_model();
    cards.rows(m.get());
    EXPECT_NE(cards.h.item("Live ✓"), nullptr);
    EXPECT_NE(cards.h.item("(not set — sensor stays dark)"), nullptr) << "an empty postal code";
    EXPECT_NE(cards.h.item("us"), nullptr) << "an empty country";
    EXPECT_NE(cards.h.item("##solarfullsun"), nullptr);
    EXPECT_EQ(cards.h.item("##solarlevel"), nullptr);
    cards.click(m.get(), "Fixed");
    EXPECT_EQ(m->settings.solar_source, 1);
    cards.rows(m.get());
    EXPECT_NE(cards.h.item("Fixed ✓"), nullptr);
    EXPECT_NE(cards.h.item("##solarlevel"), nullptr);
    for (const char* hidden : {"Edit", "Edit##cc", "us", "##solarfullsun"}) {
        EXPECT_EQ(cards.h.item(hidden), nullptr) << hidden;
    }
    EXPECT_EQ(m->settings.solar_full_sun, 0) << "the shown 900 is not written back";
}

TEST(SolarCard, EditSavesTheTrimmedCodeAndCancelKeepsTheOldOne) {
    Cards cards(panel_solar_draw);
    auto m = solar_model();
    std::strcpy(m->settings.solar_zip, "10115");
    cards.click(m.get(), "Edit");
    cards.click(m.get(), "##solarzip");
    cards.replace_text(m.get(), 5, "  90210 ");
    cards.click(m.get(), "Save");
    EXPECT_STREQ(m->settings.solar_zip, "90210");
    cards.click(m.get(), "Edit");
    cards.click(m.get(), "##solarzip");
    cards.replace_text(m.get(), 5, "00000");
    cards.click(m.get(), "Cancel");
    EXPECT_STREQ(m->settings.solar_zip, "90210");
    cards.rows(m.get());
    EXPECT_NE(cards.h.item("90210"), nullptr) << "the editor closed";
}


TEST(IdentityCard, TheRegistryShowsItOnlyWhenOfferedAndTypingSetsTheName) {
    auto m = model_test::gba_model();
    const LauncherPanel* panel = launcher_panel_find("identity");
    EXPECT_FALSE(launcher_panel_available(panel, m.get())) << "this program offers no identity card";
    m->identity_offered = 1;
    EXPECT_TRUE(launcher_panel_available(panel, m.get()));

    Cards cards(panel_identity_draw);
    cards.rows(m.get());
    EXPECT_NE(cards.h.item("ONLINE"), nullptr);
    EXPECT_NE(cards.h.item("Player name"), nullptr);
    EXPECT_EQ(cards.h.item("a note"), nullptr) << "no note, no note line";
    cards.click(m.get(), "##identity_name");
    cards.replace_text(m.get(), 0, "Wren");
    EXPECT_STREQ(m->console_nickname, "Wren");
}

TEST(IdentityCard, TheNoteFollowsTheFieldAndANameIsCutToItsBuffer) {
    auto m = model_test::gba_model();
    m->identity_offered = 1;
    m->identity_note = "a note";
    Cards cards(panel_identity_draw);
    cards.rows(m.get());
    const auto* field = cards.h.item("##identity_name");
    const auto* note = cards.h.item("a note");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(note, nullptr);
    EXPECT_GT(note->rect.Min.y, field->rect.Max.y);
    cards.click(m.get(), "##identity_name");
    cards.replace_text(m.get(), 0, std::string(80, 'x').c_str());
    EXPECT_EQ(std::strlen(m->console_nickname), sizeof m->console_nickname - 1);
}

}  // namespace

namespace {

TEST(SettingsCards, AfterPlayTheSessionReceivesWhatTheCardsChose) {
    auto m = model_test::gba_model();
    m->settings.window_scale = 2;
    m->settings.volume = 100;
    {  // one harness (one ImGui context) at a time
        Cards display(panel_video_draw);
        for (const char* label : {"##scale", "4x", "##fullscreen", "Borderless", "##linear_filter", "screen_kind",
                                  "screen_kind"}) {
            display.click(m.get(), label);
        }
    }
    Cards audio(panel_audio_draw);
    audio.click(m.get(), "-");
    audio.click(m.get(), "-");

    const kelvarune::RunOptions options = kvtest::thornvale_options();
    kelvarune_seam::SeamConfig chosen;
    copy_back_settings(m->settings, options, &chosen);
    kelvarune_seam::SeamConfig expected;
    expected.scale = 4;
    expected.fullscreen = 1;
    expected.linear_filter = 1;
    expected.screen = 2;  // Frontlit
    expected.volume = 90;
    std::vector<std::string> got, want;
    kelvarune_seam::seam_append_setting_args(got, chosen, options);
    kelvarune_seam::seam_append_setting_args(want, expected, options);
    EXPECT_EQ(got, want);
}

}  // namespace

// The footer in a headless ImGui: when PLAY is enabled and why not, what pressing it does with
// and without the screen loop's preparation, the dashboard's skip switch, Restore Defaults and
// Quit, and where the buttons sit.
#include "launcher/ui/frame/launcher_footer.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/mods/mod_commit.h"
#include "ui_harness.h"

namespace {

using namespace kelvarune::launcher;

// Expected button positions are counted back from this right edge: PLAY starts at 1100 - 210 =
// 890.
constexpr float kWidth = 1100;

// A mod provider over one state record, as a C interface would hand it over.
struct ModState {
    int commits = 0;
    // What state_commit() returns: 1 lets the launch go on, 0 makes it fail with the text from
    // state_error().
    int answer = 1;
    std::string path;
};
int state_commit(void* user, const char* rom_path) {
    auto* s = static_cast<ModState*>(user);
    ++s->commits;
    s->path = rom_path;
    return s->answer;
}
const char* state_error(void*) { return "mods: the package is broken"; }

// Draws the footer alone over a playable model that tests alter or replace. provider.user points
// at the state member, so tests reset that by assignment, which keeps its address. A replaced
// model has no link to the provider until mod_provider is set again.
class Footer : public testing::Test {
protected:
    Footer() {
        provider.user = &state;
        provider.commit = state_commit;
        provider.error = state_error;
    }
    // Holds one mouse state for n frames. The default position lies outside the window, so nothing
    // is hovered.
    void frames(int n, ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
        for (int i = 0; i < n; ++i) {
            ImGui::GetIO().MousePos = mouse;
            ImGui::GetIO().MouseDown[0] = down;
            h.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(kWidth, 92));
                // Without padding the footer starts at the window's corner, and the position
                // checks can use plain distances from the edges.
                ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
                ImGui::Begin("footer", nullptr, ImGuiWindowFlags_NoDecoration);
                draw_footer(m.get(), h.theme);
                ImGui::End();
                ImGui::PopStyleVar();
            });
        }
    }
    // One frame records where the label is, then hover, press and release get frames of their own,
    // because an ImGui button acts on the release. The last frame draws the outcome. False means
    // the label was not drawn; true does not say that the click had an effect.
    bool click(const char* label) {
        frames(1);
        const RecordedItem* item = h.item(label);
        if (!item) return false;
        const ImVec2 c = item->rect.GetCenter();
        frames(1, c);
        frames(1, c, true);
        frames(2, c);
        return true;
    }
    const RecordedItem* play() {
        frames(1);
        return h.item(m->resume_mode ? "RESUME" : "PLAY");
    }

    ui_test::Harness h;
    std::unique_ptr<LauncherModel> m = model_test::playable_gba_model();
    ModState state;
    RecompLauncherCModProvider provider{};
};

// How each model differs from the playable one, whether PLAY is enabled, and the reason shown
// while it is not.
struct GateCase {
    const char* name;
    std::function<void(LauncherModel&)> given;
    bool enabled;
    // Null where PLAY is enabled; the text is then not checked.
    const char* reason;
};

// Two rows need care. A BIOS that is not accepted but has a path leaves PLAY enabled, since
// pressing it opens the confirmation prompt. With both BIOS and ROM missing the reason names the
// BIOS, so that check comes first, and bios_name goes into the sentence.
const GateCase kGates[] = {
    {"playable", [](LauncherModel&) {}, true, nullptr},
    {"no_rom", [](LauncherModel& m) { m.media_chosen = 0; }, false, "Select a valid ROM first"},
    {"unreadable_rom", [](LauncherModel& m) { std::strcpy(m.rom_size_text, "--"); }, false,
     "Select a valid ROM first"},
    {"digest_mismatch", [](LauncherModel& m) { m.rom_crc_ok = 0; }, false, "Select a verified ROM first"},
    {"no_bios", [](LauncherModel& m) { m.bios_ok = 0; }, false,
     "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."},
    {"named_bios_missing_beats_missing_rom",
     [](LauncherModel& m) {
         m.bios_ok = 0;
         m.bios_name = "GBA BIOS";
         m.media_chosen = 0;
     },
     false, "Select the GBA BIOS first"},
    {"job_running", [](LauncherModel& m) { m.job_running = 1; }, false, "Wait for the current setup job to finish"},
    {"chosen_bios_to_confirm",
     [](LauncherModel& m) {
         m.bios_ok = 0;
         std::strcpy(m.settings.bios_path, "/bios/gba_bios.bin");
     },
     true, nullptr},
    {"patch_without_file",
     [](LauncherModel& m) {
         m.rom_patch_offered = 1;
         m.settings.rom_patch_enabled = 1;
     },
     false, "Select a valid ROM first"},
};

TEST_F(Footer, PlayIsEnabledExactlyWhenTheGameMayStartOrTheBiosPromptMayOpen) {
    for (const GateCase& c : kGates) {
        // given() changes the model, so each row starts from a fresh one.
        m = model_test::playable_gba_model();
        c.given(*m);
        const RecordedItem* p = play();
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->enabled, c.enabled) << c.name;
        if (c.reason) {
            char reason[256];
            footer_play_blocker(m.get(), reason, sizeof reason);
            EXPECT_STREQ(reason, c.reason) << c.name;
        }
    }
}

TEST_F(Footer, ADisabledPlayExplainsItselfOnHoverAndOpensTheWizardInSetupMode) {
    m->media_chosen = 0;
    m->setup_mode = 1;
    const ImVec2 c = play()->rect.GetCenter();
    frames(2, c);
    // This is ImGui's internal name for its first tooltip window. A window stays findable after it
    // was last drawn, so Active is what shows that the tooltip is up now.
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->Active);
    EXPECT_EQ(m->setup_active, 0);
    frames(1, c, true);
    frames(1, c);
    EXPECT_EQ(m->setup_active, 1);
    EXPECT_EQ(m->launch_result, 0);
}

// Left of PLAY: QUIT GAME while resuming, NETPLAY where a service is attached, else nothing.
TEST_F(Footer, PlayAndItsSideButtonSitAtTheRightEdgeAndResumeModeRenamesThem) {
    const struct {
        bool resume;
        bool netplay;
        const char* side;  // null: none
    } cases[] = {
        {false, false, nullptr}, {false, true, "NETPLAY"}, {true, false, "QUIT GAME"}, {true, true, "QUIT GAME"}};
    for (const auto& c : cases) {
        m->resume_mode = c.resume;
        m->netplay_enabled = c.netplay;
        const RecordedItem* p = play();
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->rect.Min.x, kWidth - 210);
        // The button is centred below the top 1.5 units of the 92 high window: 92 - 1.5 = 90.5 are
        // left, and (90.5 - 46) / 2 = 22.25.
        EXPECT_FLOAT_EQ(p->rect.Min.y, 1.5f + 22.25f);
        EXPECT_FLOAT_EQ(p->rect.GetHeight(), 46);
        EXPECT_EQ(h.item(c.resume ? "PLAY" : "RESUME"), nullptr);
        EXPECT_EQ(h.item("Quit"), nullptr) << "no second way out beside Escape and the window's close";
        for (const char* side : {"NETPLAY", "QUIT GAME"}) {
            const RecordedItem* it = h.item(side);
            EXPECT_EQ(it != nullptr, c.side && std::strcmp(c.side, side) == 0) << side << c.resume << c.netplay;
            if (it) {
                // 182 further left than PLAY, and the same for both labels: 1100 - 392 = 708.
                EXPECT_FLOAT_EQ(it->rect.Min.x, kWidth - 392);
            }
        }
    }
}

TEST_F(Footer, QuitGameEndsTheLauncherWithResultTwoAndNetplayOpensItsModePage) {
    m->resume_mode = 1;
    ASSERT_TRUE(click("QUIT GAME"));
    EXPECT_EQ(m->launch_result, 2);
    m = model_test::playable_gba_model();
    m->netplay_enabled = 1;
    for (const int view : {1, 2}) {
        m->view = view;
        ASSERT_TRUE(click("NETPLAY")) << view;
        EXPECT_EQ(m->view, 8);
    }
    m->view = 4;
    frames(1);
    EXPECT_EQ(h.item("NETPLAY"), nullptr) << "only from the dashboard, settings and controller views";
}

// Backspace, the pad's Start and its right face button move the keyboard focus to the footer's
// first button; with none beside PLAY, Space then plays, and never quits.
TEST_F(Footer, TheFocusShortcutsReachPlay) {
    // KeyMap turns ImGui's key into the index that KeysDown uses. The key is down for one frame
    // only, and the two frames after it give a focus move time to take effect before the next key.
    const auto tap = [&](ImGuiKey key) {
        const int index = ImGui::GetIO().KeyMap[key];
        ImGui::GetIO().KeysDown[index] = true;
        frames(1);
        ImGui::GetIO().KeysDown[index] = false;
        frames(2);
    };
    const std::function<void()> shortcuts[] = {
        [&] { tap(ImGuiKey_Backspace); },
        [&] {
            footer_note_pad_button(SDL_CONTROLLER_BUTTON_START);
            frames(2);
        },
        [&] {
            footer_note_pad_button(SDL_CONTROLLER_BUTTON_B);
            frames(2);
        },
    };
    // Before any shortcut nothing has the focus, and another pad button gives it none.
    frames(2);
    footer_note_pad_button(SDL_CONTROLLER_BUTTON_A);
    frames(2);
    tap(ImGuiKey_Space);
    EXPECT_EQ(m->launch_result, 0) << "other pad buttons move nothing";
    int n = 0;
    for (const auto& shortcut : shortcuts) {
        // A fresh model brings launch_result back to 0, so the 1 below comes from this pass's
        // Space.
        m = model_test::playable_gba_model();
        frames(2);
        shortcut();
        tap(ImGuiKey_Space);
        EXPECT_EQ(m->launch_result, 1) << "shortcut " << n++;
    }
}

// The provider's commit runs within the click itself. An answer of 1 sets launch_result to 1; an
// answer of 0 leaves it at 0 and copies the provider's error into mods_status.
TEST_F(Footer, PlayWithoutThePreparationCommitsAtOnce) {
    struct Case {
        int answer;
        int result;
        const char* status;
    };
    for (const Case c : {Case{1, 1, ""}, Case{0, 0, "mods: the package is broken"}}) {
        m = model_test::playable_gba_model();
        m->mod_provider = &provider;
        state = ModState{};
        state.answer = c.answer;
        ASSERT_TRUE(click("PLAY"));
        EXPECT_EQ(state.commits, 1);
        EXPECT_EQ(state.path, "/games/thornvale.gba");
        EXPECT_EQ(m->launch_result, c.result);
        EXPECT_STREQ(m->mods_status, c.status);
    }
}

// Without background work the commit runs at once: success launches and clears the old status,
// failure shows the error and switches to view 4. With it, the press only stores the ROM path and
// sets start_requested: commits stays 0 and the status stays "old".
TEST_F(Footer, PlayThroughThePreparationPlaysShowsTheFailureOrArmsTheJob) {
    struct Case {
        int answer;
        bool background;
        int result;
        int view;
        const char* status;
        bool armed;
    };
    const Case cases[] = {
        {1, false, 1, 0, "", false},
        {0, false, 0, 4, "mods: the package is broken", false},
        {1, true, 0, 0, "old", true},  // the loop starts the job; nothing is decided this frame
    };
    for (const Case& c : cases) {
        m = model_test::playable_gba_model();
        m->mod_provider = &provider;
        std::strcpy(m->mods_status, "old");
        provider.flags.mod_preparation_offered = c.background;
        // Assigned in place, so provider.user still points at it and the count starts from 0.
        state = ModState{};
        state.answer = c.answer;
        LauncherModPreparation job;
        s_launch_commit = &job;
        const bool clicked = click("PLAY");
        // Cleared before the ASSERT, which leaves the test at once on failure; the global would
        // otherwise keep pointing at a job that ends with this pass.
        s_launch_commit = nullptr;
        ASSERT_TRUE(clicked);
        EXPECT_EQ(m->launch_result, c.result) << c.answer << c.background;
        EXPECT_EQ(m->view, c.view);
        EXPECT_STREQ(m->mods_status, c.status);
        EXPECT_EQ(job.start_requested, c.armed);
        EXPECT_EQ(state.commits, c.armed ? 0 : 1);
        EXPECT_EQ(job.path, c.armed ? "/games/thornvale.gba" : "");
    }
}

// Neither press launches. A BIOS path that is set but not accepted opens the prompt. An enabled
// patch whose file cannot be applied switches to view 4, so PLAY stays pressable here although the
// patch row in kGates, which has no path at all, disables it.
TEST_F(Footer, PlayOffersTheBiosPromptOrShowsAPatchThatCannotBeApplied) {
    m->bios_ok = 0;
    std::strcpy(m->settings.bios_path, "/bios/gba_bios.bin");
    ASSERT_TRUE(click("PLAY"));
    EXPECT_EQ(m->bios_play_prompt_open, 1);
    EXPECT_EQ(m->launch_result, 0);

    m = model_test::playable_gba_model();
    m->rom_patch_offered = 1;
    m->settings.rom_patch_enabled = 1;
    std::strcpy(m->settings.rom_patch_path, "/patches/missing.ips");
    ASSERT_TRUE(click("PLAY"));
    EXPECT_EQ(m->launch_result, 0);
    EXPECT_EQ(m->view, 4);
}

// Turning the switch on only opens the question, and the setting stays 0 until that is answered.
// Turning it off changes the setting directly and asks nothing.
TEST_F(Footer, TheDashboardsSkipSwitchAsksBeforeSkippingAndTurnsOffAtOnce) {
    ASSERT_TRUE(click("Skip launcher on boot"));
    EXPECT_EQ(m->skip_confirm_open, 1);
    EXPECT_EQ(m->settings.skip_launcher, 0);
    m->skip_confirm_open = 0;
    m->settings.skip_launcher = 1;
    ASSERT_TRUE(click("Skip launcher on boot"));
    EXPECT_EQ(m->settings.skip_launcher, 0);
    EXPECT_EQ(m->skip_confirm_open, 0);
}

TEST_F(Footer, EachViewHasItsOwnLeftControlAndTheNetplayModePageNoPlay) {
    struct Case {
        // The two rows for view 1 differ only in defaults, which shows that Restore Defaults needs
        // both the view and defaults_available. View 8 has no control to look for, hence the null.
        int view;
        bool defaults;
        const char* shown;
        const char* hidden;
        bool play;
    };
    const Case cases[] = {
        {0, true, "Skip launcher on boot", "Restore Defaults", true},
        {1, true, "Restore Defaults", "Skip launcher on boot", true},
        {1, false, "PLAY", "Restore Defaults", true},
        {4, true, "PLAY", "Skip launcher on boot", true},
        {8, true, nullptr, "Restore Defaults", false},
    };
    for (const Case& c : cases) {
        m->view = c.view;
        m->defaults_available = c.defaults;
        frames(1);
        if (c.shown) {
            EXPECT_NE(h.item(c.shown), nullptr) << c.view << c.shown;
        }
        EXPECT_EQ(h.item(c.hidden), nullptr) << c.view << c.hidden;
        EXPECT_EQ(h.item("PLAY") != nullptr, c.play) << c.view;
    }
    m->view = 1;
    m->defaults_available = 1;
    // The click only opens the confirmation; this test does not go on to restore anything.
    ASSERT_TRUE(click("Restore Defaults"));
    EXPECT_EQ(m->restore_confirm_open, 1);
}

}  // namespace

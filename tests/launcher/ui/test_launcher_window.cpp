// The launcher window in a headless ImGui: the header's buttons by what the model offers, where
// "< Back" leads, the mods view's tabs, and the setup wizard, the build questions and the
// skip-launcher and restore-defaults confirmations in their fixed order.
#include "launcher/ui/frame/launcher_window.h"

#include <gtest/gtest.h>

#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_input.h"
#include "launcher/launcher_text.h"
#include "launcher/model_fixture.h"
#include "ui_harness.h"

namespace {

using namespace kelvarune::launcher;

constexpr float kRight = 1100 - 24;  // the window's content-region maximum x

// The fixture draws the whole window from the model and plays the mouse itself. Tests set model
// fields, draw, look up items by label and then check both the model and the next drawing. A frame
// must be drawn before click() can find anything.
class LauncherWindow : public testing::Test {
protected:
    void frames(int n, ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
        for (int i = 0; i < n; ++i) {
            // The mouse state is written before the frame begins, because ImGui takes its input in
            // at the start of a frame. The default position lies outside the window, so nothing is
            // hovered.
            ImGui::GetIO().MousePos = mouse;
            ImGui::GetIO().MouseDown[0] = down;
            h.frame([&] { draw_launcher_window(m.get(), h.theme); });
        }
    }
    // Clicks the recorded item `label`; false when the window does not show it.
    bool click(const char* label) {
        const RecordedItem* item = h.item(label);
        if (!item) return false;
        // The centre is copied before the next frame is drawn, since drawing renews the records
        // that the item pointer refers to.
        const ImVec2 c = item->rect.GetCenter();
        // A button acts when the mouse is released over it, so the pointer first rests on it, then
        // presses for a frame, then lets go. The second frame after the press shows the window
        // with the change already made.
        frames(1, c);
        frames(1, c, true);
        frames(2, c);
        return true;
    }

    ui_test::Harness h;
    std::unique_ptr<LauncherModel> m = model_test::gba_model();
    // The provider starts with no operations set. The model is given its address, so functions
    // filled in later take effect without attaching it again.
    RecompLauncherCModProvider provider{};
};

TEST_F(LauncherWindow, TheDashboardsHeaderButtonsEndAtTheRightEdge) {
    struct Case {
        bool mods;
        bool assist;
        const char* credits;
        const char* last;
        int buttons;
    };
    // The third case has an empty credits text, which counts as no credits, the same as null.
    for (const Case c : {Case{false, false, nullptr, "Settings", 1}, Case{true, false, nullptr, "Mods", 2},
                         Case{false, true, "", "Assist Tools", 2}, Case{true, true, nullptr, "Assist Tools", 3},
                         Case{true, true, "Made by the Thornvale team.", "Credits", 4}}) {
        m->mod_provider = c.mods ? &provider : nullptr;
        m->assist_offered = c.assist;
        m->credits_text = c.credits;
        frames(2);
        const RecordedItem* settings = h.item("Settings");
        ASSERT_NE(settings, nullptr);
        // A button is 110 pixels wide with gaps of 6. Four of them take 4 * 110 + 3 * 6 = 458, so
        // Settings starts at 1076 - 458 = 618; alone it starts at 966.
        EXPECT_FLOAT_EQ(settings->rect.Min.x, kRight - ((c.buttons - 1) * 6 + c.buttons * 110)) << c.last;
        EXPECT_FLOAT_EQ(h.item(c.last)->rect.Max.x, kRight) << c.last;
        EXPECT_EQ(h.item("Mods") != nullptr, c.mods);
        EXPECT_EQ(h.item("Assist Tools") != nullptr, c.assist);
        EXPECT_EQ(h.item("Credits") != nullptr, c.buttons == 4) << "only a configuration with credits has the button";
        EXPECT_EQ(h.item("< Back"), nullptr);
    }
    // The model still has the settings of the last case, the one with credits, so the button is
    // there to click.
    ASSERT_TRUE(click("Credits"));
    EXPECT_EQ(m->view, 6);
    frames(2);
    EXPECT_NE(h.item("Made by the Thornvale team."), nullptr);
}

// Where a netplay service is attached, its browser and mode pages name the player beside Back,
// and the button opens the Player Name dialog with that name.
TEST_F(LauncherWindow, TheNetplayPagesCarryThePlayerNameButton) {
    for (const char* name : {"", "Wren"}) {
        m->netplay_enabled = 1;
        m->view = 8;
        launcher_text_set(m->settings.netplay_name, name);
        // An old error is planted so that its disappearance shows that opening the dialog clears
        // it.
        launcher_text_set(m->name_error, "taken");
        frames(2);
        const char* label = *name ? name : "Set player name";
        const RecordedItem* button = h.item(label);
        ASSERT_NE(button, nullptr) << label;
        // The name button stands left of Back with a gap of 6: Back starts at 1076 - 110 = 966 and
        // this one at 966 - 6 - 170 = 790.
        EXPECT_FLOAT_EQ(button->rect.Min.x, kRight - 110 - 170 - 6);
        EXPECT_FLOAT_EQ(button->rect.GetWidth(), 170);
        ASSERT_TRUE(click(label));
        EXPECT_EQ(m->name_dialog_open, 1);
        EXPECT_STREQ(m->netplay_player_name, name);
        EXPECT_STREQ(m->name_error, "");
        // The dialog's flag is lowered by hand, so the next name starts with the dialog closed and
        // the click has to raise the flag again.
        m->name_dialog_open = 0;
    }
    // The name is still set from the last round, so the button is missing because of the page and
    // the absent service, not for want of a name.
    m->netplay_enabled = 0;
    m->view = 9;
    frames(2);
    EXPECT_EQ(h.item("Wren"), nullptr) << "not on the sign-in page, nor without a service";
}

TEST_F(LauncherWindow, HeaderButtonsChangeTheViewAndBackLeadsWhereItShould) {
    // The comma expression draws first, so that the click finds a recorded button.
    ASSERT_TRUE((frames(2), click("Settings")));
    EXPECT_EQ(m->view, 1);
    struct Case {
        int from;
        int to;
    };
    // Views 9 and 3 lead back to view 8, and the others tried here lead to the dashboard, view 0.
    // Setting the view directly tests Back without the path that would normally lead there.
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{4, 0}, Case{5, 0}, Case{6, 0}, Case{9, 8}, Case{3, 8}}) {
        m->view = c.from;
        frames(2);
        const RecordedItem* back = h.item("< Back");
        ASSERT_NE(back, nullptr) << c.from;
        EXPECT_FLOAT_EQ(back->rect.Min.x, kRight - 110) << c.from;
        ASSERT_TRUE(click("< Back"));
        EXPECT_EQ(m->view, c.to) << "from " << c.from;
    }
}

TEST_F(LauncherWindow, TheModsTabsNeedEveryFeatureOperation) {
    m->view = 4;
    // These two operations are enough for the packages list; a count of 0 makes it show its empty
    // message.
    provider.package_count = [](void*) { return 0; };
    provider.package_get = [](void*, int, RecompLauncherCModPackage*) { return 0; };
    m->mod_provider = &provider;
    frames(2);
    EXPECT_EQ(h.item("Features"), nullptr);
    EXPECT_NE(h.item("No matching packages."), nullptr) << "the packages tab";

    // The model already points at this provider, so the next frames see the added operations and
    // the tabs appear.
    provider.feature_count = [](void*) { return 0; };
    provider.feature_get = [](void*, int, RecompLauncherCModFeature*) { return 0; };
    provider.feature_option_get = [](void*, const char*, const char*, int, RecompLauncherCModOption*) { return 0; };
    provider.feature_enable = [](void*, const char*, const char*, int) { return 0; };
    provider.feature_set_option = [](void*, const char*, const char*, const char*, const char*) { return 0; };
    frames(2);
    ASSERT_TRUE(click("Features"));
    EXPECT_NE(h.item("No mod features installed."), nullptr) << "the features tab";
    ASSERT_TRUE(click("Installed packages"));
    EXPECT_NE(h.item("No matching packages."), nullptr);
}

TEST_F(LauncherWindow, ConfirmationsActOnTheModelAndCloseWithTheirFlag) {
    struct Case {
        const char* raise;  // which confirmation
        const char* press;
        int skip_launcher;
        int volume;
    };
    const Case cases[] = {
        {"skip", "Cancel", 0, 40},
        {"skip", "Skip on Boot", 1, 40},
        {"restore", "Cancel", 0, 40},
        {"restore", "Restore Defaults", 0, 100},
    };
    for (const Case& c : cases) {
        m = model_test::gba_model();
        // The current volume and the default differ, so the value afterwards tells whether the
        // defaults were restored.
        m->settings.volume = 40;
        m->defaults.volume = 100;
        m->defaults_available = 1;
        // The text is compared through std::string, because comparing the pointers would compare
        // addresses.
        if (std::string(c.raise) == "skip") launcher_model_request_skip_toggle(m.get());
        else launcher_model_request_restore_defaults(m.get());
        // The request raises a flag in the model; the window opens the popup from it while
        // drawing, so some frames must pass before its buttons can be found.
        frames(3);
        ASSERT_TRUE(click(c.press)) << c.raise << " " << c.press;
        EXPECT_EQ(m->skip_confirm_open, 0) << c.press;
        EXPECT_EQ(m->restore_confirm_open, 0) << c.press;
        EXPECT_EQ(m->settings.skip_launcher, c.skip_launcher) << c.press;
        EXPECT_EQ(m->settings.volume, c.volume) << c.press;
        // The model's flag and ImGui's popup are separate state. A popup left open after its flag
        // was cleared would go on blocking the window behind it.
        EXPECT_FALSE(ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) << c.press;
        EXPECT_EQ(m->launch_result, 0) << "a confirmation's buttons never reach the footer";
    }
}

TEST_F(LauncherWindow, ConfirmationsOpenOneAtATimeInTheirOrder) {
    m->defaults_available = 1;
    // The requests are made in the opposite order to the one in which the questions appear, so the
    // order is the window's own. The restore request stays pending until the first question is
    // answered.
    launcher_model_request_restore_defaults(m.get());
    launcher_model_request_skip_toggle(m.get());
    frames(3);
    EXPECT_NE(h.item("Skip on Boot"), nullptr);
    EXPECT_EQ(h.item("Restore Defaults"), nullptr);
    ASSERT_TRUE(click("Cancel"));
    frames(2);
    EXPECT_NE(h.item("Restore Defaults"), nullptr);
    EXPECT_EQ(h.item("Skip on Boot"), nullptr);
}

TEST_F(LauncherWindow, AConfirmationClosesWhenItsFlagIsClearedElsewhere) {
    launcher_model_request_skip_toggle(m.get());
    frames(3);
    ASSERT_NE(h.item("Skip on Boot"), nullptr);
    // The flag is cleared through the model and not by a button, so the window has to notice the
    // change while drawing and close the popup itself.
    launcher_model_skip_cancel(m.get());
    frames(2);
    EXPECT_EQ(h.item("Skip on Boot"), nullptr);
    EXPECT_FALSE(ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId));
}

TEST_F(LauncherWindow, TheBuildQuestionsComeBeforeTheWindowsOwnOneAtATime) {
    // The three questions are raised together before the first frame. Each Cancel must lower one
    // flag and let the next question through.
    m->pgo_confirm_open = 1;
    m->fmv_timing_confirm_open = 1;
    launcher_model_request_skip_toggle(m.get());
    for (const char* shown : {"Start training", "Generate & rebuild", "Skip on Boot"}) {
        frames(3);
        EXPECT_NE(h.item(shown), nullptr) << shown;
        for (const char* other : {"Start training", "Generate & rebuild", "Skip on Boot"}) {
            if (other == shown) continue;
            EXPECT_EQ(h.item(other), nullptr) << shown << " with " << other;
        }
        // The three questions all have a button with this label, so the click is unambiguous
        // because one question is open at a time.
        ASSERT_TRUE(click("Cancel")) << shown;
    }
    // The sum is 0 when the three flags have all been lowered, so no question is left waiting.
    EXPECT_EQ(m->pgo_confirm_open + m->fmv_timing_confirm_open + m->skip_confirm_open, 0);
}

TEST_F(LauncherWindow, TheSetupWizardHoldsTheQuestionsUntilItIsDone) {
    m->profile = &kSystemProfilePsx;  // setup mode belongs to the disc consoles, with their OpenBIOS
    m->setup_mode = 1;
    m->setup_active = 1;
    m->setup_step = 1;
    m->host_persists_media = 1;
    // The prompt is raised while the wizard is active. It must stay pending without being drawn,
    // and appear once setup_active is cleared below.
    m->bios_play_prompt_open = 1;
    frames(3);
    EXPECT_NE(h.item("Continue to launcher"), nullptr);
    EXPECT_EQ(h.item("Use OpenBIOS"), nullptr);
    m->setup_active = 0;
    frames(3);
    EXPECT_EQ(h.item("Continue to launcher"), nullptr);
    EXPECT_NE(h.item("Use OpenBIOS"), nullptr);
}

}  // namespace

// The build jobs' dialogs: the progress window's two-line status and its bar, and the BIOS and
// movie-optimisation questions with their answers reaching the model and the popup closing once
// the model lowers its flag.
#include <cstring>
#include <string>

#include "launcher/launcher_model_jobs.h"
#include "launcher/launcher_text.h"
#include "launcher/ui/pickers/file_browser.h"
#include "launcher/ui/setup/job_modals.h"
#include "setup_screen.h"
#include "support/files/scratch_dir.h"
#include "support/session/scoped_env.h"

namespace {

using namespace kelvarune::launcher;

// The text must match the dialog letter for letter, because shown() looks an item up by its whole
// label. One test uses it both ways: absent for the first console, present for PLAYSTATION.
constexpr char kBiosPlayBuiltIn[] =
    "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
    "toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the current selection.";

// --- The two-line status ---

// A fake measure: `wrap` bytes to a line, 10 units a line.
float fake_height(const char*, size_t length, float wrap) {
    const size_t per_line = static_cast<size_t>(wrap);
    // The division rounds up: at wrap 10, 20 bytes give 29 / 10 = 2 lines and height 20, while 21
    // bytes give 30 / 10 = 3 lines and height 30. It counts bytes, not characters.
    return 10.0f * static_cast<float>((length + per_line - 1) / per_line);
}

// The mark is one character but three bytes, and the fake measure charges for all three.
constexpr char kEllipsis[] = "\xE2\x80\xA6";
constexpr char kE[] = "\xC3\xA9";  // é, two bytes

std::string repeat(const char* piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(FitTextHeight, KeepsWhatFitsAndCutsTheRestOnACharacterBoundary) {
    struct Case {
        const char* name;
        std::string text;
        float max_height;
        std::string expected;
    };
    // With a wrap of 10, height 20 holds 20 bytes, so a cut text keeps 17 and gives 3 to the mark;
    // height 10 holds 10 bytes and keeps 7. Eight é and the mark take 16 + 3 = 19 bytes, one short
    // of the room because half a character may not be used.
    const Case cases[] = {
        {"one line", "short", 20, "short"},
        {"exactly two lines", std::string(20, 'a'), 20, std::string(20, 'a')},
        {"one byte over", std::string(21, 'a'), 20, std::string(17, 'a') + kEllipsis},
        {"far over", std::string(500, 'a'), 20, std::string(17, 'a') + kEllipsis},
        // 17 bytes would split the ninth é; the cut steps back to the eighth.
        {"two-byte characters", repeat(kE, 15), 20, repeat(kE, 8) + kEllipsis},
        {"no room but the mark", std::string(30, 'a'), 10, std::string(7, 'a') + kEllipsis},
    };
    for (const Case& c : cases) {
        const std::string fitted = fit_text_height(c.text.c_str(), 10, c.max_height, fake_height);
        EXPECT_EQ(fitted, c.expected) << c.name;
        // The result is measured again with its mark, so a cut that made room only for the text
        // would fail here.
        EXPECT_LE(fake_height(fitted.c_str(), fitted.size(), 10), c.max_height) << c.name;
    }
}

TEST(SetupStatus, WarningsBeginWithWarningOrSayNotToClose) {
    struct Case {
        const char* status;
        bool warning;
    };
    // WARNING counts only in capitals and at the very start, while "Do not" and "DO NOT" count in
    // the middle of a status too. A null status is accepted and is no warning.
    for (const Case c : {Case{"WARNING: the disc is slow", true}, Case{"Copying. Do not close the launcher.", true},
                         Case{"Flashing, DO NOT unplug", true}, Case{"A WARNING later on", false},
                         Case{"warning: lower case", false}, Case{"Building game\xE2\x80\xA6", false},
                         Case{nullptr, false}}) {
        EXPECT_EQ(setup_status_is_warning(c.status), c.warning) << (c.status ? c.status : "(null)");
    }
}

TEST(SetupStatus, TheBarShowsTheDetailAndTheSweepWhileItIsUnknown) {
    struct Case {
        float detail, sweep, shown;
    };
    // A negative detail means the progress is unknown, so the sweep is shown. Zero is a known
    // value: detail 0 with sweep 0.4 has to show 0, not 0.4.
    for (const Case c : {Case{-1, 0.4f, 0.4f}, Case{0, 0.4f, 0}, Case{0.7f, 0.2f, 0.7f}}) {
        LauncherModel m{};
        m.job_progress = c.detail;
        m.job_spinner = c.sweep;
        EXPECT_FLOAT_EQ(setup_progress_fraction(m), c.shown) << c.detail;
    }
}

// --- The progress window ---

class ProgressWindow : public setup_test::SetupScreen {
protected:
    // Only the flag is raised and no job thread runs, so each test can change the status, title or
    // error between frames without a race.
    ProgressWindow() {
        m->job_running = 1;
        draw = [this] { draw_setup_progress_modal(m.get(), h.theme); };
    }
    float bar_top() {
        // Frames are drawn first so that the item list reflects the text just set. A missing bar
        // gives -1, which the caller rules out before it compares two positions.
        frames();
        const auto* bar = h.item("##setup_progress");
        return bar ? bar->rect.Min.y : -1;
    }
};

TEST_F(ProgressWindow, AShortAndALongStatusLeaveTheSameRoom) {
    launcher_text_set(m->job_status, "Preparing disc image\xE2\x80\xA6");
    const float short_top = bar_top();
    ASSERT_GT(short_top, 0);
    EXPECT_TRUE(shown("Preparing disc image\xE2\x80\xA6"));
    // The text is 10 + 60 * 15 + 4 = 914 bytes, far more than two lines can hold.
    const std::string long_status = "Compiling " + repeat("overlay_module_", 60) + "done";
    launcher_text_set(m->job_status, long_status.c_str());
    // The status keeps the same room whatever its length, so the bar does not jump when a job
    // changes its message.
    EXPECT_FLOAT_EQ(bar_top(), short_top);
    EXPECT_FALSE(shown(long_status));
    // Where the text is cut depends on the font, so the item is found by its beginning. The
    // pointer refers into the recorded items and is used before another frame is drawn.
    const RecordedItem* status = nullptr;
    for (const auto& it : h.items) {
        if (it.label.rfind("Compiling ", 0) == 0) status = &it;
    }
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->label.substr(status->label.size() - 3), kEllipsis);
    // One unit of slack allows for rounding in the text's measured height.
    EXPECT_LE(status->rect.GetHeight(), 2 * ImGui::GetTextLineHeight() + 1);
}

TEST_F(ProgressWindow, TheHeadingIsTheJobTitleElseTheGenerateLabel) {
    struct Case {
        const char* job_title;
        const char* generate_button;
        const char* heading;
    };
    // The first one that has text wins: the job's own title, then the generate button's label,
    // then the fixed word "Setup". A null label has to be handled like an empty one.
    for (const Case c : {Case{"Installing build tools\xE2\x80\xA6", "Build it", "Installing build tools\xE2\x80\xA6"},
                         Case{"", "Build it", "Build it"}, Case{"", nullptr, "Setup"}}) {
        launcher_text_set(m->job_title, c.job_title);
        m->generate_button = c.generate_button;
        frames();
        EXPECT_TRUE(shown(c.heading)) << c.heading;
    }
    // Without a game title the sentence falls back to "this game", and with no status set the
    // status line reads "Working" and the mark.
    m->title = "";
    frames();
    EXPECT_TRUE(shown("Please wait \xE2\x80\x94 this game is working. Do not close this window."));
    EXPECT_TRUE(shown("Working\xE2\x80\xA6"));
}

TEST_F(ProgressWindow, TheErrorShowsUnderTheBarAndTheWindowClosesWithTheJob) {
    launcher_text_set(m->error_text, "Toolchain install failed.");
    frames();
    const auto* bar = h.item("##setup_progress");
    const auto* error = h.item("Toolchain install failed.");
    // Both lookups return null when nothing was drawn, so they are checked before their rectangles
    // are read.
    ASSERT_TRUE(bar && error);
    EXPECT_GT(error->rect.Min.y, bar->rect.Max.y);
    EXPECT_FLOAT_EQ(bar->rect.GetHeight(), 14);
    m->job_running = 0;
    // It starts as true so that the test fails if the new draw function never runs.
    bool open = true;
    // The popup is closed and queried inside the frame, where ImGui has a current window to
    // resolve the popup's name against.
    draw = [&] {
        close_setup_progress_modal();
        open = ImGui::IsPopupOpen("Setup progress");
    };
    // A single frame has to be enough for the window to go once the job is over.
    frames(1);
    EXPECT_FALSE(open);
}

// --- The questions ---

int g_disc_jobs = 0;
// The test that uses this needs only its address: a model with a prepare callback can generate,
// one with null cannot.
int fake_prepare(const char*, char* out, char*) {
    ++g_disc_jobs;
    std::strcpy(out, "/discs/prepared.cue");
    return 1;
}

class Questions : public setup_test::SetupScreen {
protected:
    Questions() {
        // All four dialogs are drawn in every frame, and the flag a test raises decides which one
        // appears. The lambda asks for the model anew on each call, so it follows fresh_model()
        // when that replaces it.
        draw = [this] {
            draw_bios_confirm_modal(m.get(), h.theme);
            draw_bios_play_modal(m.get(), h.theme);
            draw_pgo_confirm_modal(m.get(), h.theme);
            draw_fmv_timing_confirm_modal(m.get(), h.theme);
        };
    }
};

TEST_F(Questions, TheGenerateAnswerSaysWhatItStillNeeds) {
    struct Case {
        const char* name;
        bool generate_callbacks;
        bool medium;
        bool ready;
        const char* tooltip;
    };
    // The first case has a disc and the second has a generator, so each leaves exactly one thing
    // missing and its tooltip has to name that one.
    const Case cases[] = {
        {"no generate", false, true, false,
         "Generate is unavailable (project/SDK not found).\nLaunch from Quillfen, or run the game from its source "
         "tree (src/current)."},
        {"no disc", true, false, false, "Select a disc image first"},
        {"ready", true, true, true, nullptr},
    };
    for (const Case& c : cases) {
        fresh_model();
        m->prepare_disc = c.generate_callbacks ? fake_prepare : nullptr;
        m->media_chosen = c.medium;
        launcher_text_set(m->media_path, c.medium ? "/discs/game.cue" : "");
        m->bios_confirm_open = 1;
        frames();
        EXPECT_EQ(enabled("Generate & rebuild\xE2\x80\xA6"), c.ready) << c.name;
        // The reason has to show although the button is disabled.
        hover("Generate & rebuild\xE2\x80\xA6");
        if (c.tooltip) {
            EXPECT_TRUE(shown(c.tooltip)) << c.name;
        }
        // The ImGui state outlives the model, so the flag is lowered and frames are drawn to close
        // the popup before the next round brings a new model.
        m->bios_confirm_open = 0;
        frames();
    }
}

TEST_F(Questions, TheSelectionLineNamesTheBiosOrOpenBios) {
    struct Case {
        // A pointer to the flag lets the two BIOS dialogs share one test body; they differ only in
        // the flag and the wording of the line.
        uint8_t LauncherModel::*open;
        const char* path;
        const char* line;
    };
    for (const Case c : {Case{&LauncherModel::bios_confirm_open, "", "Selected: OpenBIOS"},
                         Case{&LauncherModel::bios_confirm_open, "/bios/scph1001.bin", "Selected: /bios/scph1001.bin"},
                         Case{&LauncherModel::bios_play_prompt_open, "", "Current selection: OpenBIOS"},
                         Case{&LauncherModel::bios_play_prompt_open, "/bios/scph1001.bin",
                              "Current selection: /bios/scph1001.bin"}}) {
        fresh_model();
        // Both paths are set alike, so the test does not depend on which of them each dialog
        // reads. An empty path stands for OpenBIOS.
        launcher_text_set(m->bios_pending_path, c.path);
        launcher_text_set(m->settings.bios_path, c.path);
        launcher_text_set(m->bios_message, "This retail BIOS is not compiled into the current build.");
        (*m).*c.open = 1;
        frames();
        EXPECT_TRUE(shown(c.line)) << c.line;
        EXPECT_TRUE(shown("This retail BIOS is not compiled into the current build.")) << c.line;
        click("Cancel");
        // The click lowers the flag in the model at once; the popup is checked only after further
        // frames, since it closes when it is next drawn.
        EXPECT_EQ((*m).*c.open, 0) << c.line;
        frames();
        EXPECT_FALSE(shown("Cancel")) << c.line;
    }
}

TEST_F(Questions, UseOpenBiosDropsTheChoiceAndClosesTheQuestion) {
    launcher_text_set(m->settings.bios_path, "/bios/old.bin");
    launcher_text_set(m->bios_pending_path, "/bios/scph1001.bin");
    m->bios_confirm_open = 1;
    click("Use OpenBIOS");
    EXPECT_EQ(m->bios_confirm_open, 0);
    // Clearing the stored path is how the choice of OpenBIOS is kept.
    EXPECT_STREQ(m->settings.bios_path, "");
    frames();
    EXPECT_FALSE(shown("Use OpenBIOS"));
}

// This game's console has no open BIOS and nothing to rebuild: the prompt says why the file was
// refused and offers only another file or Cancel; PLAYSTATION keeps its OpenBIOS answer.
TEST_F(Questions, WithoutAnOpenBiosOrARebuildThePromptOffersAnotherFile) {
    kvtest::ScratchDir no_tools;
    kvtest::ScopedEnv path("PATH", no_tools.path().c_str());  // no desktop picker: the browser opens
    const char* refusal = "BIOS size mismatch: expected 16384 bytes, got 8192";
    launcher_text_set(m->settings.bios_path, "/bios/open_bios.bin");
    launcher_text_set(m->bios_message, refusal);
    m->bios_play_prompt_open = 1;
    frames();
    EXPECT_TRUE(shown(refusal));
    EXPECT_TRUE(shown("Current selection: /bios/open_bios.bin"));
    EXPECT_TRUE(shown("Cancel"));
    // The next checks would also pass on an empty screen, so the refusal, the selection and Cancel
    // are looked for first.
    EXPECT_FALSE(shown("Use OpenBIOS"));
    EXPECT_FALSE(shown("Generate & rebuild\xE2\x80\xA6"));
    EXPECT_FALSE(shown(kBiosPlayBuiltIn)) << "no word of a build the BIOS is not compiled into";
    click("Choose another BIOS...");
    // The prompt has to step aside as soon as the browser opens, so that two dialogs do not
    // compete for input.
    EXPECT_EQ(m->bios_play_prompt_open, 0);
    EXPECT_TRUE(ui::g_picker.open);
    EXPECT_STREQ(ui::g_picker.title, "Select Game Boy Advance BIOS (gba_bios.bin)");
    // The browser is reset here because its state is global and would still be open in the second
    // half.
    ui::g_picker = ui::BuiltinPickerState{};

    fresh_model();
    // The profile decides the set of answers: the same prompt flag on a PLAYSTATION model brings
    // back OpenBIOS and the rebuild text.
    m->profile = &kSystemProfilePsx;
    m->bios_play_prompt_open = 1;
    frames();
    EXPECT_TRUE(shown("Use OpenBIOS"));
    EXPECT_TRUE(shown(kBiosPlayBuiltIn));
    EXPECT_FALSE(shown("Choose another BIOS..."));
}

TEST_F(Questions, AHostThatPreparesBiosesOffersItsOwnAnswer) {
    m->setup_mode = 1;
    // The lambda captures nothing, so it converts to the plain function pointer the callback field
    // holds.
    m->bios_prepare = [](const char*, char*, RecompLauncherCJobProgress, void*) { return 1; };
    m->bios_prepare_button = "Compile BIOS";
    m->bios_prepare_note = "Your BIOS is compiled on this machine.";
    m->bios_play_prompt_open = 1;
    frames();
    EXPECT_TRUE(enabled("Compile BIOS"));
    EXPECT_TRUE(shown("Your BIOS is compiled on this machine."));
    // The host's answer takes the place of the rebuild button and is not added beside it.
    EXPECT_FALSE(shown("Generate & rebuild\xE2\x80\xA6"));
}

TEST_F(Questions, TheMovieOptimisationsAskBeforeTheyStartAndCancelLowersTheFlag) {
    struct Case {
        uint8_t LauncherModel::*open;
        const char* accept;
        float accept_width;
        const char* warning;
    };
    for (const Case c : {Case{&LauncherModel::pgo_confirm_open, "Start training", 160,
                              "Expect several minutes. Keep this launcher open until training finishes, then the "
                              "optimized binary relaunches."},
                         Case{&LauncherModel::fmv_timing_confirm_open, "Generate & rebuild", 180,
                              "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary "
                              "when done."}}) {
        fresh_model();
        (*m).*c.open = 1;
        frames();
        // The item is read before the click, because clicking draws new frames and records the
        // items again.
        const auto* accept = h.item(c.accept);
        ASSERT_NE(accept, nullptr) << c.accept;
        EXPECT_FLOAT_EQ(accept->rect.GetWidth(), c.accept_width);
        EXPECT_FLOAT_EQ(accept->rect.GetHeight(), 32);
        EXPECT_TRUE(shown(c.warning)) << c.accept;
        click("Cancel");
        EXPECT_EQ((*m).*c.open, 0) << c.accept;
        frames();
        EXPECT_FALSE(shown(c.accept)) << c.accept;
    }
}

TEST_F(Questions, AcceptingWithoutAChosenDiscKeepsTheLauncherIdleAndSaysWhy) {
    // The fake would report success if it ran, so the error below can only come from the check
    // made before a job starts.
    m->pgo_optimize = [](const char*, char*, char*, RecompLauncherCJobProgress, void*) { return 1; };
    m->pgo_confirm_open = 1;
    click("Start training");
    // The question closes even though no job began; the reason is left in the error text, outside
    // the dialog.
    EXPECT_EQ(m->pgo_confirm_open, 0);
    EXPECT_EQ(m->job_running, 0);
    EXPECT_STREQ(m->error_text, "Select a disc image before optimizing FMV.");
}

}  // namespace

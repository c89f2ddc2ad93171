// The first-run setup wizard on test configurations: the system kinds, both pages, the reasons
// its buttons are disabled, the requests its Browse buttons send, and the progress window that
// stands in for it while a job runs. The jobs are fake host callbacks on the real job thread: one
// finishes at once, the other runs until the test releases it.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "launcher/launcher_model_jobs.h"
#include "launcher/launcher_text.h"
#include "launcher/ui/setup/setup_wizard.h"
#include "setup_screen.h"

namespace {

using namespace kelvarune::launcher;

// --- The fake host ---

std::atomic<bool> g_release{false};
constexpr int kWaitSteps = 20000;  // 1 ms each: a bound, not a timing expectation
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// This runs on the job thread, reports half done once and then waits for `g_release`, so a test
// can look at the progress window for as long as it needs. If the release never comes, it still
// returns success after the last step.
int held_toolchain(int, const char*, char* message, RecompLauncherCJobProgress progress, void* job) {
    progress(job, 0.5f, "Unpacking cmake\xE2\x80\xA6");
    for (int n = 0; n < kWaitSteps && !g_release.load(); ++n) pause();
    // An empty message leaves no text of the fake's own for the launcher to show.
    message[0] = '\0';
    return 1;
}
int instant_prepare(const char*, char* out, char*) {
    std::strcpy(out, "/discs/prepared.cue");
    return 1;
}
// The same wait as the toolchain fake, after which it gives the result of instant_prepare.
int held_prepare(const char* disc, char* out, char* message) {
    for (int n = 0; n < kWaitSteps && !g_release.load(); ++n) pause();
    return instant_prepare(disc, out, message);
}
// Zero reports that no toolchain is installed, so Next has something to install.
int no_toolchain() { return 0; }

constexpr char kEllipsis[] = "\xE2\x80\xA6";
std::string with_ellipsis(const char* text) { return std::string(text) + kEllipsis; }

class Wizard : public setup_test::SetupScreen {
protected:
    Wizard() {
        // The flag is shared by every test in the process; left true by an earlier one, it would
        // let a held job finish before the test had looked at it.
        g_release = false;
        m->setup_mode = 1;
        m->setup_active = 1;
        // Step 1 is the media page. The toolchain page is step 0, and toolchain_page() has to
        // switch it on as well.
        m->setup_step = 1;
        m->toolchain_auto_download = 1;
        draw = [this] { draw_setup_wizard_modal(m.get(), h.theme); };
    }
    ~Wizard() override {
        // A failed assertion can leave a held job running. It is released and polled until it ends
        // while the model still exists, because the base class destroys the model only after this
        // body.
        g_release = true;
        for (int n = 0; n < kWaitSteps && m->job_running; ++n) {
            launcher_model_poll_prepare_disc(m.get());
            pause();
        }
    }
    // Frames until the job has ended and the wizard has taken its result.
    bool frames_until_idle() {
        // Nothing is polled here: drawing the wizard has to collect the finished job by itself.
        // Each frame is followed by a pause to give the job thread time.
        for (int n = 0; n < kWaitSteps && m->job_running; ++n) {
            frames(1);
            pause();
        }
        frames();
        // False means the bound was reached with the job still running.
        return !m->job_running;
    }
    void playable() {
        // This fills in what the finish check asks of a GBA game: a chosen medium with a path, and
        // an accepted BIOS. Tests then take one of these away to see a single reason.
        m->media_chosen = 1;
        launcher_text_set(m->media_path, "/games/thornvale.gba");
        launcher_text_set(m->rom_size_text, "16.0 MiB");
        launcher_text_set(m->settings.bios_path, "/bios/gba_bios.bin");
        m->bios_ok = 1;
    }
    void toolchain_page() {
        m->toolchain_step = 1;
        m->setup_step = 0;
    }
};

// --- Kinds and reasons ---

TEST(SetupKinds, TheSystemLabelPicksTheKindFirstMatchFirst) {
    struct Case {
        const char* label;
        SetupKind kind;
    };
    // The case of the letters does not matter. "PSX and GBA" is PlayStation because that kind is
    // tried before GBA, and "NES" alone must not be taken for SNES.
    for (const Case c : {Case{"Game Boy Advance", SetupKind::gba}, Case{"gAmE bOy AdVaNcE", SetupKind::gba},
                         Case{"GBA", SetupKind::gba}, Case{"Sony PlayStation", SetupKind::playstation},
                         Case{"ps1", SetupKind::playstation}, Case{"PSX and GBA", SetupKind::playstation},
                         Case{"Super Nintendo", SetupKind::snes}, Case{"snes", SetupKind::snes},
                         Case{"NES", SetupKind::other}, Case{"", SetupKind::other}, Case{nullptr, SetupKind::other}}) {
        EXPECT_EQ(setup_system_kind(c.label), c.kind) << (c.label ? c.label : "(null)");
    }
    // An empty search word matches nothing here, unlike strstr, which finds it everywhere. Null
    // text and a word longer than the text also give false.
    EXPECT_FALSE(setup_plat_contains_ci("GBA", ""));
    EXPECT_FALSE(setup_plat_contains_ci(nullptr, "GBA"));
    EXPECT_FALSE(setup_plat_contains_ci("GB", "GBA"));
    EXPECT_TRUE(setup_plat_contains_ci("The gba port", "GBA"));
}

TEST(SetupFinish, TheFirstBlockingReasonIsTheOneShown) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table may not capture anything.
        void (*given)(LauncherModel&);
        const char* reason;  // null: nothing in the list blocks
    };
    auto playable = [](LauncherModel& m) {
        m.media_chosen = 1;
        launcher_text_set(m.media_path, "/games/thornvale.gba");
        m.bios_ok = 1;
    };
    // A static variable can be used in a lambda without capturing it, which lets the cases below
    // share the playable set-up and still convert to function pointers.
    static decltype(playable) s_playable = playable;
    const Case cases[] = {
        {"no medium", [](LauncherModel&) {}, "Select a ROM first"},
        {"medium without a path",
         [](LauncherModel& m) {
             // The medium is still marked as chosen; the empty path alone has to block.
             s_playable(m);
             m.media_path[0] = '\0';
         },
         "Select a ROM first"},
        {"the disc word",
         [](LauncherModel& m) { m.media_noun = "disc"; }, "Select a disc first"},
        {"a job runs",
         [](LauncherModel& m) {
             s_playable(m);
             m.job_running = 1;
             // The BIOS is spoilt as well, so this case proves that a running job is reported
             // before a BIOS problem.
             m.bios_ok = 0;
         },
         "Wait for the current job to finish"},
        {"BIOS to rebuild",
         [](LauncherModel& m) {
             // The BIOS is still marked as accepted, so the need to rebuild has to block by
             // itself.
             s_playable(m);
             m.bios_needs_prepare = 1;
         },
         "Generate & rebuild with this BIOS first, or switch to OpenBIOS"},
        {"BIOS to prepare",
         [](LauncherModel& m) {
             s_playable(m);
             m.bios_needs_prepare = 1;
             // Setup mode together with the host's own BIOS callback changes the advice from
             // rebuilding to preparing.
             m.setup_mode = 1;
             m.bios_prepare = [](const char*, char*, RecompLauncherCJobProgress, void*) { return 1; };
         },
         "Prepare this BIOS first, or switch to OpenBIOS"},
        {"BIOS unchecked",
         [](LauncherModel& m) {
             s_playable(m);
             m.bios_ok = 0;
         },
         "BIOS check required"},
        {"BIOS not used",
         [](LauncherModel& m) {
             s_playable(m);
             // With no BIOS in use, a failed BIOS check no longer counts.
             m.bios_used = 0;
             m.bios_ok = 0;
         },
         nullptr},
        {"netplay disc layout",
         [](LauncherModel& m) {
             // The disc layout is checked only when netplay is on; the next case has the same
             // model without netplay and passes.
             s_playable(m);
             m.profile = &kSystemProfilePsx;
             m.netplay_enabled = 1;
         },
         "Disc mount / track layout not accepted"},
        {"layout not asked without netplay",
         [](LauncherModel& m) {
             s_playable(m);
             m.profile = &kSystemProfilePsx;
         },
         nullptr},
        {"ready", [](LauncherModel& m) { s_playable(m); }, nullptr},
    };
    for (const Case& c : cases) {
        auto m = model_test::gba_model();
        c.given(*m);
        char reason[128] = "untouched";
        // A null result means that nothing blocks. It is turned into "(none)" on both sides,
        // because a std::string may not be built from a null pointer.
        const char* shown = setup_finish_blocker(m.get(), reason, sizeof reason);
        EXPECT_EQ(std::string(shown ? shown : "(none)"), c.reason ? c.reason : "(none)") << c.name;
    }
}

// --- Entry ---

TEST_F(Wizard, NothingShowsOutsideSetupModeOrOnceSetupIsDone) {
    // The wizard needs both flags, so each pair leaves one of them off.
    for (const auto& [mode, active] : {std::pair{0, 1}, std::pair{1, 0}}) {
        m->setup_mode = static_cast<uint8_t>(mode);
        m->setup_active = static_cast<uint8_t>(active);
        frames();
        EXPECT_TRUE(h.items.empty()) << mode << active;
    }
}

// --- Toolchain page ---

TEST_F(Wizard, TheToolchainPageNeedsADownloadOrAZip) {
    toolchain_page();
    frames();
    EXPECT_TRUE(shown("Build tools"));
    // The fixture starts with the automatic download on, which is enough for Next without a zip.
    EXPECT_TRUE(enabled("Next##tc_next"));
    EXPECT_FALSE(shown("Toolchain zip"));
    click("##tc");  // automatic download off
    EXPECT_EQ(m->toolchain_auto_download, 0);
    frames();
    EXPECT_TRUE(shown("Toolchain zip"));
    EXPECT_TRUE(shown("Needed"));
    EXPECT_TRUE(shown("(none selected)"));
    EXPECT_FALSE(enabled("Next##tc_next"));
    hover("Next##tc_next");
    EXPECT_TRUE(shown("Enable automatic download or select a toolchain zip"));
}

TEST_F(Wizard, ChoosingAToolchainZipStoresItAndClearsTheError) {
    toolchain_page();
    m->toolchain_auto_download = 0;
    // An error is put there first so that its removal by the choice can be seen.
    launcher_text_set(m->error_text, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    // ImGui does not display what follows "##" but uses it to tell widgets apart; the harness
    // looks items up by the whole label, so it belongs in the name.
    click(with_ellipsis("Browse zip") + "##tc");
    ASSERT_TRUE(ui::g_picker.open);
    EXPECT_FALSE(ui::g_picker.embedded);  // the launcher window's browser, not the wizard's
    EXPECT_STREQ(ui::g_picker.title, "Select cmake-clang-v1 toolchain zip");
    EXPECT_EQ(ui::g_picker.patterns, std::vector<std::string>{"*.zip"});
    ui::builtin_picker_finish("/downloads/cmake-clang-v1-linux.zip");
    EXPECT_STREQ(m->toolchain_zip_path, "/downloads/cmake-clang-v1-linux.zip");
    EXPECT_STREQ(m->error_text, "");
    frames();
    EXPECT_TRUE(shown("OK"));
    // The automatic download is still off, so it is the zip alone that enables Next.
    EXPECT_TRUE(enabled("Next##tc_next"));
}

TEST_F(Wizard, UpdateModeOffersUpdateAndSkip) {
    toolchain_page();
    m->toolchain_ready = 1;
    // A toolchain that is ready and has an update turns the page into an offer that may be
    // skipped.
    m->toolchain_update_available = 1;
    launcher_text_set(m->toolchain_installed_version, "v1.2");
    frames();
    EXPECT_TRUE(shown("Toolchain update"));
    // No latest version was set, so a dash stands in its place.
    EXPECT_TRUE(shown("Installed: v1.2   Latest: \xE2\x80\x94"));
    EXPECT_TRUE(shown("Update##tc_next"));
    click("Skip for now##tc_skip");
    EXPECT_EQ(m->setup_step, 1);
    frames();
    EXPECT_TRUE(shown("Setup required"));
    EXPECT_TRUE(shown("Keeping current toolchain \xE2\x80\x94 continue with BIOS and disc."));
    click("Back");
    EXPECT_EQ(m->setup_step, 0);
    // Back undoes the skip and its status message, so the update is on offer again.
    EXPECT_EQ(m->toolchain_update_skipped, 0);
    EXPECT_STREQ(m->job_status, "");
}

TEST_F(Wizard, NextRunsTheInstallBehindTheProgressWindowUntilItEnds) {
    toolchain_page();
    m->toolchain_check = no_toolchain;
    m->toolchain_install = held_toolchain;
    click("Next##tc_next");
    // The job is held, so it is certain to be still running here and in the frames that follow,
    // however fast the machine is.
    ASSERT_EQ(m->job_running, 1);
    frames();
    EXPECT_TRUE(shown("Installing build tools\xE2\x80\xA6"));
    EXPECT_TRUE(shown("##setup_progress"));
    // While a job runs the progress window replaces the page, so Next cannot be pressed a second
    // time.
    EXPECT_FALSE(shown("Next##tc_next"));
    g_release = true;
    ASSERT_TRUE(frames_until_idle());
    EXPECT_TRUE(shown("Setup required"));
    EXPECT_TRUE(shown("Build tools ready \xE2\x80\x94 continue with BIOS and disc."));
    EXPECT_FALSE(shown("##setup_progress"));
}

TEST_F(Wizard, AJobStartedOutsideTheWizardShowsItsProgressAndLeavesNoDialogBehind) {
    // Setup is over here, so the wizard's pages stay hidden; the same draw call still has to show
    // the job and collect its result.
    m->setup_active = 0;
    m->prepare_disc = held_prepare;
    launcher_model_start_prepare_disc(m.get(), "/discs/game.cue");
    ASSERT_EQ(m->job_running, 1);
    bool any_open = true;
    draw = [&] {
        draw_setup_wizard_modal(m.get(), h.theme);
        // With this flag the id is ignored and any popup open at this level counts. The query runs
        // inside the frame, right after the wizard has been drawn.
        any_open = ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId);
    };
    frames(1);
    EXPECT_TRUE(any_open);  // the progress window, while the job is held
    g_release = true;
    ASSERT_TRUE(frames_until_idle());
    EXPECT_STREQ(m->job_status, "Disc ready.");
    EXPECT_FALSE(any_open);  // nothing left to hold the launcher's other windows
    EXPECT_FALSE(shown("Quit"));
}

// --- Media page ---

TEST_F(Wizard, TheGbaPageAsksForTheBiosAndTheRom) {
    frames();
    EXPECT_TRUE(shown("Setup required"));
    EXPECT_TRUE(shown("Thornvale needs a Game Boy Advance BIOS dump and a playable ROM before you can launch. Pick "
                      "both below (you must legally own these dumps)."));
    EXPECT_TRUE(shown("1. GBA BIOS (required)"));
    EXPECT_TRUE(shown("2. ROM image"));
    EXPECT_TRUE(shown("Select your verified Game Boy Advance ROM (.gba)."));
    EXPECT_FALSE(shown("Back"));  // no toolchain step
    EXPECT_FALSE(shown("Use OpenBIOS##setup"));
    EXPECT_FALSE(enabled("Continue to launcher"));
    hover("Continue to launcher");
    EXPECT_TRUE(shown("Select a ROM first"));
    // With the ROM in place the first reason is gone, and the next one in the list comes up.
    playable();
    m->bios_ok = 0;
    hover("Continue to launcher");
    EXPECT_TRUE(shown("BIOS check required"));
}

TEST_F(Wizard, WithoutABiosTheGameFileIsStepOne) {
    m->bios_used = 0;
    frames();
    // The step numbers close up when the BIOS step is left out, so the ROM becomes number 1.
    EXPECT_TRUE(shown("1. ROM image"));
    EXPECT_FALSE(shown("1. GBA BIOS (required)"));
    EXPECT_TRUE(shown("Thornvale needs a playable ROM before you can launch. Pick your file below (you must legally "
                      "own this dump)."));
}

TEST_F(Wizard, TheBrowseButtonsOpenTheBrowserInsideTheWizard) {
    click("Browse BIOS##setup");
    ASSERT_TRUE(ui::g_picker.open);
    // The browser opened from the media page is drawn inside the wizard, which gives up its own
    // contents until the pick ends.
    EXPECT_TRUE(ui::g_picker.embedded);
    EXPECT_STREQ(ui::g_picker.title, "Select GBA BIOS (gba_bios.bin)");
    frames();
    EXPECT_FALSE(shown("Quit"));  // only the browser is drawn
    // A null path is a cancel: the browser closes and the page comes back.
    ui::builtin_picker_finish(nullptr);
    frames();
    EXPECT_TRUE(shown("Quit"));
    click("Browse ROM##setup");
    ASSERT_TRUE(ui::g_picker.open);
    EXPECT_TRUE(ui::g_picker.embedded);
    EXPECT_STREQ(ui::g_picker.title, "Select ROM");
}

TEST_F(Wizard, ContinueEndsSetupAndQuitEndsTheLauncher) {
    playable();
    frames();
    EXPECT_TRUE(shown("OK"));
    click("Continue to launcher");
    EXPECT_EQ(m->setup_active, 0);
    frames();
    EXPECT_FALSE(shown("Quit"));

    // Continue has closed the wizard, so it is opened again to try the other button.
    m->setup_active = 1;
    click("Quit");
    EXPECT_EQ(m->launch_result, 2);
}

TEST_F(Wizard, APreparedDiscFinishesSetupByItselfUnlessARebuildRelaunches) {
    playable();
    m->setup_needs_sources = 1;
    m->sources_prepared = 1;
    // With a launch result already set the wizard must not finish, even though the sources are
    // ready. Once it is back to 0, the next frames end setup without a click.
    m->launch_result = 3;
    frames();
    EXPECT_EQ(m->setup_active, 1);
    EXPECT_TRUE(shown("Quit"));
    EXPECT_FALSE(shown("Continue to launcher"));
    m->launch_result = 0;
    frames();
    EXPECT_EQ(m->setup_active, 0);
}

TEST_F(Wizard, AReadyBuildOnlyConfirmsThePicks) {
    struct Case {
        const char* name;
        const LauncherSystemProfile* profile;
        const char* label;
        bool bios;
        const char* heading;
        const char* text;
    };
    const Case cases[] = {
        {"gba with bios", &kSystemProfileGba, "GAME BOY ADVANCE", true, "Confirm BIOS and ROM",
         "This build is already ready. Confirm a BIOS image and a playable ROM below \xE2\x80\x94 previous picks "
         "were cleared from settings."},
        {"gba without bios", &kSystemProfileGba, "GAME BOY ADVANCE", false, "Confirm ROM",
         "This build is already ready. Confirm a playable ROM below \xE2\x80\x94 the previous pick was cleared "
         "from settings."},
        {"playstation with bios", &kSystemProfilePsx, "PLAYSTATION", true, "Confirm BIOS and ROM",
         "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a Redump-style .cue "
         "with sibling .bin tracks so Thornvale can launch. Your previous disc/BIOS picks were cleared from "
         "settings."},
    };
    for (const Case& c : cases) {
        // The model is kept from one round to the next, so every field in which the cases differ
        // is set again each time.
        m->profile = c.profile;
        m->system_label = c.label;
        m->bios_used = c.bios;
        m->prepare_disc = instant_prepare;  // a build that can prepare discs, already prepared
        frames();
        EXPECT_TRUE(shown(c.heading)) << c.name;
        EXPECT_TRUE(shown(c.text)) << c.name;
        EXPECT_FALSE(shown("Continue to launcher")) << c.name;
        EXPECT_FALSE(shown(with_ellipsis("Prepare disc"))) << c.name;  // nothing left to generate
        bool finish = false;
        // The heading and the finish button carry the same text, so the width of 220 is what tells
        // the button apart.
        for (const auto& it : h.items) finish |= it.label == c.heading && it.rect.GetWidth() == 220;
        EXPECT_TRUE(finish) << c.name;
    }
}

class DiscWizard : public Wizard {
protected:
    DiscWizard() {
        m->profile = &kSystemProfilePsx;
        m->system_label = "PLAYSTATION";
        m->media_noun = "disc";
        // Without a BIOS step the disc step is number 1 and the generate step number 2, as the
        // labels in these tests expect.
        m->bios_used = 0;
    }
};

TEST_F(DiscWizard, FindOtherDiscsNeedsOneDiscAndNotAll) {
    // The files are really written, so the paths name discs that exist.
    const std::string one = dir.write("game (Disc 1).cue", "FILE");
    const std::string two = dir.write("game (Disc 2).cue", "FILE");
    const RecompLauncherCDisc discs[2] = {{1, "Disc 1", "game (Disc 1).cue"}, {2, "Disc 2", "game (Disc 2).cue"}};
    // The model keeps a pointer to this local array, so the wizard may be drawn with it only while
    // the test body runs.
    m->disc_list = discs;
    m->disc_count = 2;
    m->disc_selected = 0;
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        bool enabled;
        const char* located;
    };
    // Searching needs one known disc to start from and at least one still missing, so of the three
    // states only "one" enables the button.
    for (const Case c : {Case{"none", "", "", false, "0 of 2 located"},
                         Case{"one", one.c_str(), "", true, "1 of 2 located"},
                         Case{"all", one.c_str(), two.c_str(), false, "2 of 2 located"}}) {
        launcher_text_set(m->disc_user_path[0], c.first);
        launcher_text_set(m->disc_user_path[1], c.second);
        frames();
        EXPECT_TRUE(shown("1. Disc images (2)")) << c.name;
        EXPECT_TRUE(shown(c.located)) << c.name;
        EXPECT_EQ(enabled("Find other discs"), c.enabled) << c.name;
    }
    // The last round left both discs located, so the paths are cleared to bring back the state
    // whose reason is checked.
    launcher_text_set(m->disc_user_path[0], "");
    launcher_text_set(m->disc_user_path[1], "");
    hover("Find other discs");
    EXPECT_TRUE(shown("Pick one disc first, then this looks for the rest."));
}

TEST_F(DiscWizard, ATrackImageIsFlaggedWhateverItsCase) {
    struct Case {
        const char* path;
        bool warned;
    };
    // Only the last extension counts: "game.bin.cue" is a cue sheet and gets no warning, while
    // ".BIN" is caught in capitals.
    for (const Case c : {Case{"/discs/game.BIN", true}, Case{"/discs/game.img", true}, Case{"/discs/game.cue", false},
                         Case{"/discs/game.bin.cue", false}}) {
        m->media_chosen = 1;
        launcher_text_set(m->media_path, c.path);
        frames();
        bool warned = false;
        // Only the start of the warning is compared, because the text goes on after the bracket.
        for (const auto& it : h.items) warned |= it.label.rfind("You picked a track image (", 0) == 0;
        EXPECT_EQ(warned, c.warned) << c.path;
    }
}

TEST_F(DiscWizard, TheGenerateStepPicksADiscOrUsesTheChosenOne) {
    m->prepare_disc = instant_prepare;
    m->setup_needs_sources = 1;  // a generate page: setup is not only a confirmation
    frames();
    EXPECT_TRUE(shown("2. Generate from disc"));
    click(with_ellipsis("Prepare disc"));
    ASSERT_TRUE(ui::g_picker.open);
    // This pick opens in the launcher's own window, unlike the Browse buttons of the media page.
    EXPECT_FALSE(ui::g_picker.embedded);
    EXPECT_STREQ(ui::g_picker.title, "Select disc (.cue/.bin/.car)");
    EXPECT_EQ(ui::g_picker.patterns, (std::vector<std::string>{"*.cue", "*.bin", "*.car"}));
    // The open browser is cancelled before the second half looks at the wizard again.
    ui::builtin_picker_finish(nullptr);

    // From here the button works on the disc already chosen and opens no browser. None has been
    // chosen, so it is disabled and says so.
    m->generate_uses_media = 1;
    m->generate_title = "Build from your disc";
    m->generate_button = "Build now";
    frames();
    EXPECT_TRUE(shown("2. Build from your disc"));
    EXPECT_FALSE(enabled("Build now"));
    hover("Build now");
    EXPECT_TRUE(shown("Select a verified disc first"));
}

TEST_F(Wizard, ABiosThatNeedsARebuildOffersItOrOpenBios) {
    playable();
    // Everything else is in order, so the rebuild offer alone replaces Continue.
    m->bios_needs_prepare = 1;
    frames();
    EXPECT_TRUE(shown("Rebuild required for this BIOS"));
    EXPECT_FALSE(shown("Continue to launcher"));
    // A medium is chosen but the model has no prepare callback, so the reason names the missing
    // generator and not the disc. OpenBIOS remains as the way on.
    EXPECT_FALSE(enabled("Generate & rebuild"));
    hover("Generate & rebuild");
    EXPECT_TRUE(shown("Generate is unavailable (project/SDK not found)"));
    EXPECT_TRUE(shown("Use OpenBIOS"));
}

}  // namespace

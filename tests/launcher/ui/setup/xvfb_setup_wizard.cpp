// The setup wizard on the launcher's real window (Xvfb and Mesa), on test configurations: shots
// of the toolchain page, the Game Boy Advance media page, a two-disc PlayStation page with its
// generate step, and the progress window of a job the test holds running.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "launcher/launcher_model_jobs.h"
#include "launcher/launcher_text.h"
#include "launcher/model_fixture.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "launcher/ui/pickers/file_browser.h"
#include "support/files/scratch_dir.h"

namespace {

// Links the test thread to a job blocked in held_prepare: SetUp clears it, TearDown sets it, and
// the job's wait loop reads it. It has to be atomic because it is written while the callback is
// still polling.
std::atomic<bool> g_release{false};
constexpr int kWaitSteps = 20000;  // 1 ms each: a bound, not a timing expectation

// Reports 35% once and then blocks, so the job is still running when the window is shot. After the
// release or the last wait step it hands back a path and succeeds.
int held_prepare(const char*, char* out, char*, RecompLauncherCJobProgress progress, void* job) {
    progress(job, 0.35f,
             "Extracting track 2 of 3 from the disc image and writing the sector cache next to the game; the audio "
             "tracks follow once the data track has been verified against the game identity");
    // The step count ends the wait after at least 20 seconds even if no release comes, so a stuck
    // test cannot hang the run.
    for (int n = 0; n < kWaitSteps && !g_release.load(); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::snprintf(out, kRecompLauncherJobPathSize, "%s", "/discs/prepared.cue");
    return 1;
}
// Succeeds without waiting or reporting progress. The disc page test installs it but starts no
// job.
int instant_prepare(const char*, char* out, char*) {
    std::snprintf(out, kRecompLauncherJobPathSize, "%s", "/discs/prepared.cue");
    return 1;
}

struct Rgb {
    int r, g, b;
};
// Adding 0.5 rounds to the nearest byte where the cast alone would truncate: 0.5 gives 127.5, then
// 128 instead of 127.
Rgb rgb(const LauncherColor& c) { return {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)}; }

class SetupWizardGl : public testing::Test {
public:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // A skip returns from SetUp here, so platform.window stays null and TearDown has nothing
        // to close.
        if (!display || !*display) GTEST_SKIP() << "no X display (install xvfb for xvfb-run)";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // The previous test's TearDown left this true, which would let held_prepare return at
        // once.
        g_release = false;
        for (const char* name : {"LNG_FORCE_SCALE", "LNG_FORCE_USABLE_BOUNDS", "LNG_TEST_HIDDEN", "LNG_SMOKE_FRAMES",
                                 "LNG_NAV_ALWAYS"})
            unsetenv(name);
        setenv("PATH", dir.path().c_str(), 1);  // no desktop picker
        launcher_theme_by_name(&theme, "GBA");
        m->subtitle = "USA";
        // Starting state shared by the tests; a test changes fields afterwards and before its
        // shot, as the toolchain test does with setup_step.
        m->setup_mode = 1;
        m->setup_active = 1;
        m->setup_step = 1;
        m->host_persists_media = 1;
        m->toolchain_auto_download = 1;
        ASSERT_TRUE(launcher_platform_open(&platform, "Thornvale setup test", 1100, 760)) << SDL_GetError();
    }
    // The release must come before the polling, since the job cannot end without it. Polling goes
    // on until job_running clears or the bound is reached, so the model is not destroyed under a
    // job that finishes in time.
    void TearDown() override {
        g_release = true;
        for (int n = 0; n < kWaitSteps && m->job_running; ++n) {
            launcher_model_poll_prepare_disc(m.get());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The picker is a global, so the request left open by the browser test would otherwise
        // carry over into the next test.
        kelvarune::launcher::ui::g_picker = kelvarune::launcher::ui::BuiltinPickerState{};
        if (platform.window) launcher_platform_close(&platform);
    }

    // A shot of the window a few frames in; the number of pixels in `colour` across it.
    int shot(const char* name, const LauncherColor& colour) {
        const std::string path = std::string(KV_BINARY_DIR) + "/tests/launcher/ui/setup/" + name;
        // Without this, a failed shot would leave an earlier run's picture to be counted.
        std::remove(path.c_str());
        // The closing quit makes launcher_backend_run return; the variable is unset afterwards so
        // that it covers this run only.
        setenv("LNG_SCRIPT", ("wait:6;shot:" + path + ";quit").c_str(), 1);
        launcher_backend_run(&platform, m.get(), theme);
        unsetenv("LNG_SCRIPT");
        int w = 0, h = 0, channels = 0;
        // Asking for 3 channels fixes the layout at RGB, which the i * 3 indexing relies on.
        stbi_uc* png = stbi_load(path.c_str(), &w, &h, &channels, 3);
        // A missing or unreadable picture gives -1, which fails the callers' "more than 30"
        // checks.
        if (!png) return -1;
        const Rgb want = rgb(colour);
        int count = 0;
        for (int i = 0; i < w * h; ++i) {
            const stbi_uc* p = &png[i * 3];
            // Each channel may be off by up to 8, so a wanted 200 accepts 192 to 208. The
            // comparison adds 0 or 1.
            count += std::abs(p[0] - want.r) <= 8 && std::abs(p[1] - want.g) <= 8 && std::abs(p[2] - want.b) <= 8;
        }
        stbi_image_free(png);
        return count;
    }

    LauncherPlatform platform{};
    LauncherTheme theme{};
    kvtest::ScratchDir dir;
    std::unique_ptr<LauncherModel> m = model_test::gba_model();
};

TEST_F(SetupWizardGl, TheToolchainPageShowsTheZipRowWhenDownloadIsOff) {
    m->toolchain_step = 1;
    m->setup_step = 0;
    m->toolchain_auto_download = 0;
    launcher_text_set(m->toolchain_installed_version, "cmake-clang-v1.3");
    launcher_text_set(m->error_text, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    EXPECT_GT(shot("setup_toolchain_shot.png", theme.warn), 30);  // "Needed" and the error
}

TEST_F(SetupWizardGl, TheGbaPageAsksForTheBiosAndTheRom) {
    launcher_text_set(m->bios_message, "BIOS SHA-1 mismatch: this is not the retail dump.");
    m->bios_error = 1;
    EXPECT_GT(shot("setup_gba_shot.png", theme.warn), 30);  // two "Needed" and the BIOS message
}

TEST_F(SetupWizardGl, TheDiscPageListsEveryDiscAndTheGenerateStep) {
    const std::string one = dir.write("Thornvale (Disc 1).cue", "FILE");
    // The model refers to this local array, so it has to outlive the shot.
    const RecompLauncherCDisc discs[2] = {{1, "Disc 1", "Thornvale (Disc 1).cue"},
                                          {2, "Disc 2", "Thornvale (Disc 2).cue"}};
    m->profile = &kSystemProfilePsx;
    m->system_label = "PLAYSTATION";
    m->media_noun = "disc";
    m->disc_list = discs;
    m->disc_count = 2;
    m->disc_selected = 0;
    // Only the first disc gets a path, hence one of two located.
    launcher_text_set(m->disc_user_path[0], one.c_str());
    m->prepare_disc = instant_prepare;
    m->setup_needs_sources = 1;
    EXPECT_GT(shot("setup_discs_shot.png", theme.warn), 30);  // "Needed" and "1 of 2 located"
}

TEST_F(SetupWizardGl, TheProgressWindowHoldsTheLauncherWhileAJobRuns) {
    m->prepare_disc_progress = held_prepare;
    launcher_model_start_prepare_disc(m.get(), "/discs/Thornvale.cue");
    // Checked before the shot, because without a running job there would be no progress window to
    // count pixels in.
    ASSERT_EQ(m->job_running, 1);
    EXPECT_GT(shot("setup_progress_shot.png", theme.accent), 30);  // the heading and the status
}

TEST_F(SetupWizardGl, TheWizardShowsItsOwnBrowserInPlaceOfItsPage) {
    namespace ui = kelvarune::launcher::ui;
    dir.write("gba_bios.bin", std::string(16384, '\0'));
    // Matches neither of the request's patterns, unlike the .bin file beside it.
    dir.write("notes.txt", "not a BIOS");
    ui::PickRequest request;
    request.title = "Select GBA BIOS (gba_bios.bin)";
    request.patterns = {"*.bin", "*.rom"};
    request.start_path = dir.path();
    request.embedded = true;
    ui::open_builtin_picker(m.get(), std::move(request));
    ASSERT_TRUE(ui::g_picker.open);
    EXPECT_GT(shot("setup_browser_shot.png", theme.accent), 30);  // the browser's title
    // The script quits without choosing a file, so the request must remain open after the run.
    EXPECT_TRUE(ui::g_picker.open);  // still the wizard's request, not the window's modal
}

}  // namespace

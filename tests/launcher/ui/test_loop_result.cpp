// The end of the launcher: what a closed window decides, and how the loop acts on a finished mod
// commit job, against a stand-in mod provider.
#include "launcher/ui/frame/launcher_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/binds/bind_paths.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/stores/console_pad_binds.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "launcher/ui/mods/mod_commit.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kelvarune::launcher;

// The state is static because the callbacks are plain functions that ignore their user pointer.
// The constructor resets the counter and the outcome but not the path, so the path means something
// only after a commit.
struct FakeProvider {
    static inline int commits = 0;
    static inline bool succeed = true;
    static inline std::string path;
    static int commit(void*, const char* rom_path) {
        ++commits;
        path = rom_path;
        return succeed ? 1 : 0;
    }
    static const char* error(void*) { return "mods: cannot write state.toml"; }

    RecompLauncherCModProvider table{};
    FakeProvider() {
        commits = 0;
        succeed = true;
        table.commit = commit;
        table.error = error;
    }
};

TEST(LauncherLoopResult, AClosedWindowQuitsOrResumesAfterTheCommit) {
    struct Case {
        bool close;
        int result_before;
        bool resume;
        bool commit_ok;
        int result;
        int commits;
    };
    // A result that is already set wins: 1, 2 and 3 come back unchanged and nothing is committed.
    // With result 0, a close gives 2, or 1 after one commit if a game is being resumed. A failed
    // commit still gives 1 and leaves its error in mods_status. Without a close the result stays
    // 0.
    const Case cases[] = {
        {true, 0, false, true, 2, 0},  {true, 0, true, true, 1, 1},  {true, 0, true, false, 1, 1},
        {false, 0, false, true, 0, 0}, {true, 1, false, true, 1, 0}, {true, 3, true, true, 3, 0},
        {false, 2, true, true, 2, 0},
    };
    for (const Case& c : cases) {
        FakeProvider provider;
        FakeProvider::succeed = c.commit_ok;
        auto m = model_test::gba_model();
        m->mod_provider = &provider.table;
        m->resume_mode = c.resume;
        m->launch_result = c.result_before;
        std::strcpy(m->media_path, "/games/thornvale.gba");
        EXPECT_EQ(decide_launch_result(*m, c.close), c.result) << c.close << c.result_before << c.resume;
        EXPECT_EQ(FakeProvider::commits, c.commits);
        if (c.commits) {
            EXPECT_EQ(FakeProvider::path, "/games/thornvale.gba");
        }
        EXPECT_STREQ(m->mods_status, c.commits && !c.commit_ok ? "mods: cannot write state.toml" : "");
    }
}

// Results 1 and 3 store the pad's profile and its GUID for the second player; result 2 leaves both
// the file and the settings untouched.
TEST(LauncherLoopResult, OnlyAPlayResultSavesThePlayStationPadProfiles) {
    constexpr char kGuid[] = "030000005e0400008e02000010010000";
    for (const int result : {1, 2, 3}) {
        kvtest::ScratchDir dir;
        LauncherModel m{};
        m.profile = &kSystemProfilePsx;
        m.player_count = 2;
        // Index 1 is the second player. With one pad connected, source 2 resolves to g_pads[0],
        // whose GUID is expected in pad_guid[1] below.
        m.settings.player_source[1] = 2;
        launcher_binds_load(&m, dir.file("config.ini").c_str(), dir.file("keybinds.ini").c_str());
        g_pad_count = 1;
        g_pads[0] = LauncherPadState{};
        g_pads[0].instance_id = 4;
        std::strcpy(g_pads[0].name, "Pad");
        std::strcpy(g_pads[0].guid, kGuid);
        m.launch_result = result;
        decide_launch_result(m, false);
        EXPECT_EQ(lks_psx_pad_binds_known_count(dir.file("input.ini").c_str()), result == 2 ? 0 : 1) << result;
        EXPECT_STREQ(m.settings.pad_guid[1], result == 2 ? "" : kGuid) << result;
    }
    // The pad count and the two paths are globals that outlive the test. Left set, they would show
    // later tests a pad and paths into this test's scratch directory.
    g_pad_count = 0;
    g_launcher_config_path.clear();
    g_launcher_keybinds_path.clear();
}

// The fields from done to close_flag set up the job and the platform; those from ends onwards are
// what collect_commit_job must return or leave behind.
struct JobCase {
    const char* name;
    bool done;
    bool succeeded;
    bool launch;
    bool close_pending;
    bool close_flag;
    bool ends;
    int result;
    int view;
    const char* status;
    bool close_after;
};

TEST(LauncherLoopResult, AFinishedCommitJobEndsTheLoopOrShowsItsError) {
    // A running job changes nothing. Success clears the old status and gives result 1 only if a
    // launch was asked for. Failure keeps the loop going, switches to view 4 and shows the error.
    // A close, whether noted on the job or on the platform, ends the loop with result 0 and the
    // old status, even if the commit succeeded and wanted to launch.
    const JobCase cases[] = {
        {"still running", false, false, false, false, false, false, 0, 0, "old", false},
        {"launch done", true, true, true, false, false, true, 1, 0, "", false},
        {"prepared ahead", true, true, false, false, false, false, 0, 0, "", false},
        {"failed", true, false, true, false, false, false, 0, 4, "mods: commit failed", false},
        {"closed meanwhile", true, true, true, true, false, true, 0, 0, "old", true},
        {"window closed", true, false, false, false, true, true, 0, 0, "old", true},
    };
    for (const JobCase& c : cases) {
        auto m = model_test::gba_model();
        std::strcpy(m->mods_status, "old");
        LauncherPlatform p{};
        p.close_requested = c.close_flag;
        // The fields are set by hand and no thread is started, so collecting must not join
        // blindly: joining a std::thread that isn't joinable throws.
        LauncherModPreparation job;
        job.running = true;
        job.done = c.done;
        job.succeeded = c.succeeded;
        job.launch_after_commit = c.launch;
        job.close_pending = c.close_pending;
        job.copy_error("mods: commit failed");
        EXPECT_EQ(collect_commit_job(job, *m, p), c.ends) << c.name;
        EXPECT_EQ(job.running, !c.done) << c.name;
        EXPECT_EQ(m->launch_result, c.result) << c.name;
        EXPECT_EQ(m->view, c.view) << c.name;
        EXPECT_STREQ(m->mods_status, c.status) << c.name;
        EXPECT_EQ(p.close_requested, c.close_after) << c.name;
    }
}

TEST(LauncherLoopResult, WithoutAJobTheLoopEndsOnAResultOrAClose) {
    auto m = model_test::gba_model();
    LauncherPlatform p{};
    // A job that was never armed isn't running, so only the model's result or a close request can
    // end the loop.
    LauncherModPreparation job;
    EXPECT_FALSE(collect_commit_job(job, *m, p));
    m->launch_result = 3;
    EXPECT_TRUE(collect_commit_job(job, *m, p));
    m->launch_result = 0;
    p.close_requested = true;
    EXPECT_TRUE(collect_commit_job(job, *m, p));
}

TEST(LauncherLoopResult, TheCommitJobRunsTheProviderOnItsThread) {
    FakeProvider provider;
    for (const bool ok : {true, false}) {
        FakeProvider::succeed = ok;
        LauncherModPreparation job;
        job.commit = FakeProvider::commit;
        job.error = FakeProvider::error;
        job.path = "/roms/t.gba";
        // Armed by hand, in the state launch() leaves for the loop when it returns 2.
        job.running = job.start_requested = true;
        job.start();
        // Starting uses up the request, so a loop that looks at it each frame starts the worker
        // once.
        EXPECT_FALSE(job.start_requested);
        // The worker writes the outcome and the error text; joining first makes both safe to read
        // here.
        job.thread.join();
        EXPECT_TRUE(job.done.load());
        EXPECT_EQ(job.succeeded, ok);
        EXPECT_STREQ(job.commit_error, ok ? "" : "mods: cannot write state.toml");
    }
    EXPECT_EQ(FakeProvider::path, "/roms/t.gba");
    LauncherModPreparation job;
    // An empty error is replaced by a fixed sentence, so a failure always has something to show.
    job.copy_error("");
    EXPECT_STREQ(job.commit_error, "The mod operation failed.");
}

}  // namespace

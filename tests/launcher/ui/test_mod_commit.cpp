// The mod commit and preparation jobs against a stand-in provider (C functions over one state
// record): what Play and the idle preparation decide, a worker that finishes at once and one
// held until the test releases it, and the error texts.
#include "launcher/ui/mods/mod_commit.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"
#include "support/files/scratch_dir.h"
#include "support/session/headless_session.h"

namespace {

using namespace kelvarune::launcher;

// One record serves as the provider's user pointer. The first fields are the answers to give, the
// counters and the path record what was asked, and the last ones let a test hold a commit in
// progress.
struct FakeMods {
    int commit_answer = 1;
    int prepare_answer = 0;
    bool prepare_throws = false;
    const char* error_text = "mods: the selection is stale";
    const char* token = "state-1";
    int commits = 0;
    int prepares = 0;
    int last_launch_flag = -1;
    std::string committed_path;
    // A held commit waits here until released.
    bool hold = false;
    bool released = false;
    std::mutex lock;
    std::condition_variable wake;
};

// Without a hold the predicate is true at once and the commit doesn't wait. It also covers a
// release that comes before the wait, and spurious wake-ups. The count and the path are written
// only after the wait, so a held commit hasn't been counted yet.
int fake_commit(void* user, const char* path) {
    auto* f = static_cast<FakeMods*>(user);
    std::unique_lock<std::mutex> guard(f->lock);
    f->wake.wait(guard, [f] { return !f->hold || f->released; });
    ++f->commits;
    f->committed_path = path;
    return f->commit_answer;
}
const char* fake_error(void* user) { return static_cast<FakeMods*>(user)->error_text; }
// Counts the call and notes the launch flag before it may throw, so a failed preparation shows up
// in the counters too.
int fake_prepare(void* user, const char*, const char*, int launch) {
    auto* f = static_cast<FakeMods*>(user);
    ++f->prepares;
    f->last_launch_flag = launch;
    if (f->prepare_throws) throw std::runtime_error("mods: the catalogue is unreadable");
    return f->prepare_answer;
}
const char* fake_token(void* user) { return static_cast<FakeMods*>(user)->token; }

class ModCommit : public testing::Test {
protected:
    ModCommit() {
        table.user = &fake;
        table.commit = fake_commit;
        table.error = fake_error;
    }
    // Until this is called the table offers no background commit and Play commits on the calling
    // thread. The prepare step and its token function are set or cleared together.
    void background(bool with_prepare) {
        table.flags.mod_preparation_offered = 1;
        table.prepare = with_prepare ? fake_prepare : nullptr;
        table.preparation_stamp = with_prepare ? fake_token : nullptr;
    }
    // What the screen loop does: start the armed job and collect it once done.
    void run_job() {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(job.start_requested);
        job.start();
        if (job.thread.joinable()) job.thread.join();
        ASSERT_TRUE(job.done.load(std::memory_order_acquire));
        // The collecting side clears this flag, not the worker. Left set, the next launch would be
        // refused as busy.
        job.running = false;
    }

    FakeMods fake;
    RecompLauncherCModProvider table{};
    // Declared last and so destroyed first, while the record and the table its worker uses still
    // exist.
    LauncherModPreparation job;
};

TEST_F(ModCommit, PlayCommitsAtOnceWithoutABackgroundCommit) {
    struct Case {
        bool resuming;
        bool background;
        int answer;
        const char* error;
        int result;
        const char* text;
    };
    // Result 1 means play now and 3 means the commit failed. A null or empty error text falls back
    // to a fixed sentence. The last case follows three failures on the same job, so its empty text
    // also shows that a success clears the old error.
    const Case cases[] = {
        {false, false, 1, "", 1, ""},
        {false, false, 0, "mods: the selection is stale", 3, "mods: the selection is stale"},
        {false, false, 0, "", 3, "The mod operation failed."},
        {false, false, 0, nullptr, 3, "The mod operation failed."},
        {true, true, 1, "", 1, ""},  // a resumed game never waits for a worker
    };
    for (const Case& c : cases) {
        fake.commits = 0;
        fake.commit_answer = c.answer;
        fake.error_text = c.error;
        table.flags.mod_preparation_offered = c.background;
        EXPECT_EQ(job.launch(&table, c.resuming, "/games/a.gba"), c.result) << c.answer << c.resuming;
        EXPECT_EQ(fake.commits, 1);
        EXPECT_EQ(fake.committed_path, "/games/a.gba");
        EXPECT_STREQ(job.prepare_error, c.text);
        EXPECT_FALSE(job.running);
    }
    // With no provider, or one without a commit function, there is nothing to commit and Play goes
    // ahead.
    EXPECT_EQ(job.launch(nullptr, false, "/games/a.gba"), 1);
    table.commit = nullptr;
    EXPECT_EQ(job.launch(&table, false, "/games/a.gba"), 1);
}

TEST_F(ModCommit, ABackgroundCommitRunsOnTheWorkerAndKeepsItsOutcome) {
    background(false);
    struct Case {
        int answer;
        bool succeeded;
        const char* text;
    };
    for (const Case c : {Case{1, true, ""}, Case{0, false, "mods: the selection is stale"}}) {
        fake.commit_answer = c.answer;
        // Result 2 means that the job is armed and the caller has to wait. The second pass can arm
        // it again only because run_job cleared the running flag.
        ASSERT_EQ(job.launch(&table, false, "/games/b.gba"), 2);
        EXPECT_TRUE(job.running);
        EXPECT_TRUE(job.launch_after_commit);
        // The counter isn't reset between the passes: the failing pass still sees the 1 left by
        // the successful one.
        EXPECT_EQ(fake.commits, c.answer ? 0 : 1);  // nothing runs before the loop starts it
        run_job();
        EXPECT_EQ(job.succeeded, c.succeeded);
        EXPECT_STREQ(job.commit_error, c.text);
        EXPECT_EQ(fake.committed_path, "/games/b.gba");
    }
}

TEST_F(ModCommit, AHeldCommitKeepsTheJobBusyUntilReleased) {
    background(false);
    fake.hold = true;
    ASSERT_EQ(job.launch(&table, false, "/games/c.gba"), 2);
    job.start();
    EXPECT_FALSE(job.start_requested);
    // The refused call must not replace the stored path; the commit below still receives c.gba.
    EXPECT_EQ(job.launch(&table, false, "/games/other.gba"), 2);  // refused while busy
    EXPECT_EQ(job.prepare_if_changed(&table, false, "/games/other.gba"), 0);
    EXPECT_FALSE(job.done.load(std::memory_order_acquire));
    {
        // The flag is changed under the mutex the worker holds while it tests the predicate.
        // Otherwise the change could fall between its test and its wait, and the wake-up would be
        // lost.
        std::lock_guard<std::mutex> guard(fake.lock);
        fake.released = true;
    }
    fake.wake.notify_all();
    job.thread.join();
    EXPECT_TRUE(job.done.load(std::memory_order_acquire));
    EXPECT_TRUE(job.succeeded);
    EXPECT_EQ(fake.commits, 1);
    EXPECT_EQ(fake.committed_path, "/games/c.gba");
}

TEST_F(ModCommit, PlayWithAPrepareStepCommitsOnlyWhenItAsks) {
    background(true);
    struct Case {
        int prepare;
        int result;
        const char* text;
    };
    // Prepare answers 1 when all is ready, so Play starts at once, and 0 when a commit is still
    // needed, which arms the worker. Any other answer, such as 7, is a failure with the provider's
    // error. Each case has its own job because a result of 2 leaves it busy.
    for (const Case c : {Case{1, 1, ""}, Case{0, 2, ""}, Case{7, 3, "mods: the selection is stale"}}) {
        LauncherModPreparation fresh;
        fake.prepare_answer = c.prepare;
        EXPECT_EQ(fresh.launch(&table, false, "/games/d.gba"), c.result) << c.prepare;
        // 1 marks a preparation made for Play; the idle one passes 0.
        EXPECT_EQ(fake.last_launch_flag, 1);
        EXPECT_STREQ(fresh.prepare_error, c.text);
        EXPECT_EQ(fresh.running, c.result == 2);
        EXPECT_EQ(fresh.launch_after_commit, c.result == 2);
    }
}

TEST_F(ModCommit, TheIdlePreparationRunsOncePerChangeAndDoesNotRetryAFailure) {
    EXPECT_EQ(job.prepare_if_changed(&table, false, "/games/e.gba"), 0);  // no background commit
    background(true);
    fake.prepare_answer = 1;
    EXPECT_EQ(job.prepare_if_changed(&table, true, "/games/e.gba"), 0);  // resuming
    // An empty path is turned away before the provider is asked. The calls so far add nothing to
    // the count of 2 checked further down.
    EXPECT_EQ(job.prepare_if_changed(&table, false, ""), 0);
    EXPECT_EQ(job.prepare_if_changed(&table, false, "/games/e.gba"), 1);
    EXPECT_EQ(fake.last_launch_flag, 0);
    EXPECT_EQ(job.prepare_if_changed(&table, false, "/games/e.gba"), 0);  // same token
    fake.token = "state-2";
    EXPECT_EQ(job.prepare_if_changed(&table, false, "/games/e.gba"), 1);
    EXPECT_EQ(fake.prepares, 2);

    fake.prepare_throws = true;
    fake.token = "state-3";
    // The exception stops inside the job and becomes result 3 with its message as the error text.
    EXPECT_EQ(job.prepare_if_changed(&table, false, "/games/e.gba"), 3);
    EXPECT_STREQ(job.prepare_error, "mods: the catalogue is unreadable");
    fake.token = "state-4";
    // After a failure even a new token isn't enough for the same path, so the count stays at 3.
    EXPECT_EQ(job.prepare_if_changed(&table, false, "/games/e.gba"), 0);  // not retried in place
    EXPECT_EQ(fake.prepares, 3);
    EXPECT_EQ(job.prepare_if_changed(&table, false, "/games/f.gba"), 3);  // a new path tries again
    fake.prepare_throws = false;
    fake.prepare_answer = 0;
    // The failure for f.gba still blocks it, so this returns 0 without asking the provider. The
    // final count shows it: 3, plus 1 for the failed try on f.gba, plus 1 for Play makes 5.
    EXPECT_EQ(job.prepare_if_changed(&table, false, "/games/f.gba"), 0);
    EXPECT_EQ(job.launch(&table, false, "/games/f.gba"), 2);  // Play always tries again, and commits
    EXPECT_EQ(fake.prepares, 5);
}

TEST_F(ModCommit, ErrorTextsAreCutToTheirBuffers) {
    // Kept in a named string because the record holds only a pointer to its characters.
    const std::string long_text(1500, 'x');
    fake.error_text = long_text.c_str();
    fake.commit_answer = 0;
    EXPECT_EQ(job.launch(&table, false, "/games/g.gba"), 3);
    // The buffer takes 1023 characters and the terminating zero; the rest of the 1500 is dropped.
    // The worker's error text below is cut the same way.
    EXPECT_EQ(std::string(job.prepare_error), long_text.substr(0, 1023));
    background(false);
    ASSERT_EQ(job.launch(&table, false, "/games/g.gba"), 2);
    run_job();
    EXPECT_EQ(std::string(job.commit_error), long_text.substr(0, 1023));
}

// This program's own provider, over a mods folder without packages: Play commits at once.
TEST(ModCommitProvider, ThisProgramsProviderCommitsForPlay) {
    kvtest::ScratchDir dir;
    const std::string rom = dir.write("game.gba", std::string(512, 'g'));
    std::string error;
    // The runtime is given the hash of the very file that is launched below.
    ASSERT_TRUE(kelvarune::mod_runtime_initialize(std::filesystem::path(dir.path()) / "mods", "thornvale-us",
                                                  kvtest::file_sha1(rom), &error))
        << error;
    LauncherModPreparation job;
    EXPECT_EQ(job.launch(kelvarune::mod_runtime_launcher_provider(), false, rom.c_str()), 1) << job.prepare_error;
    // The runtime is global to the process, so it is initialised again with empty values before
    // the scratch folder goes out of scope.
    kelvarune::mod_runtime_initialize("", "", "", nullptr);
}

}  // namespace

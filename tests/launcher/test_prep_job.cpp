/*
 * Runs the launcher's preparation jobs, first by calling the thread body in place and then on a
 * real thread. A test puts callbacks into a model, resets a job for one kind, and reads success,
 * result path and message back from the job once it is done. In the threaded test the worker and
 * the polling test share g_prep_job under g_prep_lock, and an atomic flag holds the callback back
 * until a progress report has been seen.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "launcher/launcher_model_persist.h"

namespace {

// A fresh job of `kind` for `m`, as the starters leave it before the thread runs.
void reset_job(LauncherPrepJob* job, LauncherModel* m, int kind) {
    // The same lock the polling loop takes, since the job passed in may be the shared g_prep_job.
    std::lock_guard<std::mutex> lock(g_prep_lock);
    *job = LauncherPrepJob{};
    job->model = m;
    job->kind = kind;
    // Lies outside the range of reported fractions, so it reads as no progress yet.
    job->progress = -1;
    std::strcpy(job->input_path, "in.bin");
    // Left over on purpose: the cases that expect an empty result or message pass only if the
    // thread body clears both texts before it calls anything.
    std::strcpy(job->result_path, "stale");
    std::strcpy(job->message, "stale");
}

int succeed(const char* path, char* out, char* message, RecompLauncherCJobProgress, void*) {
    std::snprintf(out, kRecompLauncherJobPathSize, "%s.out", path);
    std::strcpy(message, "done");
    return 1;
}
int fail(const char*, char*, char* message, RecompLauncherCJobProgress, void*) {
    std::strcpy(message, "broke");
    return 0;
}
// The older form without progress. It leaves the message alone, so the empty message expected from
// it comes from the thread body.
int plain(const char* path, char* out, char*) {
    std::snprintf(out, kRecompLauncherJobPathSize, "%s.plain", path);
    return 1;
}
// Puts its arguments into the message so that a test can see what was passed. An empty zip path in
// the job arrives here as null and shows as "none".
int toolchain(int mode, const char* zip, char* message, RecompLauncherCJobProgress, void*) {
    std::snprintf(message, kRecompLauncherJobMessageSize, "mode %d zip %s", mode, zip ? zip : "none");
    return 1;
}
// Like the toolchain callback it has no output path to fill, so on success the thread body sets
// the result to "ok" itself.
int bios(const char* path, char* message, RecompLauncherCJobProgress, void*) {
    std::snprintf(message, kRecompLauncherJobMessageSize, "bios %s", path);
    return 1;
}

struct KindCase {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    int kind;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    void (*given)(LauncherModel&);
    int success;
    const char* result;
    const char* message;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class PrepKinds : public testing::TestWithParam<KindCase> {};

// The thread body run in place: each kind calls its own callback, or names the missing one.
TEST_P(PrepKinds, CallsTheKindsCallback) {
    LauncherModel m{};
    GetParam().given(m);
    LauncherPrepJob job;
    reset_job(&job, &m, GetParam().kind);
    // The return value is 0 for failed jobs too; the outcome is in job.success.
    EXPECT_EQ(prep_thread_main(&job), 0);
    EXPECT_EQ(job.done, 1);
    EXPECT_EQ(job.success, GetParam().success);
    EXPECT_STREQ(job.result_path, GetParam().result);
    EXPECT_STREQ(job.message, GetParam().message);
}

// A kind whose callback is not set fails with its own message and an empty result. A number that
// is no known kind, such as 9, is handled as a disc job.
INSTANTIATE_TEST_SUITE_P(
    Launcher, PrepKinds,
    testing::Values(
        KindCase{"DiscWithProgress", kPrepDisc, [](LauncherModel& m) { m.prepare_disc_progress = succeed; }, 1,
                 "in.bin.out", "done"},
        KindCase{"DiscPlain", kPrepDisc, [](LauncherModel& m) { m.prepare_disc = plain; }, 1, "in.bin.plain", ""},
        KindCase{"DiscNone", kPrepDisc, [](LauncherModel&) {}, 0, "", "No prepare callback."},
        KindCase{"UnknownKindPreparesADisc", 9, [](LauncherModel& m) { m.prepare_disc = plain; }, 1, "in.bin.plain",
                 ""},
        KindCase{"RebuildFails", kPrepRebuild, [](LauncherModel& m) { m.rebuild = fail; }, 0, "", "broke"},
        KindCase{"RebuildNone", kPrepRebuild, [](LauncherModel&) {}, 0, "", "No rebuild callback."},
        KindCase{"PgoNone", kPrepPgo, [](LauncherModel&) {}, 0, "", "No PGO optimize callback."},
        KindCase{"FmvTiming", kPrepFmvTiming, [](LauncherModel& m) { m.fmv_timing_optimize = succeed; }, 1,
                 "in.bin.out", "done"},
        KindCase{"FmvTimingNone", kPrepFmvTiming, [](LauncherModel&) {}, 0, "", "No FMV timing optimize callback."},
        KindCase{"ToolchainWithoutZip", kPrepToolchain, [](LauncherModel& m) { m.toolchain_install = toolchain; }, 1,
                 "ok", "mode 0 zip none"},
        KindCase{"ToolchainNone", kPrepToolchain, [](LauncherModel&) {}, 0, "", "No toolchain ensure callback."},
        KindCase{"Bios", kPrepBios, [](LauncherModel& m) { m.bios_prepare = bios; }, 1, "ok", "bios in.bin"},
        KindCase{"BiosNone", kPrepBios, [](LauncherModel&) {}, 0, "", "No BIOS prepare callback."}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(PrepJob, ToolchainGetsItsModeAndZip) {
    LauncherModel m{};
    m.toolchain_install = toolchain;
    LauncherPrepJob job;
    reset_job(&job, &m, kPrepToolchain);
    // Set after reset_job, which overwrites the whole job.
    job.toolchain_mode = 2;
    std::strcpy(job.toolchain_zip_path, "tc.zip");
    prep_thread_main(&job);
    EXPECT_STREQ(job.message, "mode 2 zip tc.zip");
}

// A rebuild on the job thread that reports progress while the main thread polls, as the
// launcher's frame loop does; the poll is bounded by a count, and the callback waits for the
// poller to have seen its first report before finishing.
std::atomic<int> s_seen_progress{0};

int reporting(const char* path, char* out, char* message, RecompLauncherCJobProgress progress, void* job) {
    progress(job, 0.5f, "halfway");
    progress(job, 0.75f, nullptr);  // no text: the last one stays
    // Gives up after a fixed number of yields, so a poller that never looks cannot hang the job
    // thread.
    for (int i = 0; i < 200000 && !s_seen_progress.load(); ++i) std::this_thread::yield();
    std::snprintf(out, kRecompLauncherJobPathSize, "%s.built", path);
    std::strcpy(message, "rebuilt");
    return 1;
}

TEST(PrepJob, ThreadReportsProgressAndACompleteResultUnderTheLock) {
    LauncherModel m{};
    m.rebuild = reporting;
    reset_job(&g_prep_job, &m, kPrepRebuild);
    // Cleared before the thread starts; a 1 left from an earlier run, as with repeated tests,
    // would let the callback finish without waiting.
    s_seen_progress = 0;
    std::string error;
    ASSERT_TRUE(prep_thread_start(&g_prep_job, &error)) << error;

    bool done = false;
    bool saw_progress = false;
    std::string result, message, progress_text;
    float progress = 0;
    for (int poll = 0; poll < 100000 && !done; ++poll) {
        {
            // One lock covers the whole look at the job, so that done, the result and the texts
            // belong to the same moment.
            std::lock_guard<std::mutex> lock(g_prep_lock);
            // Looked at before done, so that a report still counts when the job finished before
            // this poll.
            if (g_prep_job.progress_updated && !saw_progress) {
                saw_progress = true;
                s_seen_progress = 1;
            }
            done = g_prep_job.done != 0;
            if (done) {
                result = g_prep_job.result_path;
                message = g_prep_job.message;
                progress_text = g_prep_job.progress_text;
                progress = g_prep_job.progress;
                EXPECT_EQ(g_prep_job.success, 1);
            }
        }
        // Sleeps with the lock released, otherwise the worker could hardly get in to report or
        // finish.
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done) << "the job did not finish within the poll bound";
    EXPECT_TRUE(saw_progress);
    EXPECT_EQ(result, "in.bin.built");
    EXPECT_EQ(message, "rebuilt");
    // The second report had no text, so the progress moves to 0.75 while "halfway" stays.
    EXPECT_EQ(progress_text, "halfway");
    EXPECT_FLOAT_EQ(progress, 0.75f);
}

TEST(PrepJob, ProgressWithoutAJobAndAJobWithoutAModel) {
    // A null job is ignored by the progress callback and by the thread body alike.
    prep_progress_cb(nullptr, 0.5f, "x");
    EXPECT_EQ(prep_thread_main(nullptr), 0);
    LauncherPrepJob job;
    // A missing model counts as one with no callbacks. The job still ends with done set, so a
    // poller would not wait for it forever.
    reset_job(&job, nullptr, kPrepBios);
    prep_thread_main(&job);
    EXPECT_STREQ(job.message, "No BIOS prepare callback.");
    EXPECT_EQ(job.done, 1);
}

}  // namespace

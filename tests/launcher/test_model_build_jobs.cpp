// The launcher's build jobs against fake host callbacks: what each starter leaves in the model,
// how the poll takes a running job's progress and applies its result, and what "generate" picks
// for a BIOS that must still be prepared. The jobs run on the real job thread; a fake either
// finishes at once or stays running until the test releases it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "launcher/gba_launcher_config.h"
#include "launcher/launcher_model_jobs.h"
#include "launcher/launcher_model_persist.h"
#include "launcher/launcher_text.h"
#include "model_fixture.h"
#include "support/files/scratch_dir.h"

namespace {

using model_test::cat;
using model_test::gba_model;
using model_test::str;

// --- The fake host ---

struct Report {
    // A negative fraction means that the report carries none: the poll then leaves job_progress at
    // the last value shown.
    float fraction;
    // Null means that the report carries no text, and the poll keeps the status line it already
    // had.
    const char* text;
};

// What the fake callbacks answer. The job thread reads it while a job runs; after each report a
// held job waits until the test has released that stage.
struct FakeHost {
    // What the callback returns to the job. Zero makes the job fail, whatever the result path
    // holds.
    int answer = 1;
    // Copied into the job's output path. An empty path counts as a failed rebuild even when the
    // answer is 1, which RebuildWithoutAResultFailsAndResumesTheWizard relies on.
    const char* result = "out/built.bin";
    // Shown as the error when the job fails. Left empty, the model falls back on a text of its own
    // for the kind of job, such as "Rebuild failed."
    const char* message = "";
    std::vector<Report> reports;
    bool hold = false;
    // How many reports the job may move past: it leaves report i once this exceeds i. Atomic
    // because the test raises it while the job thread reads it. The other members have no such
    // protection and must be set before the job starts.
    std::atomic<int> released{0};
};

// The callbacks are plain function pointers and get no pointer to the fake, so they reach it
// through this global. The fixture sets it before a job can start and clears it after the last one
// has ended.
FakeHost* g_host = nullptr;

// 20000 sleeps of at least 1 ms give a slow machine 20 seconds or more before a wait gives up.
constexpr int kWaitSteps = 20000;  // 1 ms each: a bound, not a timing expectation
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Runs on the job thread. Each report goes out before its wait, so the test can see a stage
// through the poll while the job stands still in it.
void report_and_wait(RecompLauncherCJobProgress progress, void* job) {
    for (size_t i = 0; i < g_host->reports.size(); ++i) {
        progress(job, g_host->reports[i].fraction, g_host->reports[i].text);
        // With released at 1 the job passes report 0 (1 <= 0 is false), sends report 1 and stops
        // there (1 <= 1). The last report is held too, so three reports need released at 3 before
        // the callback returns. The step bound lets the thread end even if the test never releases
        // it.
        for (int n = 0; n < kWaitSteps && g_host->hold && g_host->released.load() <= static_cast<int>(i); ++n) {
            pause();
        }
    }
}

// The shared ending of the fakes. Toolchain and BIOS callbacks have no output path and pass null
// for out. The message is written on success as well, so the buffer is a terminated string either
// way; snprintf cuts what does not fit.
int answer(char* out, char* message) {
    if (out) std::snprintf(out, kRecompLauncherJobPathSize, "%s", g_host->result);
    std::snprintf(message, kRecompLauncherJobMessageSize, "%s", g_host->message);
    return g_host->answer;
}

// Fits the disc callback with progress, the rebuild and both movie optimisations. The input path
// is ignored here, because the tests read it from the job record instead.
int fake_job(const char*, char* out, char* message, RecompLauncherCJobProgress progress, void* job) {
    report_and_wait(progress, job);
    return answer(out, message);
}
// The disc callback without progress. It sends no reports, so hold has no effect on it.
int fake_plain(const char*, char* out, char* message) { return answer(out, message); }
// Ignores the mode and the zip path it is given; record() checks both in the job record.
int fake_toolchain(int, const char*, char* message, RecompLauncherCJobProgress progress, void* job) {
    report_and_wait(progress, job);
    return answer(nullptr, message);
}
// Has no output path: a finished BIOS job yields just an answer and a message, so prepared_path
// stays empty after it.
int fake_bios(const char*, char* message, RecompLauncherCJobProgress progress, void* job) {
    report_and_wait(progress, job);
    return answer(nullptr, message);
}
// The two possible answers of the model's toolchain_check. The check is consulted when the
// toolchain is not yet marked ready.
int toolchain_present() { return 1; }
int toolchain_absent() { return 0; }

// --- Watching the job ---

bool job_done() {
    // The job thread shares this record, so it is read under its lock. The lock ends with the
    // function, which means callers go on to poll without holding it.
    std::lock_guard<std::mutex> lock(g_prep_lock);
    return g_prep_job.done != 0;
}

// The job reported progress that no poll has taken yet.
bool reported() {
    std::lock_guard<std::mutex> lock(g_prep_lock);
    return g_prep_job.progress_updated != 0;
}

// Polls as the frame loop does until `seen` holds; false when the bound runs out.
template <class F> bool poll_until(LauncherModel* m, F seen) {
    // Polls first and looks afterwards, so the condition sees the model as the latest poll left
    // it. Every round is a real poll: it moves the spinner and may apply a finished result, so use
    // finish() where the number of polls matters.
    for (int n = 0; n < kWaitSteps; ++n) {
        launcher_model_poll_prepare_disc(m);
        if (seen()) return true;
        pause();
    }
    return false;
}

// The poll that sees the job finished, and only that one.
bool finish(LauncherModel* m) {
    // Waits on the record without polling, which keeps the model untouched until the single poll
    // below. That matters when applying one result starts another job: a second poll might already
    // apply that one too, and the state in between would be lost.
    for (int n = 0; n < kWaitSteps && !job_done(); ++n) pause();
    // The loop also ends when its steps run out, so the flag is asked again before a poll is spent
    // on an unfinished job.
    if (!job_done()) return false;
    launcher_model_poll_prepare_disc(m);
    return true;
}

// The job record's kind, input and toolchain arguments, "-" while no job runs.
std::string record(const LauncherModel& m) {
    // Goes by the model's own flag, since the shared record can still hold the values of an
    // earlier job.
    if (!m.job_running) return "-";
    std::lock_guard<std::mutex> lock(g_prep_lock);
    // Gives "kind:input:mode:zip". "1:game.gba:0:" is a rebuild of game.gba with no zip, "2::1:" a
    // toolchain download without an input. The kinds in the tables are 0 disc, 1 rebuild, 2
    // toolchain, 3 pgo, 4 fmv timing and 5 BIOS; the toolchain modes are 0 from a zip, 1 download
    // and 2 update.
    return cat({str(g_prep_job.kind), ":", g_prep_job.input_path, ":", str(g_prep_job.toolchain_mode), ":",
                g_prep_job.toolchain_zip_path});
}

// A raw image of the model, so that comparing two of them catches a change in a field no test
// thought of naming. Pointers are compared by address and padding is copied along, so both images
// should come from the same object.
std::vector<unsigned char> bytes(const LauncherModel& m) {
    std::vector<unsigned char> out(sizeof m);
    std::memcpy(out.data(), &m, sizeof m);
    return out;
}

// Sidecars land in a scratch folder that is also the executable's; every job started here is
// finished before the host goes away.
class Jobs : public testing::Test {
protected:
    Jobs() {
        // The members are built before this body runs, so host_ and exe_ are ready to be handed
        // out here.
        g_host = &host_;
        lm_set_exe_dir(exe_.path().c_str());
    }
    ~Jobs() override {
        // Far above the number of reports in any test, so a job still held passes all its
        // remaining stages.
        host_.released = 1000;
        // Applying a result can start the next job, as a prepared disc starts the rebuild, so one
        // finish() may not be enough. The limit of 8 keeps a failing test from looping here for
        // good.
        for (int n = 0; n < 8 && m_->job_running; ++n) finish(m_.get());
        // Asks the record rather than the model, to catch a job whose thread still runs although
        // job_running is already clear.
        for (int n = 0; n < kWaitSteps && g_prep_job_in_flight(); ++n) pause();
        lm_set_exe_dir(nullptr);
        // Comes after the waits because the fakes read g_host on the job thread. host_ itself is
        // destroyed later still, once this body has ended.
        g_host = nullptr;
    }
    static bool g_prep_job_in_flight() {
        // In flight means that the record belongs to some model and its thread has not yet set
        // done.
        std::lock_guard<std::mutex> lock(g_prep_lock);
        return g_prep_job.model && !g_prep_job.done;
    }
    std::string bios_cfg() const {
        std::string text = work_.read("bios.cfg");
        // Drops one line end so that the tables can name the bare path. The empty check comes
        // first because back() on an empty string is undefined.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // A missing file reads as "(none)", which keeps "nothing was saved" apart from "an empty
        // path was saved".
        return work_.exists("bios.cfg") ? text : "(none)";
    }

    FakeHost host_;
    kvtest::ScratchDir work_;
    kvtest::ScratchDir exe_;
    // Must stay below work_, whose path it takes. Members are destroyed in reverse order, so it is
    // also gone before the folder it points to.
    kvtest::WorkingDir cwd_{work_.path()};
    std::unique_ptr<LauncherModel> m_ = gba_model();
};

// A setup-mode model with a ROM chosen and a BIOS "cand.bin" on trial in place of "old.bin".
void setup_with_trial_bios(LauncherModel& m) {
    // The state a confirmed BIOS leaves while its job is still to run: the candidate is already in
    // the settings and the former path is kept aside. A job's outcome then either keeps cand.bin
    // or puts old.bin back, which makes the two cases easy to tell apart.
    m.setup_mode = 1;
    m.media_chosen = 1;
    launcher_text_set(m.media_path, "game.gba");
    launcher_text_set(m.settings.bios_path, "cand.bin");
    launcher_text_set(m.bios_previous_path, "old.bin");
    launcher_text_set(m.bios_pending_path, "cand.bin");
    // Marks that bios_previous_path holds a path to return to. It drops to 0 once the trial is
    // settled either way.
    m.bios_swap_saved = 1;
}

// --- This program ---

// The configuration this program gives supplies no job callbacks: nothing starts, and the
// toolchain step passes at once.
TEST_F(Jobs, ThisProgramsConfigurationStartsNothing) {
    kelvarune::RunOptions options{};
    options.title = "Thornvale";
    kelvarune::launcher::GbaConfigInputs inputs;
    inputs.rom_path = "thornvale.gba";
    const kelvarune::launcher::GbaLauncherConfig config(options, inputs);
    launcher_model_init(m_.get(), nullptr, &config.record(), nullptr);
    launcher_text_set(m_->media_path, "thornvale.gba");
    launcher_text_set(m_->settings.bios_path, "gba_bios.bin");

    // Taken after the paths are filled in, so the comparison below measures just what the calls
    // do. It covers error_text too: a starter without its callback must not even leave a refusal
    // message. The poll is in the list because it must not turn the spinner while no job runs.
    const auto before = bytes(*m_);
    launcher_model_start_prepare_disc(m_.get(), "thornvale.gba");
    launcher_model_start_rebuild(m_.get());
    launcher_model_request_pgo_optimize(m_.get());
    launcher_model_pgo_confirm_accept(m_.get());
    launcher_model_request_fmv_timing_optimize(m_.get());
    launcher_model_fmv_timing_confirm_accept(m_.get());
    launcher_model_begin_bios_prepare(m_.get());
    launcher_model_setup_start_bios_regen(m_.get());
    launcher_model_poll_prepare_disc(m_.get());
    EXPECT_TRUE(bytes(*m_) == before) << "a starter without its callback changed the model";
    EXPECT_EQ(m_->job_running, 0);
    EXPECT_FALSE(work_.exists("rom.cfg"));

    m_->toolchain_ready = 0;
    m_->setup_step = 0;
    // Here the call is expected to change two fields. They are checked, set back by hand and the
    // whole model compared with this image, so a third changed field would show up.
    const auto unpassed = bytes(*m_);
    launcher_model_start_ensure_toolchain(m_.get());
    EXPECT_EQ(m_->toolchain_ready, 1);
    EXPECT_EQ(m_->setup_step, 1);
    m_->toolchain_ready = 0;
    m_->setup_step = 0;
    EXPECT_TRUE(bytes(*m_) == unpassed) << "the toolchain step did more than pass";
}

// The movie optimisations are offered outside setup mode as well; the other jobs, their texts and
// switches only in setup mode.
TEST_F(Jobs, TheConfigurationGivesTheJobsByMode) {
    RecompLauncherCConfig config{};
    config.prepare_disc_progress = fake_job;
    config.rebuild = fake_job;
    config.pgo_optimize = fake_job;
    config.fmv_timing_optimize = fake_job;
    config.bios_prepare = fake_bios;
    config.build_status_text = "Compiling";
    config.pgo_status_text = "Training";
    config.fmv_done_text = "Timed";
    config.build_after_prepare = config.restart_after_build = 1;
    // The same config is applied twice and differs in setup_mode alone, so the differences below
    // come from the mode.
    for (int setup = 0; setup <= 1; ++setup) {
        config.setup_mode = setup;
        launcher_model_init(m_.get(), nullptr, &config, nullptr);
        // The two ones stand for the two movie callbacks, followed by their texts. The expected
        // string does not depend on the mode.
        EXPECT_EQ(cat({str(m_->pgo_optimize != nullptr), str(m_->fmv_timing_optimize != nullptr),
                       str(m_->pgo_status_text), str(m_->fmv_done_text)}),
                  "11TrainingTimed");
        // Outside setup mode the callbacks are dropped, the text pointer is null, which prints as
        // "(null)", and both switches are 0 although the config sets them to 1.
        EXPECT_EQ(cat({str(m_->prepare_disc_progress != nullptr), str(m_->rebuild != nullptr),
                       str(m_->bios_prepare != nullptr), str(m_->build_status_text), str(m_->build_after_prepare),
                       str(m_->restart_after_build)}),
                  setup ? "111Compiling11" : "000(null)00")
            << "setup mode " << setup;
    }
}

// --- Starting ---

struct Start {
    // Becomes the last part of the test's name, so it must be unique in its table and made of
    // characters GoogleTest accepts there, such as letters and digits.
    const char* name;
    // Sets the model up before the start. A plain function pointer, so lambdas given here cannot
    // capture anything.
    void (*given)(LauncherModel&);
    // The call under test. Starters that need a path as well are wrapped in a lambda that supplies
    // it.
    void (*start)(LauncherModel*);
    // record (kind:input:mode:zip), title, status, error, and the wizard's toolchain state
    const char* expected;
};

// GoogleTest finds this by argument type and prints the row's name in messages; without it the
// struct would appear as raw bytes.
void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

class Starting : public Jobs, public testing::WithParamInterface<Start> {};

TEST_P(Starting, FillsTheRecordAndTheModel) {
    GetParam().given(*m_);
    // No poll follows the start, so even a job whose thread has already ended still counts as
    // running, and the title and status are the ones the starter wrote.
    GetParam().start(m_.get());
    const LauncherModel& m = *m_;
    EXPECT_EQ(cat({"record=", record(m), " title=", m.job_title, " status=", m.job_status, " error=", m.error_text,
                   " ready=", str(m.toolchain_ready), " step=", str(m.setup_step)}),
              GetParam().expected);
    if (m.job_running) {
        // A fresh job shows -1, meaning no fraction known, until a report brings one.
        EXPECT_FLOAT_EQ(m.job_progress, -1.0f);
    }
}

void media(LauncherModel& m) {
    m.media_chosen = 1;
    launcher_text_set(m.media_path, "game.gba");
}
// A wizard standing at its toolchain step with an installer at hand. Step 0 is set explicitly so
// that passing the step is visible as step 1. No source is chosen: without a zip or automatic
// download the starter refuses.
void toolchain_wizard(LauncherModel& m) {
    m.toolchain_step = 1;
    m.toolchain_install = fake_toolchain;
    m.setup_step = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, Starting,
    testing::Values(
        Start{"PrepareDisc",
              [](LauncherModel& m) { m.prepare_disc = fake_plain; },
              [](LauncherModel* m) { launcher_model_start_prepare_disc(m, "disc.cue"); },
              "record=0:disc.cue:0: title= status=Preparing disc image\u2026 error= ready=0 step=0"},
        Start{"PrepareDiscConfiguredText",
              [](LauncherModel& m) {
                  // The callback with progress leads to the same job kind, 0, as the plain one in
                  // the row above; the configured text replaces the built-in status.
                  m.prepare_disc_progress = fake_job;
                  m.prepare_status_text = "Converting";
              },
              [](LauncherModel* m) { launcher_model_start_prepare_disc(m, "disc.cue"); },
              "record=0:disc.cue:0: title= status=Converting error= ready=0 step=0"},
        Start{"PrepareDiscNeedsAPath", [](LauncherModel& m) { m.prepare_disc = fake_plain; },
              [](LauncherModel* m) { launcher_model_start_prepare_disc(m, ""); },
              "record=- title= status= error= ready=0 step=0"},
        Start{"RebuildOnTheMedia",
              [](LauncherModel& m) {
                  media(m);
                  m.rebuild = fake_job;
              },
              launcher_model_start_rebuild, "record=1:game.gba:0: title= status=Building game\u2026 error= ready=0 step=0"},
        Start{"RebuildWithoutMedia", [](LauncherModel& m) { m.rebuild = fake_job; }, launcher_model_start_rebuild,
              "record=- title= status= error=Select a ROM before rebuilding. ready=0 step=0"},
        Start{"PgoAccepted",
              [](LauncherModel& m) {
                  media(m);
                  m.pgo_optimize = fake_job;
                  // Set directly instead of through the request call. Accepting does not depend on
                  // it: the next row leaves the question closed and still gets as far as the
                  // missing disc image.
                  m.pgo_confirm_open = 1;
              },
              launcher_model_pgo_confirm_accept,
              "record=3:game.gba:0: title=Optimize FMV Playback status=Optimizing FMV (instrument \u2192 train "
              "\u2192 rebuild)\u2026 error= ready=0 step=0"},
        Start{"PgoWithoutMedia", [](LauncherModel& m) { m.pgo_optimize = fake_job; }, launcher_model_pgo_confirm_accept,
              "record=- title= status= error=Select a disc image before optimizing FMV. ready=0 step=0"},
        Start{"FmvTimingAccepted",
              [](LauncherModel& m) {
                  media(m);
                  m.fmv_timing_optimize = fake_job;
                  m.fmv_status_text = "Retiming";
              },
              launcher_model_fmv_timing_confirm_accept,
              "record=4:game.gba:0: title=Apply FMV Timing Opt status=Retiming error= ready=0 step=0"},
        Start{"FmvTimingWithoutMedia", [](LauncherModel& m) { m.fmv_timing_optimize = fake_job; },
              launcher_model_fmv_timing_confirm_accept,
              "record=- title= status= error=Select a disc image before applying FMV timing. ready=0 step=0"},
        Start{"BiosPrepareCutsALongTitle",
              [](LauncherModel& m) {
                  m.bios_prepare = fake_bios;
                  launcher_text_set(m.settings.bios_path, "retail.bin");
                  // Static because the model stores a pointer to the title, not a copy, and the
                  // starter reads it after this lambda has returned. Its 200 characters are more
                  // than job_title holds, so the expected title is shorter.
                  static const std::string title(200, 'T');
                  m.bios_prepare_title = title.c_str();
              },
              launcher_model_begin_bios_prepare,
              "record=5:retail.bin:0: title=TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT"
              "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT status=Compiling your BIOS for this build\u2026 error= ready=0 step=0"},
        Start{"BiosPrepareNeedsAPath", [](LauncherModel& m) { m.bios_prepare = fake_bios; },
              launcher_model_begin_bios_prepare, "record=- title= status= error= ready=0 step=0"},
        Start{"ToolchainWithoutAStepPasses", [](LauncherModel& m) { m.setup_step = 0; },
              launcher_model_start_ensure_toolchain, "record=- title= status= error= ready=1 step=1"},
        Start{"ToolchainAlreadyReady",
              [](LauncherModel& m) {
                  toolchain_wizard(m);
                  m.toolchain_ready = 1;
                  // A leftover error, to show that passing the step clears it.
                  launcher_text_set(m.error_text, "old");
              },
              launcher_model_start_ensure_toolchain,
              "record=- title= status=Using existing portable toolchain. error= ready=1 step=1"},
        Start{"ToolchainFoundByTheCheck",
              [](LauncherModel& m) {
                  toolchain_wizard(m);
                  // The toolchain is not marked ready here. The check's answer of 1 is enough to
                  // mark it, pass the step and start no job.
                  m.toolchain_check = toolchain_present;
              },
              launcher_model_start_ensure_toolchain,
              "record=- title= status=Using existing portable toolchain. error= ready=1 step=1"},
        Start{"ToolchainDownload",
              [](LauncherModel& m) {
                  toolchain_wizard(m);
                  m.toolchain_check = toolchain_absent;
                  // With the check answering 0 and no zip chosen, this switch is what selects the
                  // download, mode 1.
                  m.toolchain_auto_download = 1;
              },
              launcher_model_start_ensure_toolchain,
              "record=2::1: title=Installing build tools\u2026 status=Downloading portable cmake/clang\u2026 error= "
              "ready=0 step=0"},
        Start{"ToolchainUpdateDownload",
              [](LauncherModel& m) {
                  toolchain_wizard(m);
                  // A pending update turns a ready toolchain back into a job, this time in mode 2.
                  // The ready flag stays 1 while it runs, but the step is not passed yet.
                  m.toolchain_ready = m.toolchain_update_available = m.toolchain_auto_download = 1;
                  m.toolchain_check = toolchain_present;  // not asked while an update is pending
              },
              launcher_model_start_ensure_toolchain,
              "record=2::2: title=Updating build tools\u2026 status=Downloading toolchain update\u2026 error= "
              "ready=1 step=0"},
        Start{"ToolchainUpdateSkippedKeepsTheInstalledOne",
              [](LauncherModel& m) {
                  toolchain_wizard(m);
                  // The skipped flag outweighs the available update, so the installed toolchain
                  // passes the step as if no update existed.
                  m.toolchain_ready = m.toolchain_update_available = m.toolchain_update_skipped = 1;
              },
              launcher_model_start_ensure_toolchain,
              "record=- title= status=Using existing portable toolchain. error= ready=1 step=1"},
        Start{"ToolchainFromZip",
              [](LauncherModel& m) {
                  toolchain_wizard(m);
                  // A chosen zip is a source of its own: mode 0, with its path in the record and
                  // automatic download left off.
                  launcher_text_set(m.toolchain_zip_path, "/dl/cmake-clang-v1.zip");
              },
              launcher_model_start_ensure_toolchain,
              "record=2::0:/dl/cmake-clang-v1.zip title=Installing build tools\u2026 status=Installing toolchain "
              "from zip\u2026 error= ready=0 step=0"},
        Start{"ToolchainWithoutASource", toolchain_wizard, launcher_model_start_ensure_toolchain,
              "record=- title= status= error=Select a cmake-clang-v1 toolchain zip, or enable automatic download. "
              "ready=0 step=0"},
        Start{"ToolchainWithoutAnInstaller",
              [](LauncherModel& m) {
                  toolchain_wizard(m);
                  // Undoes what the helper set. The missing installer is reported even though
                  // downloading is allowed.
                  m.toolchain_install = nullptr;
                  m.toolchain_auto_download = 1;
              },
              launcher_model_start_ensure_toolchain,
              "record=- title= status= error=Toolchain install is not available in this build. ready=0 step=0"}),
    [](const testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

TEST_F(Jobs, TheConfirmationsOpenOnlyWithTheirCallbackAndClose) {
    launcher_model_request_pgo_optimize(m_.get());
    launcher_model_request_fmv_timing_optimize(m_.get());
    // The flags are 0 or 1, so one sum covers both questions: 0 means both closed, 2 means both
    // open.
    EXPECT_EQ(m_->pgo_confirm_open + m_->fmv_timing_confirm_open, 0);
    m_->pgo_optimize = m_->fmv_timing_optimize = fake_job;
    launcher_model_request_pgo_optimize(m_.get());
    launcher_model_request_fmv_timing_optimize(m_.get());
    EXPECT_EQ(m_->pgo_confirm_open + m_->fmv_timing_confirm_open, 2);
    launcher_model_pgo_confirm_cancel(m_.get());
    launcher_model_fmv_timing_confirm_cancel(m_.get());
    EXPECT_EQ(m_->pgo_confirm_open + m_->fmv_timing_confirm_open, 0);
    // Opened by hand, as the earlier cancel calls closed them, so that accepting has something to
    // close.
    m_->pgo_confirm_open = m_->fmv_timing_confirm_open = 1;
    launcher_model_pgo_confirm_accept(m_.get());  // no media: refused, but closed
    launcher_model_fmv_timing_confirm_accept(m_.get());
    EXPECT_EQ(m_->pgo_confirm_open + m_->fmv_timing_confirm_open, 0);
}

// --- Finishing ---

struct Outcome {
    const char* name;
    // Also receives the fake host, because its answer has to be in place before the job thread
    // starts reading it.
    void (*given)(LauncherModel&, FakeHost&);
    void (*start)(LauncherModel*);
    const char* expected;
};

void PrintTo(const Outcome& o, std::ostream* os) { *os << o.name; }

class Finishing : public Jobs, public testing::WithParamInterface<Outcome> {};

// The model after the poll that applied the result; `cfg` is what "bios.cfg" remembers.
TEST_P(Finishing, AppliesTheResult) {
    // Runs before the row's own setup, which can therefore override any of it.
    setup_with_trial_bios(*m_);
    GetParam().given(*m_, host_);
    GetParam().start(m_.get());
    // Stops here if nothing was started; otherwise the next line could sit out its whole wait for
    // a job that does not exist.
    ASSERT_EQ(m_->job_running, 1);
    ASSERT_TRUE(finish(m_.get())) << "the job did not finish within the bound";
    const LauncherModel& m = *m_;
    // In this string launch=3 is the value a restart leaves and 0 means that no restart was asked
    // for. The wizard part reads active/step, so 1/1 is a reopened wizard at step 1.
    EXPECT_EQ(cat({"running=", str(m.job_running), " title=", m.job_title, " status=", m.job_status,
                   " error=", m.error_text, " launch=", str(m.launch_result), " media=", m.media_path,
                   " prepared=", m.prepared_path, " sources=", str(m.sources_prepared), " wizard=",
                   str(m.setup_active), "/", str(m.setup_step), " bios=", m.settings.bios_path, " swap=",
                   str(m.bios_swap_saved), " cfg=", bios_cfg()}),
              GetParam().expected);
    // Holds for the row that chains into a rebuild too, since a newly started job begins at -1 as
    // well.
    EXPECT_FLOAT_EQ(m.job_progress, -1.0f);
}

// The unused host parameter lets this stand in a table row directly; other rows call it and then
// add their own details.
void rebuild(LauncherModel& m, FakeHost&) { m.rebuild = fake_job; }
// Clears the result as well, so a failure cannot leave a path behind. An empty message selects the
// model's fallback text.
void failing(FakeHost& h, const char* message) {
    h.answer = 0;
    h.result = "";
    h.message = message;
}

// One rule runs through the rows: a job that succeeds keeps cand.bin and one that fails brings
// old.bin back, and both save the outcome in "bios.cfg" and clear the swap. Toolchain jobs are the
// exception: they leave the trial open with swap=1 and save nothing. A disc that leads on to a
// rebuild also keeps the swap open.
INSTANTIATE_TEST_SUITE_P(
    Launcher, Finishing,
    testing::Values(
        Outcome{"RebuildDone", rebuild, launcher_model_start_rebuild,
                "running=0 title= status=Build complete. error= launch=0 media=game.gba prepared=out/built.bin "
                "sources=1 wizard=0/0 bios=cand.bin swap=0 cfg=cand.bin"},
        Outcome{"RebuildRestarts",
                [](LauncherModel& m, FakeHost& h) {
                    rebuild(m, h);
                    m.restart_after_build = 1;
                    // Has no effect in this row: when a restart follows, the status announces the
                    // restart instead of the configured text.
                    m.build_done_text = "Built.";
                },
                launcher_model_start_rebuild,
                "running=0 title= status=Build complete \u2014 restarting\u2026 error= launch=3 media=game.gba "
                "prepared=out/built.bin sources=1 wizard=0/0 bios=cand.bin swap=0 cfg=cand.bin"},
        Outcome{"RebuildFailsWithItsMessage",
                [](LauncherModel& m, FakeHost& h) {
                    rebuild(m, h);
                    failing(h, "cc exited 1");
                },
                launcher_model_start_rebuild,
                "running=0 title= status= error=cc exited 1 launch=0 media=game.gba prepared= sources=0 "
                "wizard=0/0 bios=old.bin swap=0 cfg=old.bin"},
        Outcome{"RebuildWithoutAResultFailsAndResumesTheWizard",
                [](LauncherModel& m, FakeHost& h) {
                    rebuild(m, h);
                    // The answer is still 1, so the empty path alone turns this into a failure,
                    // with the fallback message.
                    h.result = "";
                    // Notes that the job was confirmed from the wizard, which is why the failure
                    // reopens it at step 1. The row above lacks this flag and stays at 0/0.
                    m.bios_confirm_from_setup = 1;
                },
                launcher_model_start_rebuild,
                "running=0 title= status= error=Rebuild failed. launch=0 media=game.gba prepared= sources=0 "
                "wizard=1/1 bios=old.bin swap=0 cfg=old.bin"},
        Outcome{"PgoRestarts",
                [](LauncherModel& m, FakeHost&) {
                    m.pgo_optimize = fake_job;
                    // Both the rebuild and this job honour the switch. Unlike a rebuild, this job
                    // has a title, and the title stays after it ends.
                    m.restart_after_build = 1;
                },
                launcher_model_pgo_confirm_accept,
                "running=0 title=Optimize FMV Playback status=FMV optimize complete \u2014 restarting\u2026 error= "
                "launch=3 media=game.gba prepared=out/built.bin sources=1 wizard=0/0 bios=cand.bin swap=0 "
                "cfg=cand.bin"},
        Outcome{"PgoFails",
                [](LauncherModel& m, FakeHost& h) {
                    m.pgo_optimize = fake_job;
                    failing(h, "");
                },
                launcher_model_pgo_confirm_accept,
                "running=0 title=Optimize FMV Playback status= error=FMV optimize failed. launch=0 media=game.gba "
                "prepared= sources=0 wizard=0/0 bios=old.bin swap=0 cfg=old.bin"},
        Outcome{"FmvTimingDoneText",
                [](LauncherModel& m, FakeHost&) {
                    m.fmv_timing_optimize = fake_job;
                    m.fmv_done_text = "Retimed.";
                },
                launcher_model_fmv_timing_confirm_accept,
                "running=0 title=Apply FMV Timing Opt status=Retimed. error= launch=0 media=game.gba "
                "prepared=out/built.bin sources=1 wizard=0/0 bios=cand.bin swap=0 cfg=cand.bin"},
        Outcome{"FmvTimingFailsIntoTheWizard",
                [](LauncherModel& m, FakeHost& h) {
                    m.fmv_timing_optimize = fake_job;
                    // A second way back into the wizard: sources are still needed and the job
                    // failed to provide them. PgoFails goes without this flag and leaves the
                    // wizard closed.
                    m.setup_needs_sources = 1;
                    failing(h, "");
                },
                launcher_model_fmv_timing_confirm_accept,
                "running=0 title=Apply FMV Timing Opt status= error=FMV timing apply failed. launch=0 "
                "media=game.gba prepared= sources=0 wizard=1/1 bios=old.bin swap=0 cfg=old.bin"},
        Outcome{"DiscReadyBecomesTheMedia",
                [](LauncherModel& m, FakeHost& h) {
                    m.prepare_disc = fake_plain;
                    // A prepared disc replaces media_path, whereas a build's result goes to
                    // prepared_path; the latter stays empty here.
                    h.result = "prepared.bin";
                },
                [](LauncherModel* m) { launcher_model_start_prepare_disc(m, "dump.bin"); },
                "running=0 title= status=Disc ready. error= launch=0 media=prepared.bin prepared= sources=1 "
                "wizard=0/0 bios=cand.bin swap=0 cfg=cand.bin"},
        Outcome{"DiscReadyStartsTheRebuild",
                [](LauncherModel& m, FakeHost& h) {
                    m.prepare_disc_progress = fake_job;
                    m.rebuild = fake_job;
                    // The poll that applies the disc result starts the rebuild itself, so the
                    // model is still running afterwards. The trial BIOS stays open with swap=1
                    // until that rebuild ends, which the fixture's destructor waits for.
                    m.build_after_prepare = 1;
                    h.result = "prepared.bin";
                },
                [](LauncherModel* m) { launcher_model_start_prepare_disc(m, "dump.bin"); },
                "running=1 title= status=Building game\u2026 error= launch=0 media=prepared.bin prepared= "
                "sources=0 wizard=0/0 bios=cand.bin swap=1 cfg=cand.bin"},
        Outcome{"DiscFails",
                [](LauncherModel& m, FakeHost& h) {
                    m.prepare_disc = fake_plain;
                    // After the failure media_path names dump.bin, the path given to the starter,
                    // and not the earlier game.gba.
                    failing(h, "");
                },
                [](LauncherModel* m) { launcher_model_start_prepare_disc(m, "dump.bin"); },
                "running=0 title= status= error=Disc prepare failed. launch=0 media=dump.bin prepared= sources=0 "
                "wizard=0/0 bios=old.bin swap=0 cfg=old.bin"},
        Outcome{"BiosReady",
                [](LauncherModel& m, FakeHost&) {
                    m.bios_prepare = fake_bios;
                    m.bios_ready_text = "Compiled.";
                    // Sends a success back to the wizard too, not just a failure. The BIOS job
                    // builds no sources, so sources stays 0.
                    m.bios_confirm_from_setup = 1;
                },
                launcher_model_begin_bios_prepare,
                "running=0 title= status=Compiled. error= launch=0 media=game.gba prepared= sources=0 "
                "wizard=1/1 bios=cand.bin swap=0 cfg=cand.bin"},
        Outcome{"BiosPrepareFails",
                [](LauncherModel& m, FakeHost& h) {
                    m.bios_prepare = fake_bios;
                    failing(h, "not a BIOS image");
                },
                launcher_model_begin_bios_prepare,
                "running=0 title= status= error=not a BIOS image launch=0 media=game.gba prepared= sources=0 "
                "wizard=0/0 bios=old.bin swap=0 cfg=old.bin"},
        Outcome{"ToolchainReady",
                [](LauncherModel& m, FakeHost&) {
                    toolchain_wizard(m);
                    // Ready is 0 here, so this is a first install in spite of the available
                    // update. Success moves the wizard from step 0 to step 1.
                    m.toolchain_auto_download = m.toolchain_update_available = 1;
                },
                launcher_model_start_ensure_toolchain,
                "running=0 title= status=Build tools ready \u2014 continue with BIOS and disc. error= launch=0 "
                "media=game.gba prepared= sources=0 wizard=0/1 bios=cand.bin swap=1 cfg=(none)"},
        Outcome{"ToolchainFails",
                [](LauncherModel& m, FakeHost& h) {
                    toolchain_wizard(m);
                    m.toolchain_auto_download = 1;
                    // The step stays at 0 after the failure, so the install can be tried again
                    // from the same place.
                    failing(h, "");
                },
                launcher_model_start_ensure_toolchain,
                "running=0 title= status= error=Toolchain install failed. launch=0 media=game.gba prepared= "
                "sources=0 wizard=0/0 bios=cand.bin swap=1 cfg=(none)"}),
    [](const testing::TestParamInfo<Outcome>& info) { return std::string(info.param.name); });

// --- A job that stays running ---

TEST_F(Jobs, ARunningJobShowsItsProgressAndRefusesEveryStarter) {
    setup_with_trial_bios(*m_);
    // Every callback is present, so a refusal further down can come from the running job and not
    // from a missing function.
    m_->rebuild = m_->pgo_optimize = m_->fmv_timing_optimize = m_->prepare_disc_progress = fake_job;
    m_->bios_prepare = fake_bios;
    toolchain_wizard(*m_);
    m_->toolchain_auto_download = 1;
    // Opens the questions that the accept and generate calls would close. If one of them acted,
    // the byte comparison would notice.
    m_->pgo_confirm_open = m_->bios_confirm_open = m_->bios_play_prompt_open = 1;
    // One report with both parts, one without a fraction and one with neither, in the order the
    // checks below need.
    host_.reports = {{0.4f, "compiling"}, {-1.0f, "linking"}, {-1.0f, nullptr}};
    host_.hold = true;
    launcher_model_start_rebuild(m_.get());
    ASSERT_EQ(m_->job_running, 1);

    ASSERT_TRUE(poll_until(m_.get(), [&] { return std::string(m_->job_status) == "compiling"; }));
    EXPECT_FLOAT_EQ(m_->job_progress, 0.4f);

    auto other = gba_model();
    // Claims a running job although the shared record belongs to m_. Polling this model must
    // neither take the progress nor end the job.
    other->job_running = 1;
    launcher_model_poll_prepare_disc(other.get());
    EXPECT_STREQ(other->job_status, "") << "the record belongs to the other model";
    EXPECT_EQ(other->job_running, 1);

    // No poll may come between this image and its comparison, since a poll moves the spinner. The
    // job itself is held at its first report meanwhile.
    const auto before = bytes(*m_);
    using Starter = void (*)(LauncherModel*);
    for (Starter s : {launcher_model_start_rebuild, launcher_model_request_pgo_optimize,
                      launcher_model_pgo_confirm_accept, launcher_model_request_fmv_timing_optimize,
                      launcher_model_fmv_timing_confirm_accept, launcher_model_begin_bios_prepare,
                      launcher_model_start_ensure_toolchain, launcher_model_bios_confirm_accept,
                      launcher_model_setup_start_bios_regen, launcher_model_bios_play_generate}) {
        s(m_.get());
    }
    // Called apart from the loop because it takes a path and does not fit the Starter type.
    launcher_model_start_prepare_disc(m_.get(), "other.cue");
    EXPECT_TRUE(bytes(*m_) == before) << "a starter acted while a job runs";

    // Lets the job leave its first report; it sends the second and stops again.
    host_.released = 1;
    ASSERT_TRUE(poll_until(m_.get(), [&] { return std::string(m_->job_status) == "linking"; }));
    EXPECT_FLOAT_EQ(m_->job_progress, 0.4f) << "a report without a fraction keeps the last one";
    host_.released = 2;
    // The third report changes neither text nor fraction, so the model gives no sign of its
    // arrival. The wait therefore watches the record, and the single poll after it is the one that
    // takes the report.
    for (int n = 0; n < kWaitSteps && !reported(); ++n) pause();
    launcher_model_poll_prepare_disc(m_.get());
    EXPECT_STREQ(m_->job_status, "linking") << "a report without a text keeps the last one";
    EXPECT_EQ(m_->job_running, 1);

    // Passes the third and last gate, so the callback can return its answer.
    host_.released = 3;
    ASSERT_TRUE(finish(m_.get()));
    EXPECT_EQ(m_->job_running, 0);
    EXPECT_STREQ(m_->job_status, "Build complete.");
    EXPECT_FLOAT_EQ(m_->job_progress, -1.0f);
}

TEST_F(Jobs, TheSpinnerWrapsOnThePollThatWouldPassOne) {
    m_->rebuild = fake_job;
    media(*m_);
    host_.reports = {{-1.0f, nullptr}};
    // The hold is not released inside this test, which keeps the job running through all 120
    // polls. The destructor releases it.
    host_.hold = true;
    launcher_model_start_rebuild(m_.get());
    EXPECT_EQ(m_->job_spinner, 0.0f);
    int wraps = 0;
    // At 0.02 per poll a turn takes about 50 polls, so 120 polls contain two wraps and end well
    // before a third at about 150.
    for (int n = 0; n < 120; ++n) {
        // Kept because a wrap resets the value to 0, and just the value before it shows whether
        // the wrap was due.
        const float before = m_->job_spinner;
        launcher_model_poll_prepare_disc(m_.get());
        if (m_->job_spinner == 0.0f) {
            ++wraps;
            // The next step must really go beyond 1. Reaching exactly 1 is allowed and belongs to
            // the other branch.
            EXPECT_GT(before + 0.02f, 1.0f) << "poll " << n;
        } else {
            EXPECT_FLOAT_EQ(m_->job_spinner, before + 0.02f);
            EXPECT_LE(m_->job_spinner, 1.0f);
        }
    }
    EXPECT_EQ(wraps, 2);
    EXPECT_EQ(m_->job_running, 1);
}

// --- Generate ---

struct Generate {
    const char* name;
    void (*given)(LauncherModel&);
    // The answer the user gives: accepting the confirmation, generating from the play prompt or
    // regenerating from the wizard.
    void (*act)(LauncherModel*);
    const char* expected;
};

void PrintTo(const Generate& g, std::ostream* os) { *os << g.name; }

class Generating : public Jobs, public testing::WithParamInterface<Generate> {};

// "cand.bin" waits for the confirmation in place of "old.bin"; the model after the answer.
TEST_P(Generating, PicksTheJob) {
    m_->media_chosen = 1;
    launcher_text_set(m_->media_path, "game.gba");
    // The candidate is merely pending here and the settings still hold old.bin, so the tests also
    // see whether accepting makes the swap.
    launcher_text_set(m_->settings.bios_path, "old.bin");
    launcher_text_set(m_->bios_pending_path, "cand.bin");
    m_->bios_confirm_open = 1;
    GetParam().given(*m_);
    GetParam().act(m_.get());
    const LauncherModel& m = *m_;
    // The two digits after confirm= are the confirmation and the play prompt. No poll runs, so the
    // string shows the choice itself and not a job's result; cfg=(none) means that the choice
    // saved nothing.
    EXPECT_EQ(cat({"record=", record(m), " status=", m.job_status, " bios=", m.settings.bios_path, " pending=",
                   m.bios_pending_path, " swap=", str(m.bios_swap_saved), " confirm=", str(m.bios_confirm_open),
                   str(m.bios_play_prompt_open), " wizard=", str(m.setup_active), "/", str(m.setup_step),
                   " from_setup=", str(m.bios_confirm_from_setup), " cfg=", bios_cfg()}),
              GetParam().expected);
}

void setup(LauncherModel& m) { m.setup_mode = 1; }
// The wizard is open on a BIOS that is already in the settings. No confirmation is open and
// nothing is pending, so there is no swap to undo.
void needs_regen(LauncherModel& m) {
    m.setup_mode = m.setup_active = m.bios_needs_prepare = 1;
    m.bios_confirm_open = 0;
    m.bios_prepare = fake_bios;
    launcher_text_set(m.settings.bios_path, "cand.bin");
    m.bios_pending_path[0] = '\0';
}

// With a job to run, the candidate moves into the settings and the old path is kept for a return.
// With nothing to run, old.bin comes back and is saved. Regenerating from the wizard closes it and
// sets from_setup=1, the mark that reopens it when the job ends.
INSTANTIATE_TEST_SUITE_P(
    Launcher, Generating,
    testing::Values(
        Generate{"OutsideSetupTheOldBiosComesBack", [](LauncherModel& m) { m.bios_prepare = fake_bios; },
                 launcher_model_bios_confirm_accept,
                 "record=- status= bios=old.bin pending= swap=0 confirm=00 wizard=0/0 from_setup=0 cfg=old.bin"},
        Generate{"BiosPrepare",
                 [](LauncherModel& m) {
                     setup(m);
                     m.bios_prepare = fake_bios;
                     // Both jobs are possible here. Kind 5 in the record shows that the BIOS job
                     // comes before the disc.
                     m.prepare_disc = fake_plain;
                 },
                 launcher_model_bios_confirm_accept,
                 "record=5:cand.bin:0: status=Compiling your BIOS for this build\u2026 bios=cand.bin "
                 "pending=cand.bin swap=1 confirm=00 wizard=0/0 from_setup=0 cfg=(none)"},
        Generate{"ToolchainMissingReopensItsStep",
                 [](LauncherModel& m) {
                     setup(m);
                     // The second flag makes the difference to the next row: coming from the
                     // wizard, the missing toolchain reopens it at step 0 and cand.bin stays on
                     // trial. The flag is used up on the way, hence from_setup=0.
                     m.toolchain_step = m.bios_confirm_from_setup = 1;
                     m.toolchain_check = toolchain_absent;
                     m.prepare_disc = fake_plain;
                 },
                 launcher_model_bios_confirm_accept,
                 "record=- status= bios=cand.bin pending=cand.bin swap=1 confirm=00 wizard=1/0 from_setup=0 "
                 "cfg=(none)"},
        Generate{"ToolchainMissingOutsideTheWizardRestores",
                 [](LauncherModel& m) {
                     setup(m);
                     // No check is set and ready is 0, so the toolchain counts as missing. There
                     // is no wizard to return to, and the swap is undone.
                     m.toolchain_step = 1;
                     m.prepare_disc = fake_plain;
                 },
                 launcher_model_bios_confirm_accept,
                 "record=- status= bios=old.bin pending= swap=0 confirm=00 wizard=0/0 from_setup=0 cfg=old.bin"},
        Generate{"ToolchainFoundThenTheDisc",
                 [](LauncherModel& m) {
                     setup(m);
                     m.toolchain_step = 1;
                     // The check lets the choice move on to the disc job. In contrast to the BIOS
                     // job, cand.bin is already saved when it starts, although the swap is still
                     // open.
                     m.toolchain_check = toolchain_present;
                     m.prepare_disc = fake_plain;
                 },
                 launcher_model_bios_confirm_accept,
                 "record=0:game.gba:0: status=Preparing disc image\u2026 bios=cand.bin pending=cand.bin swap=1 "
                 "confirm=00 wizard=0/0 from_setup=0 cfg=cand.bin"},
        Generate{"NothingToRunOpensTheWizard", setup, launcher_model_bios_confirm_accept,
                 "record=- status= bios=old.bin pending= swap=0 confirm=00 wizard=1/1 from_setup=0 cfg=old.bin"},
        Generate{"PlayPromptGenerates",
                 [](LauncherModel& m) {
                     setup(m);
                     m.bios_confirm_open = 0;
                     m.bios_play_prompt_open = 1;
                     // The candidate is already the chosen BIOS at the play prompt, so generating
                     // swaps nothing and swap stays 0.
                     launcher_text_set(m.settings.bios_path, "cand.bin");
                     m.bios_prepare = fake_bios;
                 },
                 launcher_model_bios_play_generate,
                 "record=5:cand.bin:0: status=Compiling your BIOS for this build\u2026 bios=cand.bin "
                 "pending=cand.bin swap=0 confirm=00 wizard=0/0 from_setup=0 cfg=(none)"},
        Generate{"WizardRegenerates", needs_regen, launcher_model_setup_start_bios_regen,
                 "record=5:cand.bin:0: status=Compiling your BIOS for this build\u2026 bios=cand.bin pending= "
                 "swap=0 confirm=00 wizard=0/0 from_setup=1 cfg=(none)"},
        Generate{"WizardRegenerateBlocked",
                 [](LauncherModel& m) {
                     needs_regen(m);
                     // Without the callback nothing starts and the wizard stays open where it was,
                     // with from_setup still 0.
                     m.bios_prepare = nullptr;
                 },
                 launcher_model_setup_start_bios_regen,
                 "record=- status= bios=cand.bin pending= swap=0 confirm=00 wizard=1/0 from_setup=0 cfg=(none)"}),
    [](const testing::TestParamInfo<Generate>& info) { return std::string(info.param.name); });

}  // namespace

// The hand-shakes of the debug sessions: the headless core thread under the server's orders, and
// the observe slot between the observe server's thread and the main thread. A fake frame stands
// in for the guest. Also built alone under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/session/servers/debug_core_thread.h"
#include "runtime/session/servers/observe_slot.h"

namespace {

using kelvarune::DebugCoreThread;
using kelvarune::ObserveSlot;
using namespace std::chrono_literals;

// A guest whose frames the test counts, holds on a gate, or lets end without a frame start.
struct FakeGuest {
    // Guards the three flags and pairs with cv, which serves both directions: a frame waiting for
    // release and a test waiting for a frame to arrive.
    std::mutex mutex;
    std::condition_variable cv;
    bool hold = false;       // the next frame waits until released
    bool holding = false;    // a frame is waiting at the gate
    bool reaches = true;     // a frame ends at a VBlank start
    uint64_t frames = 0;     // only the thread that owns the guest touches it

    // Runs one frame on the thread that owns the guest. It copies hold into holding and notifies
    // before it waits, so wait_holding() can return while the frame stands at the gate; the wait
    // gives up the mutex, which lets set() open it. With hold false the wait returns at once. The
    // frame is counted even when reaches is false.
    bool run_frame() {
        std::unique_lock<std::mutex> lock(mutex);
        holding = hold;
        cv.notify_all();
        cv.wait(lock, [this] { return !hold; });
        holding = false;
        ++frames;
        return reaches;
    }
    // The member pointer lets one setter serve hold and reaches. The notify is what wakes a frame
    // at the gate; clearing hold without it could leave that frame asleep.
    void set(bool FakeGuest::*flag, bool value) {
        std::lock_guard<std::mutex> lock(mutex);
        this->*flag = value;
        cv.notify_all();
    }
    // Has no time limit, so a step or a resume must already be under way or the test hangs here.
    void wait_holding() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return holding; });
    }
};

// The core thread on its own thread; the destructor quits and joins it.
class Core {
public:
    // Both callbacks keep a reference to the guest, so a test declares its FakeGuest before the
    // Core and it outlives the thread.
    explicit Core(FakeGuest& g)
        : core_([&g] { return g.run_frame(); }, [&g] { return DebugCoreThread::Sample{0, 0, g.frames, 0}; }),
          thread_([this] { core_.body(); }) {}
    // quit() has to come before the join, since body() runs until told to end. A frame still held
    // at the gate would block the join, so a test that sets hold clears it again before its Core
    // goes out of scope.
    ~Core() {
        core_.quit();
        thread_.join();
    }
    DebugCoreThread* operator->() { return &core_; }

private:
    // Declared before thread_ because members are built in this order: the thread enters body() as
    // soon as it starts and needs a finished core_.
    DebugCoreThread core_;
    std::thread thread_;
};

// Polls every millisecond for up to ten seconds. The condition is tried before the clock is looked
// at, so it is tested at least once, and a slow machine only makes the wait longer.
bool eventually(const std::function<bool()>& test) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!test()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(DebugCoreThread, StepRunsExactlyOneFrameAndAnswersWhetherItCame) {
    FakeGuest g;
    Core core(g);
    EXPECT_TRUE(core->step_frame());
    EXPECT_TRUE(core->step_frame());
    DebugCoreThread::Status s = core->status();
    EXPECT_EQ(s.sample.frame, 2u);
    EXPECT_EQ(s.state, DebugCoreThread::kPaused);
    g.set(&FakeGuest::reaches, false);
    EXPECT_FALSE(core->step_frame()) << "no VBlank start within the slice budget";
    // Parking is polled for, as the core may park only after step_frame() has answered. The count
    // still becomes 3 because the failing frame was counted before it returned false.
    EXPECT_TRUE(eventually([&] { return core->status().parked; }));
    EXPECT_EQ(core->status().sample.frame, 3u);
}

TEST(DebugCoreThread, ResumeRunsUntilPauseParksTheCore) {
    FakeGuest g;
    Core core(g);
    core->resume();
    EXPECT_TRUE(eventually([&] { return core->status().sample.frame >= 3; }));
    const DebugCoreThread::Status running = core->status();
    EXPECT_EQ(running.state, DebugCoreThread::kRunning);
    EXPECT_FALSE(running.parked);
    ASSERT_TRUE(core->pause());
    const uint64_t held = core->status().sample.frame;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(core->status().sample.frame, held);
    EXPECT_TRUE(core->status().parked);
}

// The first frame already returns false, so the count stops at 1 and the core goes from running to
// paused without any call to pause().
TEST(DebugCoreThread, ARunningCoreWithoutFramesParksItself) {
    FakeGuest g;
    g.reaches = false;
    Core core(g);
    core->resume();
    EXPECT_TRUE(eventually([&] {
        const DebugCoreThread::Status s = core->status();
        return s.state == DebugCoreThread::kPaused && s.parked;
    }));
    EXPECT_EQ(core->status().sample.frame, 1u);
}

TEST(DebugCoreThread, PauseWaitsForAStepAndGivesUpOnAWedgedCore) {
    FakeGuest g;
    g.hold = true;
    Core core(g);
    std::atomic<int> stepped{-1};
    std::thread stepper([&] { stepped = core->step_frame() ? 1 : 0; });
    // Makes sure the step is in mid-frame before pause() is called; otherwise pause() could find
    // an idle core and the test would prove nothing.
    g.wait_holding();
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        g.set(&FakeGuest::hold, false);
    });
    EXPECT_TRUE(core->pause()) << "the step ends and the core parks";
    releaser.join();
    stepper.join();
    EXPECT_EQ(stepped.load(), 1);

    // The gate is closed while the core is parked, so the first frame after resume() is the one
    // that gets stuck.
    g.set(&FakeGuest::hold, true);
    core->resume();
    g.wait_holding();
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    EXPECT_FALSE(core->run_parked([] { ADD_FAILURE() << "ran beside the guest"; }, error));
    // Only a lower bound is checked: run_parked() must have waited for the core before giving up,
    // and the job that adds a failure shows that it was not run.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
    EXPECT_EQ(error, DebugCoreThread::kNotParked);
    g.set(&FakeGuest::hold, false);
    EXPECT_TRUE(eventually([&] { return core->status().parked; })) << "the pause still holds once the frame ends";
}

// Guest access parks a running core for the job and lets it run on after.
TEST(DebugCoreThread, GuestAccessRunsWhileParkedAndResumesARunningCore) {
    FakeGuest g;
    Core core(g);
    std::string error;
    // Starts at a value the frame count does not have here, so reading 0 proves that the job ran.
    uint64_t seen = 99;
    EXPECT_TRUE(core->run_parked([&] { seen = g.frames; }, error));
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(core->status().state, DebugCoreThread::kPaused) << "a parked core stays parked";
    core->resume();
    for (int i = 0; i < 20; ++i) {
        // The job changes frames without taking the guest's mutex. That is sound only while the
        // core is parked; an overlap with run_frame() would be a data race for ThreadSanitizer to
        // report. The jobs add 20, so reaching 30 below needs at least ten frames from the core
        // itself.
        EXPECT_TRUE(core->run_parked([&] { ++g.frames; }, error)) << error;
    }
    EXPECT_EQ(core->status().state, DebugCoreThread::kRunning);
    EXPECT_TRUE(eventually([&] { return core->status().sample.frame >= 30; }));
}

TEST(DebugCoreThread, NothingWaitsForACoreThatIsGone) {
    // No thread ever enters body() here, so without abandon() the calls below would have nobody to
    // answer them.
    DebugCoreThread core([] { return true; }, [] { return DebugCoreThread::Sample{}; });
    core.abandon();
    std::string error;
    EXPECT_FALSE(core.step_frame());
    EXPECT_FALSE(core.pause());
    EXPECT_FALSE(core.run_parked([] {}, error));
    EXPECT_EQ(error, "core thread is not running");
}

// The main thread's service loop, on a thread of its own here.
class MainThread {
public:
    explicit MainThread(ObserveSlot& slot, ObserveSlot::Server server)
        : thread_([this, &slot, server] {
              while (!stop_.load()) {
                  slot.serve(server);
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    ~MainThread() {
        stop_ = true;
        thread_.join();
    }

private:
    // Declared before thread_, whose loop reads it from its first pass.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

ObserveSlot::Request kind(ObserveSlot::Kind k, const std::string& path) {
    ObserveSlot::Request r;
    r.kind = k;
    r.path = path;
    return r;
}

TEST(ObserveSlot, RequestsAreServedOnTheMainThreadWithTheirResults) {
    ObserveSlot slot;
    const std::thread::id sender = std::this_thread::get_id();
    MainThread main(slot, [sender](ObserveSlot::Request& r, std::string& error) {
        EXPECT_NE(std::this_thread::get_id(), sender);
        if (r.kind == ObserveSlot::Kind::kJob) {
            r.job();
            return true;
        }
        if (r.path == "ok.state") return true;
        error = "snapshot: cannot open for read: " + r.path;
        return false;
    });
    struct Case {
        ObserveSlot::Kind kind;
        const char* path;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {ObserveSlot::Kind::kSave, "ok.state", true, ""},
        {ObserveSlot::Kind::kLoad, "ok.state", true, ""},
        {ObserveSlot::Kind::kLoad, "bad.state", false, "snapshot: cannot open for read: bad.state"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(slot.submit(kind(c.kind, c.path), error), c.ok) << c.path;
        EXPECT_EQ(error, c.error);
    }
    int value = 0;
    ObserveSlot::Request job;
    // The kind is left at its default. The handler above calls job() only for kJob, so the value 7
    // also shows that this is the default, and that submit() returns only after the job has run.
    job.job = [&] { value = 7; };
    std::string error;
    EXPECT_TRUE(slot.submit(job, error));
    EXPECT_EQ(value, 7);
}

// Two senders at once: one waits in the slot, the other is refused at once. Nothing serves until
// the refusal came, so the other one is surely waiting then.
class TwoSenders {
public:
    // The threads start in the constructor body, when all members are already initialised, so
    // done_ may be declared after threads_. The index is captured by value because the loop
    // variable changes.
    explicit TwoSenders(ObserveSlot& slot) : slot_(slot) {
        for (int i = 0; i < 2; ++i) {
            threads_[i] = std::thread([this, i] {
                std::string e;
                const bool r = slot_.submit(kind(ObserveSlot::Kind::kSave, i ? "b" : "a"), e);
                std::lock_guard<std::mutex> lock(mutex_);
                ok[i] = r;
                error[i] = e;
                // Set under the same lock as the result, so whoever sees done_ can read ok and
                // error of that sender.
                done_[i] = true;
            });
        }
    }
    // Shutting the slot down first releases a sender that still waits in it, for example when a
    // failed ASSERT leaves the test early; the join would otherwise not end.
    ~TwoSenders() {
        slot_.shut_down();
        join();
    }
    // The sender that returned first, or -1.
    int refused() {
        int who = -1;
        eventually([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            who = done_[0] ? 0 : done_[1] ? 1 : -1;
            return who >= 0;
        });
        return who;
    }
    // May be called twice, by the test and again by the destructor, hence the joinable() check.
    void join() {
        for (std::thread& t : threads_) {
            if (t.joinable()) t.join();
        }
    }

    bool ok[2] = {};
    std::string error[2];

private:
    ObserveSlot& slot_;
    std::mutex mutex_;
    std::thread threads_[2];
    bool done_[2] = {};
};

TEST(ObserveSlot, ASecondRequestWhileOneIsPendingIsRefused) {
    ObserveSlot slot;
    TwoSenders senders(slot);
    const int refused = senders.refused();
    ASSERT_GE(refused, 0);
    // A single serve() is enough, because the refused request never entered the slot.
    slot.serve([](ObserveSlot::Request&, std::string&) { return true; });
    senders.join();
    EXPECT_FALSE(senders.ok[refused]);
    EXPECT_EQ(senders.error[refused], "another request pending");
    EXPECT_TRUE(senders.ok[1 - refused]) << "the waiting one was served";
    EXPECT_EQ(senders.error[1 - refused], "");
}

TEST(ObserveSlot, ShutDownAnswersTheWaitingRequestAndEveryLaterOne) {
    ObserveSlot slot;
    TwoSenders senders(slot);
    const int refused = senders.refused();
    ASSERT_GE(refused, 0);
    slot.shut_down();
    senders.join();
    EXPECT_FALSE(senders.ok[1 - refused]);
    EXPECT_EQ(senders.error[1 - refused], "shutting down");
    std::string error;
    EXPECT_FALSE(slot.submit(kind(ObserveSlot::Kind::kSave, "c"), error));
    EXPECT_EQ(error, "shutting down");
    slot.serve([](ObserveSlot::Request&, std::string&) {
        ADD_FAILURE() << "nothing is pending";
        return true;
    });
}

}  // namespace

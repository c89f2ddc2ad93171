#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace kelvarune {

// The hand-shake between the headless debug server and the thread that runs the guest. The core
// parks until told to run or to step one frame; a running core looks at its orders once per
// frame, and one that goes two million slices without a frame parks itself.
class DebugCoreThread {
public:
    enum RunState : int32_t { kPaused = 0, kRunning = 1, kStepping = 2, kQuit = 3 };
    static constexpr const char* kNotParked = "core not parked (running/wedged) \xE2\x80\x94 pause first";

    // Where the guest stands, as the status text reports it.
    struct Sample {
        uint32_t pc = 0;
        uint32_t cpsr = 0;
        uint64_t frame = 0;
        uint64_t vblank_starts = 0;
    };
    struct Status {
        int32_t state = kPaused;
        bool parked = true;
        Sample sample;
    };

    // `run_frame` runs guest slices up to the next frame start and answers whether it came;
    // `sample` reads the guest's position on the thread that may touch the guest.
    DebugCoreThread(std::function<bool()> run_frame, std::function<Sample()> sample)
        : run_frame_(std::move(run_frame)), sample_(std::move(sample)), last_(sample_()) {}

    // The core thread's body; returns once quit() was called.
    void body();
    // Marks the core gone when its thread could not start, so that no caller waits for it.
    void abandon();

    bool step_frame();
    void resume();
    // Parks a running core and waits up to two seconds for it; true when it is parked.
    bool pause();
    void quit();
    // Runs `job` on the calling thread while the core is parked, pausing a running core for it
    // and letting it run again after. False with a reason when the core does not park.
    bool run_parked(const std::function<void()>& job, std::string& error);
    // The run state, and the guest's position: read now while the core is parked, else as the
    // core left it at its last frame, so that the caller never reads a running guest.
    Status status();

private:
    bool wait_parked(std::unique_lock<std::mutex>& lock);

    std::function<bool()> run_frame_;
    std::function<Sample()> sample_;
    Sample last_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int32_t state_ = kPaused;
    bool parked_ = true;
    bool step_done_ = false;
    bool frame_reached_ = true;
    bool gone_ = false;
};

}  // namespace kelvarune

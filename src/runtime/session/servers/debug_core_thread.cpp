/*
 * Runs the guest frame by frame on one thread under orders from others. The orders travel in
 * state_, the answers in parked_, step_done_, frame_reached_ and gone_, all guarded by one mutex
 * and announced through one condition variable. body() releases the lock while a frame runs, so an
 * order given meanwhile is taken up after that frame.
 */
#include "runtime/session/servers/debug_core_thread.h"

#include <chrono>

namespace kelvarune {

namespace {

constexpr auto kParkedPoll = std::chrono::nanoseconds(4000000);
constexpr auto kPauseWait = std::chrono::nanoseconds(2000000000);

}  // namespace

void DebugCoreThread::body() {
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        parked_ = state_ == kPaused;
        if (parked_) cv_.notify_all();
        const auto until = std::chrono::steady_clock::now() + kParkedPoll;
        while (state_ == kPaused && cv_.wait_until(lock, until) != std::cv_status::timeout) {
        }
        // The order is copied, as state_ may change while the frame runs without the lock; the
        // copy tells below whether a step has to be answered.
        const int32_t s = state_;
        if (s == kQuit) break;
        if (s == kPaused) continue;
        parked_ = false;
        lock.unlock();
        const bool reached = run_frame_();
        const Sample sample = sample_();
        lock.lock();
        last_ = sample;
        if (s == kStepping) {
            frame_reached_ = reached;
            step_done_ = true;
            // A quit given during the step must not be overwritten.
            if (state_ != kQuit) state_ = kPaused;
            cv_.notify_all();
        } else if (!reached && state_ == kRunning) {
            state_ = kPaused;
            cv_.notify_all();
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    parked_ = false;
    gone_ = true;
    cv_.notify_all();
}

void DebugCoreThread::abandon() {
    std::lock_guard<std::mutex> lock(mutex_);
    parked_ = false;
    gone_ = true;
    cv_.notify_all();
}

bool DebugCoreThread::step_frame() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (gone_) return false;
    // Cleared before the order goes out, or the answer to an earlier step would end the wait at
    // once.
    step_done_ = false;
    state_ = kStepping;
    cv_.notify_all();
    cv_.wait(lock, [this] { return step_done_ || gone_; });
    return step_done_ && frame_reached_;
}

void DebugCoreThread::resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == kQuit) return;
    state_ = kRunning;
    cv_.notify_all();
}

bool DebugCoreThread::wait_parked(std::unique_lock<std::mutex>& lock) {
    if (state_ == kRunning) state_ = kPaused;
    cv_.notify_all();
    const auto until = std::chrono::steady_clock::now() + kPauseWait;
    // Both flags count: after resume() parked_ stays true until the core wakes, and after a pause
    // state_ is already kPaused while the frame still runs.
    return cv_.wait_until(lock, until, [this] { return (parked_ && state_ == kPaused) || gone_; }) && !gone_;
}

bool DebugCoreThread::pause() {
    std::unique_lock<std::mutex> lock(mutex_);
    return wait_parked(lock);
}

void DebugCoreThread::quit() {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = kQuit;
    cv_.notify_all();
}

bool DebugCoreThread::run_parked(const std::function<void()>& job, std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Noted first, because wait_parked turns kRunning into kPaused.
    const bool was_running = state_ == kRunning;
    if (!wait_parked(lock)) {
        error = gone_ ? "core thread is not running" : kNotParked;
        return false;
    }
    // Parked, the core waits for an order that only this caller's thread gives.
    lock.unlock();
    job();
    lock.lock();
    // An order given during the job, such as a quit, stands.
    if (was_running && state_ == kPaused) {
        state_ = kRunning;
        cv_.notify_all();
    }
    return true;
}

DebugCoreThread::Status DebugCoreThread::status() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Parked, the core waits for an order that only the caller's thread gives.
    if (parked_ && state_ == kPaused) last_ = sample_();
    return {state_, parked_, last_};
}

}  // namespace kelvarune

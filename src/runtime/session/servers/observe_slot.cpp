/*
 * Passes one request from the thread that calls submit to the one that calls serve, both meeting
 * under a single mutex and condition variable.
 */
#include "runtime/session/servers/observe_slot.h"

namespace kelvarune {

bool ObserveSlot::submit(Request request, std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (shutting_down_) {
        error = "shutting down";
        return false;
    }
    if (pending_) {
        error = "another request pending";
        return false;
    }
    // Points at this call's own parameter, so the slot must be cleared before the call returns,
    // either by serve() or below.
    pending_ = &request;
    cv_.wait(lock, [&] { return request.done || shutting_down_; });
    // A request served before the shutdown woke this thread still returns its result.
    if (!request.done) {
        pending_ = nullptr;
        error = "shutting down";
        return false;
    }
    error = request.error;
    return request.ok;
}

// The request is served under the lock, so its sender cannot give up on it half-way.
void ObserveSlot::serve(const Server& server) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending_ || pending_->done) return;
    Request& r = *pending_;
    r.ok = server(r, r.error);
    r.done = true;
    pending_ = nullptr;
    cv_.notify_all();
}

void ObserveSlot::shut_down() {
    std::lock_guard<std::mutex> lock(mutex_);
    shutting_down_ = true;
    cv_.notify_all();
}

}  // namespace kelvarune

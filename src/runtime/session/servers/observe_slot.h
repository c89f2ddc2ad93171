#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace kelvarune {

// The hand-off between the observe debug server's thread and the main thread, which alone runs
// the guest: one request at a time waits in the slot until the main thread serves it at its next
// host service, or until the session shuts down.
class ObserveSlot {
public:
    enum class Kind { kLoad = 0, kSave = 1, kJob = 2 };
    struct Request {
        Kind kind = Kind::kJob;
        std::string path;                 // save and load
        std::function<void()> job;        // a guest read or write of the server
        bool done = false;
        bool ok = false;
        std::string error;
    };
    // Carries out one request on the main thread: true on success, else false with the error.
    using Server = std::function<bool(Request& request, std::string& error)>;

    // Observe thread: waits until the request was served; false with the reason when it failed,
    // another one is pending or the session shuts down.
    bool submit(Request request, std::string& error);
    // Main thread: serves the pending request, if any, and wakes its sender.
    void serve(const Server& server);
    // Answers the waiting request and every later one "shutting down".
    void shut_down();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    Request* pending_ = nullptr;
    bool shutting_down_ = false;
};

}  // namespace kelvarune

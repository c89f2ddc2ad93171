/*
 * Starts one pthread with a chosen stack size and blocks until it ends, so the call is synchronous
 * for its caller. A pthread call that fails before the body runs is reported as text through fail.
 */
#include "runtime/core/host_thread.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace kelvarune {
namespace {

void* run_body(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
}

size_t page_rounded(size_t bytes) {
    const long page = sysconf(_SC_PAGESIZE);
    const size_t p = page > 0 ? static_cast<size_t>(page) : 4096;
    const size_t min_stack = PTHREAD_STACK_MIN;
    const size_t wanted = bytes < min_stack ? min_stack : bytes;
    // Rounds up to whole pages: with 4096-byte pages, a wanted 100000 gives 104095 / 4096 = 25
    // pages, 102400 bytes.
    return (wanted + p - 1) / p * p;
}

bool fail(std::string* error, const char* what, int code) {
    if (error) *error = std::string("host_thread: ") + what + ": " + std::strerror(code);
    return false;
}

}  // namespace

// Kept out of line so that frame 0 is this function's own.
__attribute__((noinline)) uintptr_t host_stack_position() {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

bool run_with_stack(size_t stack_bytes, const std::function<void()>& body, std::string* error) {
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) return fail(error, "cannot prepare a thread", rc);
    rc = pthread_attr_setstacksize(&attr, page_rounded(stack_bytes));
    if (rc != 0) {
        pthread_attr_destroy(&attr);
        return fail(error, "cannot give a thread that stack size", rc);
    }
    pthread_t thread;
    rc = pthread_create(&thread, &attr, run_body, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail(error, "cannot start a thread", rc);
    // The thread holds only a pointer to body, so this wait keeps the caller's object alive while
    // it runs.
    pthread_join(thread, nullptr);
    return true;
}

}  // namespace kelvarune

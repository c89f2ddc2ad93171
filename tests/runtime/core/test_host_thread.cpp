/*
 * Checks that a body handed to run_with_stack runs on a thread with at least the requested stack,
 * and that an impossible request returns false with a message and leaves the body alone. The stack
 * is measured twice: pthreads is asked for its size, and descend recurses through it while
 * host_stack_position tells how far it went down.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <string>

#include "runtime/core/host_thread.h"

namespace {

size_t current_stack_size() {
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
}

// Uses about `bytes` of stack and returns how far the stack position went down.
uintptr_t descend(size_t bytes, uintptr_t top) {
    volatile char frame[8192];
    frame[0] = 0;
    // Adding the volatile zero after the call keeps this from being a tail call that reuses one
    // frame. For 10 MiB it makes 1280 calls of 8 KiB each.
    if (bytes > sizeof frame) return descend(bytes - sizeof frame, top) + frame[0];
    return top - kelvarune::host_stack_position();
}

TEST(HostThread, RunsTheBodyOnAThreadWithTheChosenStack) {
    size_t size = 0;
    uintptr_t depth = 0;
    std::string error;
    ASSERT_TRUE(kelvarune::run_with_stack(
        16u << 20,
        [&] {
            size = current_stack_size();
            depth = descend(10u << 20, kelvarune::host_stack_position());
        },
        &error))
        << error;
    EXPECT_GE(size, 16u << 20);
    EXPECT_GE(depth, 10u << 20) << "deeper than the main thread's 8 MiB would allow";
}

TEST(HostThread, AStackThatCannotBeHadIsReportedAndTheBodyNotRun) {
    bool ran = false;
    std::string error;
    EXPECT_FALSE(kelvarune::run_with_stack(size_t{1} << 60, [&] { ran = true; }, &error));
    EXPECT_FALSE(ran);
    EXPECT_EQ(error.rfind("host_thread: ", 0), 0u) << error;
}

TEST(HostThread, TheStackPositionFallsWithEveryCall) {
    const uintptr_t here = kelvarune::host_stack_position();
    EXPECT_GT(descend(64 * 1024, here), 64u * 1024);
}

}  // namespace

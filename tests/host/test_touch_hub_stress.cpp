// The main thread (pump and frame drains) and the debug-server thread (touch commands and
// reports) on one hub at once. Built once more under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/touch/touch_commands.h"

namespace {

using kelvarune::TouchHub;

constexpr int kRounds = 3000;

TEST(TouchHubStress, PumpAndDebugThreadsShareTheHub) {
    TouchHub hub;
    std::atomic<bool> debug_done{false};
    std::atomic<int> bad_replies{0};
    std::atomic<uint64_t> frames_drained{0};

    std::thread debug([&] {
        const char* requests[] = {
            R"({"cmd":"touch_down","pointer":2,"x":30,"y":40})",
            R"({"cmd":"touch_move","pointer":2,"x":90,"y":40})",
            R"({"cmd":"touch_up","pointer":2,"x":90,"y":40})",
            R"({"cmd":"touch_tap","pointer":3,"x":100,"y":100,"hold_frames":1})",
            R"({"cmd":"touch_status"})",
            R"({"cmd":"touch_events","limit":8})",
            R"({"cmd":"touch_gestures","limit":8})",
            R"({"cmd":"key_synth","limit":8})",
            R"({"cmd":"touch_back"})",
        };
        std::string reply;
        for (int i = 0; i < kRounds; ++i) {
            for (const char* request : requests) {
                reply.clear();
                if (!kelvarune::touch_tcp_command(hub, request, reply) || reply.rfind("{\"ok\":true", 0) != 0) ++bad_replies;
            }
            // One round per drained frame at most, so pending input stays far below its bound.
            const uint64_t seen = frames_drained.load();
            while (frames_drained.load() == seen) std::this_thread::yield();
        }
        debug_done = true;
    });

    // The main thread: pump events, publish the layout, drain once per frame, record keys.
    uint64_t frame = 0;
    uint64_t delivered = 0, next_seq = 1;
    bool in_order = true;
    auto drain = [&] {
        const TouchHub::FrameBatch batch = hub.drain(++frame, kelvarune::touch_clock_ms());
        for (const auto& e : batch.events) in_order = in_order && e.seq == next_seq++;
        delivered += batch.events.size();
        hub.record_key_synth({frame, 0x3FF, 0x3FF, 0x3FF});
        ++frames_drained;
    };
    for (int i = 0; !debug_done || i < kRounds; ++i) {
        kelvarune::TouchEvent e;
        e.pointer = 1;
        e.phase = static_cast<uint8_t>(i % 3 == 0 ? kelvarune::kTouchDown : i % 3 == 1 ? kelvarune::kTouchMove : kelvarune::kTouchUp);
        e.dx = static_cast<float>(i % 500);
        e.t_ms = kelvarune::touch_clock_ms();
        hub.submit(e);
        hub.advance(kelvarune::touch_clock_ms());
        hub.take_host_actions();
        if (i % 100 == 0) hub.set_presentation(hub.presentation());
        drain();
    }
    debug.join();
    // Lift every pointer so that the script clock can stop, then let the last script finish.
    hub.cancel_all(kelvarune::touch_clock_ms());
    for (int i = 0; i < 100 && hub.script_active(); ++i) drain();
    drain();
    EXPECT_FALSE(hub.script_active());

    EXPECT_EQ(bad_replies.load(), 0);
    EXPECT_TRUE(in_order);
    const std::string status = hub.status_json();
    EXPECT_NE(status.find("\"events\":" + std::to_string(delivered) + ","), std::string::npos) << status;
    EXPECT_NE(status.find("\"synth_frames\":" + std::to_string(frame) + ","), std::string::npos) << status;
}

}  // namespace

// The touch hub: numbering and rings, reports, claims and host actions, scripts and their
// clock, drains, key-synthesis history and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "host/touch/touch_hub.h"

namespace {

using kelvarune::Gesture;
using kelvarune::KeySynthSample;
using kelvarune::TouchEvent;
using kelvarune::TouchHub;
using kelvarune::TouchPresentation;
using kelvarune::TouchScriptStep;

// The caller owns a new hub, separate from TouchHub::instance(), so sequence numbers start at 1 in
// each test.
std::unique_ptr<TouchHub> make_hub() { return std::make_unique<TouchHub>(); }

// Builds a finger event as a caller would submit it, leaving seq and frame to the hub. View
// coordinates are dx / 4 and dy / 4, matching the default presentation of 960x640 over 240x160.
// in_view is set to 1 whatever the position, so tests using this helper don't check the mapping.
TouchEvent event(uint8_t phase, int32_t pointer, float dx, float dy, uint32_t t_ms) {
    TouchEvent e;
    e.phase = phase;
    e.pointer = pointer;
    e.dx = dx;
    e.dy = dy;
    e.vx = dx / 4;
    e.vy = dy / 4;
    e.in_view = 1;
    e.t_ms = t_ms;
    return e;
}

Gesture gesture(uint8_t kind) {
    Gesture g;
    g.kind = kind;
    return g;
}

// Cuts a history report before its first bracket, leaving the counters, so a test on a full ring
// needn't spell out the entries.
std::string header_of(const std::string& report) { return report.substr(0, report.find('[')); }

TEST(TouchHub, NumbersEventsAndWrapsTheRing) {
    auto hub = make_hub();
    // Numbering starts at 1, so 0 for oldest and newest marks an empty history.
    EXPECT_EQ(hub->events_json(0, 0), R"({"ok":true,"total":0,"oldest":0,"newest":0,"events":[]})");
    hub->submit(event(kelvarune::kTouchDown, 3, 100, 60, 1234));
    EXPECT_EQ(hub->events_json(0, 0),
              R"({"ok":true,"total":1,"oldest":1,"newest":1,"events":[{"seq":1,"t_ms":1234,"frame":0,"pointer":3,)"
              R"("phase":"down","source":"finger","dx":100.0,"dy":60.0,"vx":25.00,"vy":15.00,"in_view":true}]})");
    // Adds 8192 moves to the one down, 8193 in all, which is one more than the ring holds. Event 1
    // is overwritten and the oldest becomes 2, while total keeps counting.
    for (int i = 1; i < 8193; ++i) hub->submit(event(kelvarune::kTouchMove, 3, float(i), 0, 2000));
    EXPECT_EQ(header_of(hub->events_json(0, 1)), R"({"ok":true,"total":8193,"oldest":2,"newest":8193,"events":)");
    // Asking for everything after 0 starts at the oldest surviving entry, not at the lost number
    // 1.
    EXPECT_NE(hub->events_json(0, 1).find(R"("events":[{"seq":2,)"), std::string::npos);
    // Entry 0 now holds the 8193rd event.
    EXPECT_NE(hub->events_json(8192, 5).find(R"([{"seq":8193,"t_ms":2000,"frame":0,"pointer":3,"phase":"move")"),
              std::string::npos);
    EXPECT_EQ(hub->events_json(8193, 5), R"({"ok":true,"total":8193,"oldest":2,"newest":8193,"events":[]})");
    // The largest possible value checks the edge where adding 1 to it would wrap to 0 and list the
    // whole ring.
    EXPECT_EQ(hub->events_json(~0ull, 5), R"({"ok":true,"total":8193,"oldest":2,"newest":8193,"events":[]})");
}

TEST(TouchHub, HistoryReportsHonourAfterAndLimit) {
    auto hub = make_hub();
    // 600 gestures exceed the 512 that a limit of 0 returns but still fit in the ring, so the
    // first cases test only the limit.
    for (int i = 0; i < 600; ++i) hub->submit_gesture(gesture(kelvarune::kGestureTap));
    struct Case {
        uint64_t after, limit;
        size_t count;
        const char* first;
    };
    // "after" is exclusive: 590 leaves 591 to 600, ten entries. A limit of 0 caps the list at 512,
    // and a limit above what remains, such as 100 after 599, returns just the one entry left.
    const Case cases[] = {
        {0, 0, 512, R"("gestures":[{"seq":1,)"},
        {0, 3, 3, R"("gestures":[{"seq":1,)"},
        {590, 0, 10, R"("gestures":[{"seq":591,)"},
        {599, 100, 1, R"("gestures":[{"seq":600,)"},
    };
    for (const Case& c : cases) {
        const std::string report = hub->gestures_json(c.after, c.limit);
        size_t count = 0;
        for (size_t at = report.find("{\"seq\""); at != std::string::npos; at = report.find("{\"seq\"", at + 1)) ++count;
        EXPECT_EQ(count, c.count) << c.after << "/" << c.limit;
        EXPECT_NE(report.find(c.first), std::string::npos) << c.after << "/" << c.limit;
    }
    // Brings the total to 4097, one past the gesture ring's 4096 entries, so the oldest becomes 2.
    for (int i = 600; i < 4097; ++i) hub->submit_gesture(gesture(kelvarune::kGestureTap));
    EXPECT_EQ(header_of(hub->gestures_json(0, 1)), R"({"ok":true,"total":4097,"oldest":2,"newest":4097,"gestures":)");
}

TEST(TouchHub, GestureEntriesAndStatusFormat) {
    auto hub = make_hub();
    Gesture g = gesture(kelvarune::kGestureSwipe);
    g.pointer = -2;
    g.t_ms = 77;
    g.x = 1.5f;
    g.y = 2.25f;
    g.start_x = 3;
    g.start_y = 4;
    // Velocities print with one decimal while positions get two. -12.25 is an exact tie and prints
    // as -12.2; 0.05f is stored slightly above 0.05 and prints as 0.1.
    g.velocity_x = -12.25f;
    g.velocity_y = 0.05f;
    g.duration_ms = 9;
    g.swipe = 9;  // no direction of that number
    g.fingers = 2;
    g.start_in_view = 1;
    // A source number without a name is reported as "unknown" instead of failing, just as an
    // undefined swipe direction becomes "none".
    g.source = 7;
    hub->submit_gesture(g);
    EXPECT_EQ(hub->gestures_json(0, 0),
              R"({"ok":true,"total":1,"oldest":1,"newest":1,"gestures":[{"seq":1,"kind":"swipe","t_ms":77,"frame":0,)"
              R"("pointer":-2,"x":1.50,"y":2.25,"start_x":3.00,"start_y":4.00,"velocity_x":-12.2,"velocity_y":0.1,)"
              R"("duration_ms":9,"swipe":"none","fingers":2,"start_in_view":true,"source":"unknown"}]})");
    // A gesture submitted directly raises only the gesture count; active_pointers stays 0 because
    // no touch event was seen. The remaining values are the default presentation.
    EXPECT_EQ(hub->status_json(),
              R"({"ok":true,"claims":0,"active_pointers":0,"script_pending":0,"script_clock":false,"events":0,)"
              R"("gestures":1,"synth_frames":0,"drawable":[960,640],"layout":[0,0,960,640],"view":[240,160],)"
              R"("margins":[0,0,0,0],"px_per_mm":6.000,"insets":[0,0,0,0]})");
    // Nearly every field gets a different value, so two swapped fields would show up in the report
    // below.
    TouchPresentation p{1280, 720, 10, 20, 1200, 680, 0, 248, 160, 4, 4, 0, 0, 0.1f, 1, 2, 3, 4};
    hub->set_presentation(p);
    hub->set_claims(0x22);
    hub->submit(event(kelvarune::kTouchDown, 1, 5, 5, 0));
    // A queued script counts as pending at once, but script_clock stays false until a drain starts
    // it.
    hub->queue_script({TouchScriptStep{}});
    EXPECT_EQ(hub->status_json(),
              R"({"ok":true,"claims":34,"active_pointers":1,"script_pending":1,"script_clock":false,"events":1,)"
              R"("gestures":1,"synth_frames":0,"drawable":[1280,720],"layout":[10,20,1200,680],"view":[248,160],)"
              R"("margins":[4,4,0,0],"px_per_mm":0.100,"insets":[1,2,3,4]})");
}

TEST(TouchHub, HostActionsFollowTheClaims) {
    struct Case {
        uint32_t claims;
        uint8_t kind;
        bool host_action;
    };
    // Claim 0x2 withholds only long press and 0x20 only back; each leaves the other's host action
    // in place. A three-finger tap becomes a host action even with every claim bit set. The last
    // three kinds don't become one even when nothing is claimed.
    const Case cases[] = {
        {0, kelvarune::kGestureLongPress, true},        {0x2, kelvarune::kGestureLongPress, false},
        {0x20, kelvarune::kGestureLongPress, true},     {0, kelvarune::kGestureBack, true},
        {0x20, kelvarune::kGestureBack, false},         {0x2, kelvarune::kGestureBack, true},
        {0xFFFFFFFF, kelvarune::kGestureThreeFingerTap, true}, {0, kelvarune::kGestureTwoFingerTap, false},
        {0, kelvarune::kGestureTap, false},             {0, kelvarune::kGestureCancel, false},
    };
    for (const Case& c : cases) {
        auto hub = make_hub();
        hub->set_claims(c.claims);
        hub->submit_gesture(gesture(c.kind));
        EXPECT_EQ(hub->take_host_actions().size(), c.host_action ? 1u : 0u) << int(c.kind) << " " << c.claims;
        // Taking the actions empties the list, so a second call must return nothing.
        EXPECT_TRUE(hub->take_host_actions().empty());
        // Recorded and delivered either way.
        EXPECT_EQ(hub->drain(1, 0).gestures.size(), 1u);
    }
    auto hub = make_hub();
    // Submits more back gestures than the list holds. It keeps the newest 64 of 70, so 0 to 5 are
    // dropped and the timestamps run from 6 to 69.
    for (int i = 0; i < 70; ++i) {
        Gesture g = gesture(kelvarune::kGestureBack);
        g.t_ms = static_cast<uint32_t>(i);
        hub->submit_gesture(g);
    }
    const auto actions = hub->take_host_actions();
    ASSERT_EQ(actions.size(), 64u);
    EXPECT_EQ(actions.front().t_ms, 6u);
    EXPECT_EQ(actions.back().t_ms, 69u);
}

TEST(TouchHub, LongPressFromAdvanceIsRecordedAndClaimable) {
    auto hub = make_hub();
    hub->set_claims(TouchHub::kClaimLongPress);
    hub->submit(event(kelvarune::kTouchDown, 1, 50, 50, 1000));
    // The default long press time is 450 ms: a finger down at 1000 has nothing to report at 1449
    // and becomes a long press at 1450.
    hub->advance(1449);
    EXPECT_EQ(hub->drain(1, 1449).gestures.size(), 0u);
    hub->advance(1450);
    const auto batch = hub->drain(2, 1460);
    // Exactly one gesture, although the drain runs at 1460 with the finger still down: a long
    // press is reported once per touch.
    ASSERT_EQ(batch.gestures.size(), 1u);
    EXPECT_EQ(batch.gestures[0].kind, kelvarune::kGestureLongPress);
    // The frame is stamped by the drain that delivers the gesture, not at the moment it was
    // recognised.
    EXPECT_EQ(batch.gestures[0].frame, 2u);
    EXPECT_TRUE(hub->take_host_actions().empty());
    // Cancelling ends the touch that is still held, which yields a cancel gesture and leaves no
    // active points.
    hub->cancel_all(1500);
    EXPECT_EQ(hub->drain(3, 1500).gestures.at(0).kind, kelvarune::kGestureCancel);
    EXPECT_TRUE(hub->points().empty());
}

TEST(TouchHub, DrainStampsFramesAndHandsOverPendingRecords) {
    auto hub = make_hub();
    // With no script running, a drain passes the given host time through as now_ms.
    const auto empty = hub->drain(5, 4321);
    EXPECT_TRUE(empty.events.empty());
    EXPECT_TRUE(empty.gestures.empty());
    EXPECT_TRUE(empty.points.empty());
    EXPECT_EQ(empty.now_ms, 4321u);

    hub->submit(event(kelvarune::kTouchDown, 1, 40, 40, 100));
    hub->submit(event(kelvarune::kTouchDown, 2, 80, 40, 110));
    // Pointer 2 lifts before the drain, so its events are delivered but only pointer 1 remains in
    // points, which lists the pointers still down.
    hub->submit(event(kelvarune::kTouchUp, 2, 80, 40, 120));
    const auto batch = hub->drain(9, 130);
    ASSERT_EQ(batch.events.size(), 3u);
    for (const TouchEvent& e : batch.events) EXPECT_EQ(e.frame, 9u);
    ASSERT_EQ(batch.points.size(), 1u);
    EXPECT_EQ(batch.points[0].pointer, 1);
    EXPECT_EQ(batch.now_ms, 130u);
    // The drain also writes its frame number into the history ring, so later reports show when an
    // event was delivered.
    EXPECT_NE(hub->events_json(0, 1).find(R"("frame":9)"), std::string::npos);
    EXPECT_TRUE(hub->drain(10, 140).events.empty());

    // Pending events keep the newest 8192; ring entries already overwritten keep their frame.
    for (int i = 0; i < 9000; ++i) hub->submit(event(kelvarune::kTouchMove, 1, 40, 40, 200));
    const auto many = hub->drain(11, 300);
    ASSERT_EQ(many.events.size(), 8192u);
    // 3 + 9000 events have been numbered, and the pending list keeps the last 8192, so the first
    // one delivered is 9003 - 8192 + 1 = 812.
    EXPECT_EQ(many.events.front().seq, 3u + 9000 - 8192 + 1);
    EXPECT_EQ(many.events.back().seq, 9003u);
}

TEST(TouchHub, ScriptsReleaseStepsOnTheirFrames) {
    auto hub = make_hub();
    // The steps are queued in reverse and must come out sorted by frame offset. The final 0 marks
    // the coordinates as view units, as the drawable values checked below show.
    hub->queue_script({{4, kelvarune::kTouchUp, 1, 120, 80, 0}, {0, kelvarune::kTouchDown, 1, 120, 80, 0}});
    EXPECT_TRUE(hub->script_active());
    // The first drain anchors the script: frame 100 becomes offset 0, and the script clock starts
    // from the host time, 5000.
    auto first = hub->drain(100, 5000);
    ASSERT_EQ(first.events.size(), 1u);
    EXPECT_EQ(first.events[0].phase, kelvarune::kTouchDown);
    EXPECT_EQ(first.events[0].t_ms, 5000u);
    EXPECT_EQ(first.events[0].source, kelvarune::kTouchFromTcp);
    // View (120,80) maps through the default scale of 4 to drawable (480,320).
    EXPECT_FLOAT_EQ(first.events[0].dx, 480);
    EXPECT_FLOAT_EQ(first.events[0].dy, 320);
    EXPECT_EQ(first.events[0].in_view, 1);
    EXPECT_EQ(first.now_ms, 5000u);
    for (uint64_t frame = 101; frame < 104; ++frame) {
        const auto batch = hub->drain(frame, 9999);
        EXPECT_TRUE(batch.events.empty());
        // Time comes from the frame distance to the anchor, rounded once, so rounding errors don't
        // add up: 5017, 5033 and 5050. The host time of 9999 is ignored.
        EXPECT_EQ(batch.now_ms, 5000 + uint32_t(std::lround((frame - 100) * 16.7427)));
    }
    // If this reached the gesture logic, the held finger would pass the long press time, and the
    // tap expected below would not come out.
    hub->advance(999999);  // host time steps wait while the script clock runs
    const auto last = hub->drain(104, 9999);
    ASSERT_EQ(last.events.size(), 1u);
    // Four frames are 4 * 16.7427 = 66.97 ms, which rounds to 67.
    EXPECT_EQ(last.events[0].t_ms, 5067u);
    ASSERT_EQ(last.gestures.size(), 1u);
    EXPECT_EQ(last.gestures[0].kind, kelvarune::kGestureTap);
    // Tail: no pointer down, so the clock stops at the next drain.
    const auto tail = hub->drain(105, 9999);
    EXPECT_EQ(tail.now_ms, 5084u);
    EXPECT_FALSE(hub->script_active());
    // With the script finished, now_ms follows the host time again.
    EXPECT_EQ(hub->drain(106, 9999).now_ms, 9999u);
}

TEST(TouchHub, ScriptClockRunsOnWhilePointersStayDown) {
    auto hub = make_hub();
    // The final 1 marks the coordinates as drawable pixels; the pointer is left down on purpose,
    // which keeps the script clock running after the last step.
    hub->queue_script({{0, kelvarune::kTouchDown, 7, 10, 10, 1}});
    EXPECT_EQ(hub->drain(1, 1000).now_ms, 1000u);
    uint32_t expected = 1000;
    bool long_pressed = false;
    for (uint64_t frame = 2; frame < 40; ++frame) {
        // Once no steps are left, the clock moves by a whole 17 ms per drain instead of being
        // computed from the anchor. After 38 drains that makes 1000 + 646 = 1646.
        expected += 17;
        const auto batch = hub->drain(frame, 1000);
        EXPECT_EQ(batch.now_ms, expected);
        for (const Gesture& g : batch.gestures) {
            EXPECT_EQ(g.kind, kelvarune::kGestureLongPress);
            // The press can only be noticed on a clock tick. The first tick at or beyond 450 ms is
            // 27 * 17 = 459, so the time is allowed one tick of slack.
            EXPECT_GE(g.t_ms - 1000, 450u);
            EXPECT_LT(g.t_ms - 1000, 450u + 17);
            long_pressed = true;
        }
    }
    EXPECT_TRUE(long_pressed);
    EXPECT_TRUE(hub->script_active());
    // A new script continues the clock and anchors at its own first drain.
    hub->queue_script({{2, kelvarune::kTouchUp, 7, 10, 10, 1}});
    // The drain that anchors the new script doesn't move the clock, even though the frame number
    // jumps from 39 to 50.
    EXPECT_EQ(hub->drain(50, 1000).now_ms, expected);
    const auto release = hub->drain(52, 1000);
    ASSERT_EQ(release.events.size(), 1u);
    // Frame 51 was never drained; the time still comes out right because it depends on the
    // distance of two frames: 2 * 16.7427 rounds to 33.
    EXPECT_EQ(release.events[0].t_ms, expected + 33);
    // Drawable 10 over the default scale of 4 gives 2.5.
    EXPECT_FLOAT_EQ(release.events[0].vx, 2.5f);
}

TEST(TouchHub, MapsBetweenDrawableAndView) {
    auto hub = make_hub();
    TouchPresentation p{1000, 700, 100, 50, 720, 480, 3, 240, 160, 0, 0, 0, 0, 10.0f, 0, 0, 0, 0};
    hub->set_presentation(p);
    struct Case {
        float x, y, vx, vy;
        bool in_view;
    };
    // Left and top edges belong to the view, right and bottom don't: x = 820 maps to (820 - 100) /
    // 3 = 240 and is outside, while 819.9 is still inside. Outside points are mapped without
    // clamping, so 99 becomes -1/3.
    const Case cases[] = {
        {100, 50, 0, 0, true},  {460, 290, 120, 80, true},        {819.9f, 529.9f, 239.96667f, 159.96667f, true},
        {820, 300, 240, 83.333336f, false}, {400, 530, 100, 160, false}, {99, 50, -1.0f / 3, 0, false},
    };
    for (const Case& c : cases) {
        // The -9 start values show that the outputs are written even when the result is false.
        float vx = -9, vy = -9;
        EXPECT_EQ(hub->drawable_to_view(c.x, c.y, &vx, &vy), c.in_view) << c.x << "," << c.y;
        EXPECT_NEAR(vx, c.vx, 1e-4);
        EXPECT_NEAR(vy, c.vy, 1e-4);
        float x = -9, y = -9;
        // The reverse mapping must restore the original point, including for points outside the
        // view.
        hub->view_to_drawable(c.vx, c.vy, &x, &y);
        EXPECT_NEAR(x, c.x, 1e-3);
        EXPECT_NEAR(y, c.y, 1e-3);
    }
    // Both outputs may be null when only the inside test is wanted.
    EXPECT_TRUE(hub->drawable_to_view(200, 100, nullptr, nullptr));
    EXPECT_FLOAT_EQ(hub->gesture_config().px_per_mm, 10);
    EXPECT_FLOAT_EQ(hub->gesture_config().view_per_px, 240.0f / 720);

    // A zero width leaves no scale to divide by. Every point then counts as outside, both mappings
    // write 0, and view_per_px falls back to 0.25.
    p.rect_w = 0;
    // NaN must not reach the gesture thresholds, since comparisons with it are false; the
    // configuration uses 0.5 instead.
    p.px_per_mm = std::nanf("");
    hub->set_presentation(p);
    float vx = -9, vy = -9, x = -9, y = -9;
    EXPECT_FALSE(hub->drawable_to_view(200, 100, &vx, &vy));
    hub->view_to_drawable(10, 10, &x, &y);
    EXPECT_EQ(vx, 0);
    EXPECT_EQ(vy, 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_FLOAT_EQ(hub->gesture_config().px_per_mm, 0.5f);
    EXPECT_FLOAT_EQ(hub->gesture_config().view_per_px, 0.25f);

    hub->set_timing(300, 650);
    EXPECT_EQ(hub->gesture_config().tap_ms, 300u);
    EXPECT_EQ(hub->gesture_config().long_press_ms, 650u);
}

TEST(TouchHub, KeySynthHistoryFiltersByFrame) {
    auto hub = make_hub();
    EXPECT_EQ(hub->key_synth_json(0, 0), R"({"ok":true,"total":0,"samples":[]})");
    // Sample f gets frame f * 10 and key value 0x3FE - f, so each entry is recognisable: frame 30
    // shows 1022 - 3 = 1019. The casts are needed because braces don't allow narrowing from 64
    // bits.
    for (uint64_t f = 1; f <= 5; ++f)
        hub->record_key_synth({f * 10, 0x3FF, uint16_t(0x3FE - f), uint16_t(0x3FE - f)});
    // Unlike "after" in the event and gesture reports, this bound is inclusive, so frame 30 itself
    // is listed.
    EXPECT_EQ(hub->key_synth_json(30, 0),
              R"({"ok":true,"total":5,"samples":[{"frame":30,"host":1023,"synth":1019,"composed":1019},)"
              R"({"frame":40,"host":1023,"synth":1018,"composed":1018},{"frame":50,"host":1023,"synth":1017,"composed":1017}]})");
    // The limit keeps the oldest matches, here frame 20.
    EXPECT_EQ(hub->key_synth_json(20, 1),
              R"({"ok":true,"total":5,"samples":[{"frame":20,"host":1023,"synth":1020,"composed":1020}]})");
    EXPECT_EQ(hub->key_synth_json(51, 0), R"({"ok":true,"total":5,"samples":[]})");
    // 16390 samples overfill the ring of 16384 by six, so the oldest one left is the seventh, at
    // frame 70.
    for (uint64_t f = 6; f <= 16390; ++f) hub->record_key_synth({f * 10, 0x3FF, 0x3FF, 0x3FF});
    EXPECT_NE(hub->key_synth_json(0, 1).find(R"("total":16390,"samples":[{"frame":70,)"), std::string::npos);
}

TEST(TouchHub, ResetKeepsPresentationAndTiming) {
    auto hub = make_hub();
    TouchPresentation p{640, 480, 0, 0, 640, 426, 0, 240, 160, 0, 0, 0, 0, 8.0f, 0, 0, 0, 0};
    hub->set_presentation(p);
    hub->set_timing(350, 650);
    hub->set_claims(0x2);
    hub->submit(event(kelvarune::kTouchDown, 1, 0, 0, 0));
    hub->submit_gesture(gesture(kelvarune::kGestureBack));
    hub->record_key_synth({1, 0, 0, 0});
    hub->queue_script({{0, kelvarune::kTouchDown, 2, 1, 1, 0}});
    // Releases the queued down and starts the script clock, so the reset has to stop a running
    // script with pointers held, not just drop a waiting one.
    hub->drain(1, 0);
    hub->reset_for_tests();
    // Claims, counters and script state are back at zero, while the presentation set above is
    // kept.
    EXPECT_EQ(hub->status_json(),
              R"({"ok":true,"claims":0,"active_pointers":0,"script_pending":0,"script_clock":false,"events":0,)"
              R"("gestures":0,"synth_frames":0,"drawable":[640,480],"layout":[0,0,640,426],"view":[240,160],)"
              R"("margins":[0,0,0,0],"px_per_mm":8.000,"insets":[0,0,0,0]})");
    EXPECT_EQ(hub->gesture_config().long_press_ms, 650u);
    EXPECT_FLOAT_EQ(hub->gesture_config().px_per_mm, 8);
    // The back gesture's host action was never taken, so an empty list here is the work of the
    // reset.
    EXPECT_TRUE(hub->take_host_actions().empty());
    EXPECT_TRUE(hub->drain(2, 0).gestures.empty());
    EXPECT_FALSE(hub->script_active());
    EXPECT_EQ(hub->events_json(0, 0), R"({"ok":true,"total":0,"oldest":0,"newest":0,"events":[]})");
    hub->submit(event(kelvarune::kTouchDown, 1, 0, 0, 0));
    // Numbering starts over at 1 after a reset.
    EXPECT_NE(hub->events_json(0, 0).find(R"({"seq":1,)"), std::string::npos);
}

TEST(TouchHub, DiagnosticsJoinTheFourReports) {
    auto hub = make_hub();
    hub->submit(event(kelvarune::kTouchDown, 1, 0, 0, 0));
    // The limits equal the sizes of the three rings, so the joined report holds each full history.
    // Building a report consumes nothing, which is why the parts can be requested again for
    // comparison.
    EXPECT_EQ(hub->diagnostics_json(), "{\"status\":" + hub->status_json() + ",\"events\":" +
                                           hub->events_json(0, 8192) + ",\"gestures\":" + hub->gestures_json(0, 4096) +
                                           ",\"key_synth\":" + hub->key_synth_json(0, 16384) + "}");
    // Repeated calls must return the same object.
    EXPECT_EQ(&TouchHub::instance(), &TouchHub::instance());
}

}  // namespace

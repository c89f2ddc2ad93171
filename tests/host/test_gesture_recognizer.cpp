// Gesture recognizer scenarios driven by timed pointer events, at the default 6 px/mm
// (tap slop 15 px, swipe 48 px and 720 px/s, long press 450 ms).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/touch/gesture_recognizer.h"

namespace {

using kelvarune::Gesture;
using kelvarune::GestureRecognizer;
using kelvarune::TouchEvent;

// d/m/u/c: pointer events, a: time step, C: cancel_all. Positions are drawable pixels;
// view positions are a quarter of them, as with the default presentation.
struct Step {
    // Selects the call that run makes for this step; the pointer events also take their phase
    // number from this letter.
    char op;
    // Milliseconds on one clock for every kind of step. Nothing sorts the steps, so a script can
    // also run time backwards.
    uint32_t t;
    // The time step and cancel_all steps name no pointer and no position, so a row such as {'a',
    // 450} leaves these at zero.
    int32_t pointer = 0;
    float x = 0, y = 0;
};

// Plays the steps in the given order against the caller's recognizer and collects every gesture
// into one list. The recognizer is taken by reference and is not reset, so a test can set its
// config beforehand, inspect its state afterwards or play several scripts in a row.
std::vector<Gesture> run(GestureRecognizer& r, const std::vector<Step>& steps) {
    std::vector<Gesture> out;
    for (const Step& s : steps) {
        if (s.op == 'a') {
            r.advance(s.t, out);
        } else if (s.op == 'C') {
            r.cancel_all(s.t, out);
        } else {
            TouchEvent e;
            e.t_ms = s.t;
            e.pointer = s.pointer;
            // The letter's place in "dmuc" is the phase number: d is 0, m is 1, u is 2 and c is 3.
            // The order of the string therefore has to follow the phase numbering. A letter
            // outside it would give npos, which the cast turns into 255.
            e.phase = static_cast<uint8_t>(std::string("dmuc").find(s.op));
            e.dx = s.x;
            e.dy = s.y;
            // Drawable and view positions differ by a factor of four, so a test can tell which of
            // the two a gesture field was filled from: x = 40 px arrives as 10 view units.
            e.vx = s.x / 4;
            e.vy = s.y / 4;
            // Every scripted event counts as inside the view, which is why the group test can
            // expect start_in_view to be 1.
            e.in_view = 1;
            r.on_event(e, out);
        }
    }
    return out;
}

// "kind", "swipe:<direction>" or "<multi kind>/<fingers>" per gesture, with "@pointer".
std::string describe(const std::vector<Gesture>& gestures) {
    // Turning the list into one line lets a single comparison check the kinds, their order, their
    // pointers and that nothing extra was emitted. No gestures give an empty string.
    std::string text;
    for (const Gesture& g : gestures) {
        if (!text.empty()) text += ' ';
        text += kelvarune::gesture_kind_name(g.kind);
        if (g.kind == kelvarune::kGestureSwipe) text += std::string(":") + kelvarune::swipe_direction_name(g.swipe);
        // The finger count is written out because the kind alone does not give it: ten fingers are
        // still a three_finger_tap, described as "three_finger_tap/10@9".
        if (g.kind == kelvarune::kGestureTwoFingerTap || g.kind == kelvarune::kGestureThreeFingerTap)
            text += "/" + std::to_string(g.fingers);
        text += "@" + std::to_string(g.pointer);
    }
    return text;
}

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    // The whole output in the form describe writes. An empty string means that the steps must
    // produce no gesture at all.
    const char* expected;
};

// Puts down pointers 0 to 10 one millisecond apart and lifts them in the same order from 100 ms
// on. Ten pointers are tracked, so pointer 10 is dropped at its down and its lift at 110 ms
// matches nothing. The group ends when pointer 9 lifts at 109 ms, which gives ten fingers and
// "@9".
std::vector<Step> eleven_fingers() {
    std::vector<Step> steps;
    // The fingers stand 20 px apart and lift where they landed, so none of them passes the slop
    // and spoils the group.
    for (int p = 0; p < 11; ++p) steps.push_back({'d', uint32_t(p), p, 100.0f + 20 * p, 100});
    for (int p = 0; p < 11; ++p) steps.push_back({'u', uint32_t(100 + p), p, 100.0f + 20 * p, 100});
    return steps;
}

// Each row checks one rule, often with a partner just across its limit, so a change of a threshold
// shows up in a named row.
TEST(GestureRecognizer, ScenariosProduceTheirGesturesInOrder) {
    // Some numbers behind the rows: a move of (11, 11) is 15.56 px long and so passes the 15 px
    // slop although neither axis does. The flick left covers 60 px in 48 ms, or 1250 px/s; the
    // diagonal one is equally long and fast but has no clear direction. In the slow row only the
    // samples at 100 and 190 ms are recent enough, and 40 px in 90 ms is about 444 px/s, under the
    // 720 needed. A group's time runs from its first down, so lifting at 440 ms taps and at 451 ms
    // does not.
    const Scenario scenarios[] = {
        {"release exactly at the slop taps", {{'d', 0, 1, 100, 100}, {'m', 50, 1, 115, 100}, {'u', 100, 1, 115, 100}}, "tap@1"},
        {"release just past the slop drags", {{'d', 0, 1, 100, 100}, {'u', 100, 1, 115.01f, 100}}, "drag_begin@1 drag_end@1"},
        {"slop is a circle", {{'d', 0, 1, 100, 100}, {'u', 100, 1, 111, 111}}, "drag_begin@1 drag_end@1"},
        {"long hold taps without a time step", {{'d', 0, 1, 10, 10}, {'u', 5000, 1, 10, 10}}, "tap@1"},
        {"long press once, no tap after",
         {{'d', 0, 1, 10, 10}, {'a', 449}, {'a', 450}, {'a', 900}, {'u', 1000, 1, 10, 10}},
         "long_press@1"},
        {"long press then moving far does nothing",
         {{'d', 0, 1, 10, 10}, {'a', 460}, {'m', 480, 1, 90, 10}, {'u', 500, 1, 90, 10}},
         "long_press@1"},
        {"moved and lifted in one event", {{'d', 0, 1, 0, 0}, {'u', 50, 1, 100, 0}}, "drag_begin@1 drag_end@1 swipe:right@1"},
        {"fast 10 mm flick left",
         {{'d', 0, 1, 100, 100}, {'m', 16, 1, 80, 100}, {'m', 32, 1, 60, 100}, {'u', 48, 1, 40, 100}},
         "drag_begin@1 drag_move@1 drag_end@1 swipe:left@1"},
        {"the same flick at 45 degrees",
         {{'d', 0, 1, 100, 100}, {'m', 16, 1, 85.86f, 85.86f}, {'m', 32, 1, 71.72f, 71.72f}, {'u', 48, 1, 57.57f, 57.57f}},
         "drag_begin@1 drag_move@1 drag_end@1"},
        {"a 2:1 ratio is clear", {{'d', 0, 1, 0, 0}, {'u', 40, 1, 60, 30}}, "drag_begin@1 drag_end@1 swipe:right@1"},
        {"just under 2:1 is not", {{'d', 0, 1, 0, 0}, {'u', 40, 1, 60, 30.5f}}, "drag_begin@1 drag_end@1"},
        {"upward swipe", {{'d', 0, 1, 50, 200}, {'m', 20, 1, 50, 150}, {'m', 30, 1, 50, 120}, {'u', 40, 1, 50, 100}},
         "drag_begin@1 drag_move@1 drag_end@1 swipe:up@1"},
        {"downward swipe", {{'d', 0, 1, 50, 0}, {'u', 40, 1, 55, 60}}, "drag_begin@1 drag_end@1 swipe:down@1"},
        {"too short for a swipe", {{'d', 0, 1, 0, 0}, {'u', 10, 1, 47, 0}}, "drag_begin@1 drag_end@1"},
        {"too slow for a swipe", {{'d', 0, 1, 0, 0}, {'m', 50, 1, 30, 0}, {'m', 100, 1, 60, 0}, {'u', 190, 1, 100, 0}},
         "drag_begin@1 drag_move@1 drag_end@1"},
        {"stale samples give no velocity and no swipe",
         {{'d', 0, 1, 0, 0}, {'m', 10, 1, 60, 0}, {'m', 20, 1, 100, 0}, {'u', 200, 1, 100, 0}},
         "drag_begin@1 drag_move@1 drag_end@1"},
        {"two fingers 150 ms apart",
         {{'d', 0, 1, 100, 100}, {'d', 150, 2, 200, 100}, {'u', 300, 1, 100, 100}, {'u', 440, 2, 200, 100}},
         "two_finger_tap/2@2"},
        {"two fingers 250 ms apart",
         {{'d', 0, 1, 100, 100}, {'d', 250, 2, 200, 100}, {'u', 300, 1, 100, 100}, {'u', 400, 2, 200, 100}}, ""},
        {"two fingers lifted too late",
         {{'d', 0, 1, 100, 100}, {'d', 100, 2, 200, 100}, {'u', 300, 1, 100, 100}, {'u', 451, 2, 200, 100}}, ""},
        {"two fingers, one moved",
         {{'d', 0, 1, 100, 100}, {'d', 50, 2, 200, 100}, {'m', 80, 2, 240, 100}, {'u', 100, 1, 100, 100},
          {'u', 120, 2, 240, 100}},
         ""},
        {"a finger that moved before the second landed spoils the group",
         {{'d', 0, 1, 100, 100}, {'m', 20, 1, 130, 100}, {'d', 40, 2, 200, 100}, {'u', 100, 1, 130, 100},
          {'u', 120, 2, 200, 100}},
         "drag_begin@1 cancel@1"},
        {"three fingers",
         {{'d', 0, 1, 100, 100}, {'d', 50, 2, 200, 100}, {'d', 100, 3, 300, 100}, {'u', 200, 3, 300, 100},
          {'u', 210, 1, 100, 100}, {'u', 220, 2, 200, 100}},
         "three_finger_tap/3@2"},
        {"two fingers, then a third before the group ends",
         {{'d', 0, 1, 100, 100}, {'d', 50, 2, 200, 100}, {'u', 80, 1, 100, 100}, {'d', 100, 3, 300, 100},
          {'d', 120, 1, 100, 100}, {'u', 200, 3, 300, 100}, {'u', 210, 1, 100, 100}, {'u', 220, 2, 200, 100}},
         "three_finger_tap/3@2"},
        {"long press interrupted by a second finger",
         {{'d', 0, 1, 100, 100}, {'a', 500}, {'d', 600, 2, 200, 100}, {'a', 2000}, {'u', 700, 2, 200, 100},
          {'u', 710, 1, 100, 100}},
         "long_press@1 cancel@1"},
        {"cancel_all while long-pressed", {{'d', 0, 1, 10, 10}, {'a', 500}, {'C', 600}}, "long_press@1 cancel@1"},
        {"cancel_all while held or in multi mode",
         {{'d', 0, 1, 10, 10}, {'C', 100}, {'d', 200, 1, 10, 10}, {'d', 210, 2, 90, 10}, {'C', 300}}, ""},
        {"cancel of a held pointer", {{'d', 0, 1, 10, 10}, {'c', 100, 1}, {'u', 200, 1, 10, 10}}, ""},
        {"cancel of a dragging pointer", {{'d', 0, 1, 10, 10}, {'m', 50, 1, 60, 10}, {'c', 100, 1}}, "drag_begin@1 cancel@1"},
        {"events of unknown pointers", {{'m', 0, 7, 10, 10}, {'u', 10, 7, 10, 10}, {'c', 20, 7}}, ""},
        {"eleventh pointer is ignored", eleven_fingers(), "three_finger_tap/10@9"},
        {"clock running backwards", {{'d', 1000, 1, 10, 10}, {'a', 500}, {'a', 1449}, {'a', 1450}}, "long_press@1"},
        {"second down of the same pointer restarts its timing",
         {{'d', 0, 1, 10, 10}, {'a', 400}, {'d', 300, 1, 12, 10}, {'a', 700}, {'a', 750}, {'u', 800, 1, 12, 10}},
         "long_press@1"},
        {"no long press in multi mode",
         {{'d', 0, 1, 10, 10}, {'d', 10, 2, 90, 10}, {'a', 1000}, {'u', 1100, 1, 10, 10}, {'a', 2000},
          {'u', 2100, 2, 90, 10}},
         ""},
    };
    for (const Scenario& s : scenarios) {
        // A new recognizer for each row, because some rows end with a finger still down, and that
        // finger would turn the next row's first touch into a group.
        GestureRecognizer r;
        EXPECT_EQ(describe(run(r, s.steps)), s.expected) << s.name;
    }
}

TEST(GestureRecognizer, DragEndAndSwipeCarryTheReleaseMotion) {
    GestureRecognizer r;
    // The move to 80 is 20 px from the start and begins the drag, the move to 60 is the drag move,
    // and the lift gives the drag end followed by the swipe.
    const auto out = run(r, {{'d', 1000, 4, 100, 100}, {'m', 1016, 4, 80, 100}, {'m', 1032, 4, 60, 100},
                             {'u', 1048, 4, 40, 100}});
    // Stops the test here on a wrong count, since out[2] and out[3] are read below.
    ASSERT_EQ(out.size(), 4u);
    const Gesture& end = out[2];
    // The samples span 48 ms and 60 px: -1250 px/s, a quarter of it in view units.
    EXPECT_FLOAT_EQ(end.velocity_x, -1250.0f * 0.25f);
    EXPECT_FLOAT_EQ(end.velocity_y, 0);
    EXPECT_EQ(end.t_ms, 1048u);
    EXPECT_EQ(end.duration_ms, 48u);
    // View coordinates are a quarter of the drawable ones: the release at 40 px is 10 and the
    // start at 100 px is 25.
    EXPECT_FLOAT_EQ(end.x, 10);
    EXPECT_FLOAT_EQ(end.start_x, 25);
    EXPECT_FLOAT_EQ(end.drawable_x, 40);
    EXPECT_FLOAT_EQ(end.start_drawable_x, 100);
    const Gesture& swipe = out[3];
    EXPECT_EQ(swipe.kind, kelvarune::kGestureSwipe);
    // The swipe repeats the values of the drag end that precedes it, so they must match exactly
    // and not just nearly.
    EXPECT_EQ(swipe.velocity_x, end.velocity_x);
    EXPECT_EQ(swipe.duration_ms, end.duration_ms);
    EXPECT_EQ(swipe.t_ms, end.t_ms);
    EXPECT_EQ(out[0].velocity_x, 0);  // only the release carries a velocity
}

TEST(GestureRecognizer, VelocityUsesOnlyTheLast100Ms) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        float velocity_x;  // view units per second
    };
    // The velocity is found by walking back from the release until a sample is more than 100 ms
    // old. In the second row the release at 200 ms reaches the sample at 100 ms but not the one at
    // 0, so 40 px in 100 ms give 400 px/s, or 100 view units per second. In the first row the
    // sample before the release is 180 ms old, which leaves nothing to measure against.
    const Case cases[] = {
        {"previous sample too old", {{'d', 0, 1, 0, 0}, {'m', 10, 1, 60, 0}, {'m', 20, 1, 100, 0}, {'u', 200, 1, 100, 0}}, 0},
        {"walk stops at the first old sample",
         {{'d', 0, 1, 0, 0}, {'m', 100, 1, 50, 0}, {'m', 150, 1, 70, 0}, {'u', 200, 1, 90, 0}},
         (90 - 50) * 1000.0f / 100 * 0.25f},
        {"history keeps six samples",
         {{'d', 0, 1, 0, 0}, {'m', 10, 1, 20, 0}, {'m', 20, 1, 40, 0}, {'m', 30, 1, 60, 0}, {'m', 40, 1, 80, 0},
          {'m', 50, 1, 100, 0}, {'m', 60, 1, 120, 0}, {'u', 70, 1, 140, 0}},
         (140 - 40) * 1000.0f / 50 * 0.25f},
    };
    for (const Case& c : cases) {
        GestureRecognizer r;
        const auto out = run(r, c.steps);
        ASSERT_FALSE(out.empty()) << c.name;
        // Points into out, so it is valid only within this pass of the loop.
        const Gesture* end = nullptr;
        for (const Gesture& g : out)
            if (g.kind == kelvarune::kGestureDragEnd) end = &g;
        // Has to be an ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(end, nullptr) << c.name;
        EXPECT_FLOAT_EQ(end->velocity_x, c.velocity_x) << c.name;
    }
}

TEST(GestureRecognizer, MultiFingerTapDescribesTheGroup) {
    GestureRecognizer r;
    // The second finger drifts 4 px before it lifts, which is inside the 15 px slop, so the group
    // still counts as a tap.
    const auto out = run(r, {{'d', 1000, 1, 100, 100}, {'d', 1150, 2, 200, 120}, {'u', 1300, 1, 100, 100},
                             {'u', 1400, 2, 204, 120}});
    ASSERT_EQ(out.size(), 1u);
    const Gesture& g = out[0];
    EXPECT_EQ(g.kind, kelvarune::kGestureTwoFingerTap);
    // Pointer and positions come from the finger that lifted last, here pointer 2 with its own
    // start at 200 px.
    EXPECT_EQ(g.pointer, 2);
    EXPECT_EQ(g.fingers, 2);
    EXPECT_EQ(g.t_ms, 1400u);
    // The duration belongs to the whole group: 1400 - 1000 from the first finger's down, not the
    // 250 ms that pointer 2 was held.
    EXPECT_EQ(g.duration_ms, 400u);
    EXPECT_FLOAT_EQ(g.drawable_x, 204);
    EXPECT_FLOAT_EQ(g.start_drawable_x, 200);
    EXPECT_FLOAT_EQ(g.x, 51);
    EXPECT_EQ(g.start_in_view, 1);
}

TEST(GestureRecognizer, SnapshotListsPointersStillDown) {
    GestureRecognizer r;
    run(r, {{'d', 0, 5, 40, 40}, {'d', 10, 6, 80, 80}, {'m', 20, 6, 120, 80}, {'u', 30, 5, 40, 40}, {'d', 40, 7, 8, 8},
            {'a', 1000}});
    // Starts with three entries so that a size of two afterwards shows that snapshot sets the
    // length itself and does not append.
    std::vector<kelvarune::TouchPointSnapshot> points(3);
    r.snapshot(points);
    ASSERT_EQ(points.size(), 2u);
    // Pointer 7 took the slot pointer 5 left, which comes first.
    EXPECT_EQ(points[0].pointer, 7);
    // The reused slot must carry the new pointer's down time, not the 0 that pointer 5 left
    // behind.
    EXPECT_EQ(points[0].down_ms, 40u);
    EXPECT_EQ(points[1].pointer, 6);
    EXPECT_FLOAT_EQ(points[1].x, 30);
    EXPECT_FLOAT_EQ(points[1].drawable_x, 120);
    EXPECT_FLOAT_EQ(points[1].start_x, 20);
    // Pointer 6 went from 80 to 120 px, 40 px and well past the slop. It is not long-pressed
    // despite the step to 1000 ms, because a second finger was down.
    EXPECT_EQ(points[1].moved, 1);
    EXPECT_EQ(points[1].long_pressed, 0);
    EXPECT_EQ(r.active_count(), 2);
}

TEST(GestureRecognizer, SlopAndSwipeScaleWithDensity) {
    GestureRecognizer r;
    // Twice the default density doubles every distance limit: the swipe now needs 96 px and 1440
    // px/s.
    r.config.px_per_mm = 12;  // slop 30 px
    EXPECT_EQ(describe(run(r, {{'d', 0, 1, 0, 0}, {'u', 50, 1, 29, 0}})), "tap@1");
    // 90 px in 50 ms is 1800 px/s, fast enough but shorter than 96 px. The 100 px of the next
    // check pass both limits. The recognizer can be reused here because each script ends with its
    // only finger lifted.
    EXPECT_EQ(describe(run(r, {{'d', 0, 1, 0, 0}, {'u', 50, 1, 90, 0}})), "drag_begin@1 drag_end@1");
    EXPECT_EQ(describe(run(r, {{'d', 0, 1, 0, 0}, {'u', 50, 1, 100, 0}})), "drag_begin@1 drag_end@1 swipe:right@1");
}

}  // namespace

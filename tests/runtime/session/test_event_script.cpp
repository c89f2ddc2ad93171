// The test-only event script: what a text parses to, and the entries it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/session/host/session_event_script.h"

namespace {

using kelvarune::EventScript;
using Action = EventScript::Action;

// The text splits at semicolons into six pieces, and the empty one between the two adjacent
// semicolons yields no step and no error, so five steps come back.
TEST(EventScript, ParsesEachActionInOrder) {
    std::vector<EventScript::Step> steps;
    std::string error;
    ASSERT_TRUE(EventScript::parse("3:down:X;3:up:X;;7:press:Shift+P;9:press:Escape;12:quit", steps, &error)) << error;
    ASSERT_EQ(steps.size(), 5u);
    // Two steps may share a frame, as both entries for frame 3 do, and they keep their order in
    // the text. Only the `Shift+` prefix sets `shift`.
    const struct {
        uint64_t frame;
        Action action;
        bool shift;
    } want[] = {{3, Action::kDown, false}, {3, Action::kUp, false}, {7, Action::kPress, true},
                {9, Action::kPress, false}, {12, Action::kQuit, false}};
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].frame, want[i].frame) << i;
        EXPECT_EQ(steps[i].action, want[i].action) << i;
        EXPECT_EQ(steps[i].shift, want[i].shift) << i;
    }
    // Scancodes are compared with each other, not with fixed numbers: down and up of X must agree,
    // while P and Escape must differ.
    EXPECT_NE(steps[0].scancode, 0);
    EXPECT_EQ(steps[0].scancode, steps[1].scancode);
    EXPECT_NE(steps[2].scancode, steps[3].scancode);
}

TEST(EventScript, ParsesFingersAtFractionsOfTheWindow) {
    std::vector<EventScript::Step> steps;
    std::string error;
    // The pair is x, then y, and both ends of the range 0 to 1 are accepted.
    ASSERT_TRUE(EventScript::parse("4:finger_down:0.25,1;6:finger_up:0,0.5", steps, &error)) << error;
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].action, Action::kFingerDown);
    EXPECT_FLOAT_EQ(steps[0].x, 0.25f);
    EXPECT_FLOAT_EQ(steps[0].y, 1.0f);
    EXPECT_EQ(steps[1].action, Action::kFingerUp);
    EXPECT_FLOAT_EQ(steps[1].x, 0.0f);
    EXPECT_FLOAT_EQ(steps[1].y, 0.5f);
}

TEST(EventScript, RefusesBadEntriesWhole) {
    // `entry` is the piece that the error must quote. It differs from `text` in one row: frame 4
    // after frame 9 goes backwards, so the second entry is blamed.
    const struct {
        const char* text;
        const char* entry;
    } rows[] = {
        {"x:down:X", "x:down:X"},         {"5:hold:X", "5:hold:X"},   {"5:down:NoSuchKey", "5:down:NoSuchKey"},
        {"5:down", "5:down"},             {"5:quit:X", "5:quit:X"},   {"9:down:X;4:up:X", "4:up:X"},
        {"-1:quit", "-1:quit"},           {":quit", ":quit"},         {"99999999999999999999:quit", "99999999999999999999:quit"},
        {"5:finger_down", "5:finger_down"}, {"5:finger_down:0.5", "5:finger_down:0.5"},
        {"5:finger_up:0.5,1.5", "5:finger_up:0.5,1.5"}, {"5:finger_up:0.5,x", "5:finger_up:0.5,x"},
    };
    for (const auto& r : rows) {
        std::vector<EventScript::Step> steps;
        std::string error;
        EXPECT_FALSE(EventScript::parse(r.text, steps, &error)) << r.text;
        EXPECT_EQ(error, std::string("event script: bad entry \"") + r.entry + "\"") << r.text;
        // A refusal leaves no partial script: in that two-entry row the valid `9:down:X` must not
        // remain in `steps` either.
        EXPECT_TRUE(steps.empty()) << r.text;
    }
}

}  // namespace

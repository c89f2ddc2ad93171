// The numbers and texts the lobby dialogs check before they ask the service for anything: the
// port field, and the input delay and prediction PLAY derives from the room's latencies.
#include <gtest/gtest.h>

#include <climits>

#include "launcher/ui/netplay/browser/lobby_port_rule.h"
#include "launcher/ui/netplay/lobby/lobby_match_rules.h"

namespace {

using namespace kelvarune::launcher;

// The whole text must be digits with a value from 1 to 65535. Leading zeros do not count against
// it, so the seven characters of 0065535 pass, while signs, blanks and trailing letters fail. The
// twenty-digit row exceeds even 64 bits, so the value must not be allowed to wrap into the range.
TEST(LobbyPortRule, AcceptsDigitsWithinThePortRange) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"7777", true}, {"1", true},      {"007", true},    {"65535", true},
        {"0", false},   {"000", false},   {"65536", false}, {"99999999999999999999", false},
        {"", false},    {nullptr, false}, {"77a", false},   {" 7777", false},
        {"-1", false},  {"+80", false},   {"7777 ", false}, {"0065535", true},
    };
    // The guard is for the nullptr row: streaming a null C string is undefined behaviour.
    for (const Case& c : cases) EXPECT_EQ(np_valid_port(c.text), c.valid) << (c.text ? c.text : "(null)");
}

// At 34 ms delay-sync needs two 33 ms steps, giving 2 + 3 = 5 frames; 528 ms is exactly 16 steps
// and gives 19, and 529 ms reaches the limit of 20. The INT_MAX rows catch rounding that overflows
// an int.
TEST(LobbyMatchRules, InputDelayFollowsTheWorstLatency) {
    struct Case {
        int latency_ms;
        bool rollback;
        int frames;
    };
    const Case cases[] = {
        // Unknown latencies come in as 0.
        {0, false, 4},
        {0, true, 4},
        {-5, false, 4},
        {-5, true, 4},
        // Delay-sync: ceil(L / 33) + 3, at most 20.
        {1, false, 4},
        {33, false, 4},
        {34, false, 5},
        {66, false, 5},
        {67, false, 6},
        {528, false, 19},
        {529, false, 20},
        {5000, false, 20},
        {INT_MAX, false, 20},
        // Rollback: the ladder's edges.
        {49, true, 4},
        {50, true, 5},
        {79, true, 5},
        {80, true, 7},
        {119, true, 7},
        {120, true, 8},
        {159, true, 8},
        {160, true, 9},
        {199, true, 9},
        {200, true, 10},
        {INT_MAX, true, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lobby_auto_input_delay(c.latency_ms, c.rollback), c.frames)
            << c.latency_ms << " ms, rollback " << c.rollback;
    }
}

// The delay is raised to at least 2 before four is added, and the sum is capped at 16: 1 gives 2 +
// 4 = 6, 13 gives 17 and so 16.
TEST(LobbyMatchRules, PredictionRunsFourFramesPastTheDelay) {
    const int cases[][2] = {{10, 14}, {13, 16}, {12, 16}, {20, 16}, {2, 6}, {1, 6}, {0, 6}, {-3, 6}, {4, 8}};
    for (const auto& c : cases) EXPECT_EQ(lobby_auto_input_prediction(c[0]), c[1]) << "delay " << c[0];
}

// Values outside the range move to the nearest limit: 2 to 20 for the delay, 2 to 16 for the
// prediction.
TEST(LobbyMatchRules, HandSetValuesStayInTheirRanges) {
    EXPECT_EQ(lobby_clamp_input_delay(1), 2);
    EXPECT_EQ(lobby_clamp_input_delay(21), 20);
    EXPECT_EQ(lobby_clamp_input_delay(6), 6);
    EXPECT_EQ(lobby_clamp_input_prediction(1), 2);
    EXPECT_EQ(lobby_clamp_input_prediction(17), 16);
    EXPECT_EQ(lobby_clamp_input_prediction(10), 10);
}

}  // namespace

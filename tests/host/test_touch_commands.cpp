// Touch commands of the debug connection: which lines are taken, the replies, and what
// reaches the hub.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/touch/touch_commands.h"

namespace {

using kelvarune::TouchHub;

// Serves both as the text put into the reply beforehand and as the expected value of rows that
// must be refused. It isn't JSON, so it can't be mistaken for one of the replies listed below.
constexpr const char* kRefused = "<not a touch command>";

// Folds both results of a command into one string, so a table row can expect either a reply or a
// refusal. The reply is filled with kRefused before the call, which makes a write by a refused
// command visible.
std::string ask(TouchHub& hub, const std::string& line) {
    std::string reply = kRefused;
    const bool taken = kelvarune::touch_tcp_command(hub, line, reply);
    if (!taken) {
        // This has to be an EXPECT: the ASSERT macros return without a value and don't compile in
        // a function that returns a string.
        EXPECT_EQ(reply, kRefused) << "a refused line must leave the reply alone: " << line;
    }
    return taken ? reply : kRefused;
}

// Drains frames first..last and returns "frame:phase@pointer" for every delivered event.
std::string drain_frames(TouchHub& hub, uint64_t first, uint64_t last) {
    std::string text;
    for (uint64_t f = first; f <= last; ++f) {
        // Host time stays at 1000 for every frame; steps are released by frame number, so the text
        // doesn't depend on milliseconds.
        for (const auto& e : hub.drain(f, 1000).events) {
            if (!text.empty()) text += ' ';
            text += std::to_string(f - first) + ":" + kelvarune::touch_phase_name(e.phase) + "@" + std::to_string(e.pointer);
        }
    }
    return text;
}

TEST(TouchCommands, RepliesToRequests) {
    struct Case {
        const char* request;
        const char* reply;
    };
    // The first seven rows are refused: other commands, broken JSON, trailing text, a non-object,
    // and names that only come close. Any name starting with "touch_" is taken, so an unknown one
    // gets an error reply instead. Step counts follow from the events: a tap is down and up, two
    // fingers double that, and a drag over three points is down, two moves and up, hence 4.
    // Replies containing (>=2) use the raw string delimiter x, since the )" inside them would
    // otherwise end the literal.
    const Case cases[] = {
        {R"({"cmd":"read","addr":1})", kRefused},
        {R"({"cmd":"read","label":"touch_status"})", kRefused},
        {R"({"cmd":"touch_status")", kRefused},
        {R"({"cmd":"touch_status"} x)", kRefused},
        {R"(["touch_status"])", kRefused},
        {R"({"cmd":"key_synthx"})", kRefused},
        {R"({"cmd":"touch"})", kRefused},
        {R"({"cmd":"touch_bogus"})", R"({"ok":false,"error":"unknown touch command"})"},
        {R"({"cmd":"touch_"})", R"({"ok":false,"error":"unknown touch command"})"},
        {R"({"cmd":"touch_tap","x":120,"y":80})", R"({"ok":true,"queued_steps":2})"},
        {R"({"cmd":"touch_long_press"})", R"({"ok":true,"queued_steps":2})"},
        {R"({"cmd":"touch_two_finger_tap"})", R"({"ok":true,"queued_steps":4})"},
        {R"({"cmd":"touch_three_finger_tap"})", R"({"ok":true,"queued_steps":6})"},
        {R"({"cmd":"touch_drag","points":[[10,10],[50,10],[90,10]]})", R"({"ok":true,"queued_steps":4})"},
        {R"({"cmd":"touch_drag","points":[[10,10]]})", R"x({"ok":false,"error":"touch_drag needs points:[[x,y],...] (>=2)"})x"},
        {R"({"cmd":"touch_drag","points":{"a":1}})", R"x({"ok":false,"error":"touch_drag needs points:[[x,y],...] (>=2)"})x"},
        {R"({"cmd":"touch_drag"})", R"x({"ok":false,"error":"touch_drag needs points:[[x,y],...] (>=2)"})x"},
        {R"({"cmd":"touch_drag","points":[[10,10],[50]]})", R"({"ok":false,"error":"touch_drag point must be [x,y]"})"},
        {R"({"cmd":"touch_drag","points":[[10,10],["5",1]]})", R"({"ok":false,"error":"touch_drag point must be [x,y]"})"},
        {R"({"cmd":"touch_script"})", R"({"ok":false,"error":"touch_script needs steps:[{f,phase,pointer,x,y}]"})"},
        {R"({"cmd":"touch_script","steps":{}})", R"({"ok":false,"error":"touch_script needs steps:[{f,phase,pointer,x,y}]"})"},
        {R"({"cmd":"touch_script","steps":[{"phase":"Down"}]})",
         R"({"ok":false,"error":"touch_script step needs phase down|move|up|cancel"})"},
        {R"({"cmd":"touch_script","steps":[1]})", R"({"ok":false,"error":"touch_script step needs phase down|move|up|cancel"})"},
        {R"({"cmd":"touch_script","steps":[]})", R"({"ok":true,"queued_steps":0})"},
        {R"({"cmd":"touch_down","x":1,"y":2})", R"({"ok":true})"},
        {R"({"cmd":"touch_back"})", R"({"ok":true})"},
        {"  {\"cmd\":\"touch_events\",\"since\":999}\r\n", R"({"ok":true,"total":0,"oldest":0,"newest":0,"events":[]})"},
        {R"({"cmd":"touch_gestures"})", R"({"ok":true,"total":0,"oldest":0,"newest":0,"gestures":[]})"},
        {R"({"cmd":"key_synth"})", R"({"ok":true,"total":0,"samples":[]})"},
    };
    for (const Case& c : cases) {
        // Each row gets its own hub; the history rows expect totals of 0, and script_active must
        // not reflect an earlier row's script.
        TouchHub hub;
        EXPECT_EQ(ask(hub, c.request), c.reply) << c.request;
        // Errors queue nothing.
        if (std::string(c.reply).find("\"ok\":false") != std::string::npos) {
            EXPECT_FALSE(hub.script_active()) << c.request;
        }
    }
    TouchHub hub;
    // The reply must be the hub's status report unchanged, so the test compares the two instead of
    // spelling out the format.
    EXPECT_EQ(ask(hub, R"({"cmd":"touch_status"})"), hub.status_json());
}

TEST(TouchCommands, ScriptedCommandsReleaseOnTheirFrames) {
    struct Case {
        const char* request;
        const char* released;  // frame offset:phase@pointer
    };
    // Holds and spacings of 0 are raised to one frame, so down and up never share a frame:
    // hold_frames 0 gives up at 1. By default a tap holds 4 frames and drag points lie 2 apart,
    // with the up one frame after the last move (0, 2, 4, 5). With frames_per_point 0 and
    // hold_end_frames 3 the move comes at 1 and the up at 1 + 3 = 4. Numbers may be strings, hex
    // included, and script steps may be listed out of order.
    const Case cases[] = {
        {R"({"cmd":"touch_tap","x":120,"y":80,"pointer":3})", "0:down@3 4:up@3"},
        {R"({"cmd":"touch_tap","hold_frames":0})", "0:down@0 1:up@0"},
        {R"({"cmd":"touch_tap","hold_frames":"0x3"})", "0:down@0 3:up@0"},
        {R"({"cmd":"touch_drag","points":[[10,10],[50,10],[90,10]],"pointer":2})", "0:down@2 2:move@2 4:move@2 5:up@2"},
        {R"({"cmd":"touch_drag","points":[[10,10],[50,10]],"frames_per_point":0,"hold_end_frames":3})", "0:down@0 1:move@0 4:up@0"},
        {R"({"cmd":"touch_two_finger_tap","x":20,"y":20})", "0:down@100 0:down@101 4:up@100 4:up@101"},
        {R"({"cmd":"touch_script","steps":[{"f":3,"phase":"up","pointer":5},{"f":0,"phase":"down","pointer":5},)"
         R"({"f":"2","phase":"move","pointer":5,"x":30}]})",
         "0:down@5 2:move@5 3:up@5"},
    };
    for (const Case& c : cases) {
        TouchHub hub;
        ask(hub, c.request);
        // Starting at 40 shows that offsets are anchored at the first drain after queueing, not at
        // frame 0.
        EXPECT_EQ(drain_frames(hub, 40, 50), c.released) << c.request;
    }
}

TEST(TouchCommands, GesturesFromScriptsReachTheHub) {
    struct Case {
        const char* request;
        const char* gestures;
        size_t host_actions;
    };
    // No claims are set, so long press, three-finger tap and back each leave one host action,
    // while taps, two-finger taps and drags leave none. A quick drag ends with drag_end followed
    // by swipe.
    const Case cases[] = {
        {R"({"cmd":"touch_tap","x":120,"y":80})", "tap", 0},
        {R"({"cmd":"touch_long_press","x":120,"y":80})", "long_press", 1},
        {R"({"cmd":"touch_two_finger_tap","x":100,"y":80})", "two_finger_tap", 0},
        {R"({"cmd":"touch_three_finger_tap","x":100,"y":80})", "three_finger_tap", 1},
        {R"({"cmd":"touch_drag","points":[[20,80],[60,80],[100,80]]})", "drag_begin drag_move drag_end swipe", 0},
        {R"({"cmd":"touch_back"})", "back", 1},
    };
    for (const Case& c : cases) {
        TouchHub hub;
        ask(hub, c.request);
        std::string kinds;
        // Host time is constant here, yet a long press still forms, because the running script
        // supplies its own clock. 59 drains span about 58 * 16.74 = 971 ms, well beyond the 450 ms
        // a long press needs by default.
        for (uint64_t f = 1; f < 60; ++f)
            for (const auto& g : hub.drain(f, 5000).gestures) kinds += (kinds.empty() ? "" : " ") + std::string(kelvarune::gesture_kind_name(g.kind));
        EXPECT_EQ(kinds, c.gestures) << c.request;
        // Must come after the drains: a scripted gesture, and so its host action, exists only once
        // its steps have been released.
        EXPECT_EQ(hub.take_host_actions().size(), c.host_actions) << c.request;
    }
}

TEST(TouchCommands, PointerEventsMapTheirSpace) {
    TouchHub hub;
    // The view's 240x160 covers a 720x480 rectangle at (100,50), so one view unit is 3 drawable
    // pixels.
    hub.set_presentation({1000, 700, 100, 50, 720, 480, 3, 240, 160, 0, 0, 0, 0, 6.0f, 0, 0, 0, 0});
    // Drawable input is mapped into the view: (460 - 100) / 3 = 120 and (290 - 50) / 3 = 80.
    ask(hub, R"({"cmd":"touch_down","pointer":4,"x":460,"y":290,"space":"drawable"})");
    // Without "space" the coordinates are view units: 240 * 3 + 100 = 820. Column 240 is one past
    // the last, so in_view is 0.
    ask(hub, R"({"cmd":"touch_move","pointer":4,"x":240,"y":10})");
    // An unknown space name is treated as view, giving -1 * 3 + 100 = 97, and the pointer may be a
    // string.
    ask(hub, R"({"cmd":"touch_up","pointer":"4","x":-1,"y":10,"space":"other"})");
    // Missing coordinates count as view (0,0), which is drawable (100,50).
    ask(hub, R"({"cmd":"touch_cancel","pointer":4})");
    const auto events = hub.drain(1, 0).events;
    // Stops the test on a wrong count, since the loop below indexes expected by the number of
    // events and would run past its four entries.
    ASSERT_EQ(events.size(), 4u);
    struct Expect {
        uint8_t phase;
        float dx, dy, vx, vy;
        uint8_t in_view;
    };
    const Expect expected[] = {
        {kelvarune::kTouchDown, 460, 290, 120, 80, 1},
        {kelvarune::kTouchMove, 820, 80, 240, 10, 0},
        {kelvarune::kTouchUp, 97, 80, -1, 10, 0},
        {kelvarune::kTouchCancel, 100, 50, 0, 0, 1},
    };
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].phase, expected[i].phase) << i;
        EXPECT_EQ(events[i].pointer, 4) << i;
        EXPECT_EQ(events[i].source, kelvarune::kTouchFromTcp) << i;
        EXPECT_FLOAT_EQ(events[i].dx, expected[i].dx) << i;
        EXPECT_FLOAT_EQ(events[i].dy, expected[i].dy) << i;
        EXPECT_FLOAT_EQ(events[i].vx, expected[i].vx) << i;
        EXPECT_FLOAT_EQ(events[i].vy, expected[i].vy) << i;
        EXPECT_EQ(events[i].in_view, expected[i].in_view) << i;
    }
}

TEST(TouchCommands, HistoryLimitsAcceptIntegerStrings) {
    TouchHub hub;
    // Moves are recorded even though pointer 1 never went down, giving sequence numbers 1 to 40.
    for (int i = 0; i < 40; ++i) ask(hub, R"({"cmd":"touch_move","pointer":1})");
    // Counts entries by their opening text; searching again from at + 1 steps past the match just
    // found.
    auto count = [](const std::string& report) {
        size_t n = 0;
        for (size_t at = report.find("{\"seq\""); at != std::string::npos; at = report.find("{\"seq\"", at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(ask(hub, R"({"cmd":"touch_events","limit":"0x10"})")), 16u);
    // A limit of 0 doesn't mean no entries: all 40 come back.
    EXPECT_EQ(count(ask(hub, R"({"cmd":"touch_events","limit":0})")), 40u);
    // Fractions are cut off, so 2.9 acts as 2 out of the five events after 35.
    EXPECT_EQ(count(ask(hub, R"({"cmd":"touch_events","since":35,"limit":2.9})")), 2u);
    // "since" is exclusive and the limit keeps the oldest matches, so the list starts at 36.
    EXPECT_NE(ask(hub, R"({"cmd":"touch_events","since":35,"limit":2})").find(R"([{"seq":36,)"), std::string::npos);
    hub.record_key_synth({7, 0x3FF, 0x3FE, 0x3FE});
    hub.record_key_synth({9, 0x3FF, 0x3FF, 0x3FF});
    // The frame filter drops the sample of frame 7 from the list, but total still counts both.
    EXPECT_EQ(ask(hub, R"({"cmd":"key_synth","since_frame":8})"),
              R"({"ok":true,"total":2,"samples":[{"frame":9,"host":1023,"synth":1023,"composed":1023}]})");
}

TEST(TouchCommands, TheProcessHubAnswersTheServerHook) {
    // The two-argument overload works on the shared instance, which outlives this test. Resetting
    // before and after keeps state from passing between tests in the same process.
    TouchHub::instance().reset_for_tests();
    std::string reply;
    ASSERT_TRUE(kelvarune::touch_tcp_command(R"({"cmd":"touch_back"})", reply));
    EXPECT_EQ(reply, R"({"ok":true})");
    // Back is unclaimed after the reset, so exactly one host action shows that the command reached
    // this instance.
    EXPECT_EQ(TouchHub::instance().take_host_actions().size(), 1u);
    TouchHub::instance().reset_for_tests();
}

}  // namespace

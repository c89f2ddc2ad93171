// The session's scripted inputs: key-input traces, the assist script and RAM cheats.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gba/bus/gba_bus.h"
#include "runtime/session/input/session_assist.h"
#include "runtime/session/input/session_cheats.h"
#include "runtime/session/input/session_input_trace.h"
#include "support/files/scratch_dir.h"

namespace {

using kelvarune::AssistRequests;
using kelvarune::AssistScript;
using kelvarune::AssistScriptEvent;
using kelvarune::InputReplay;
using kelvarune::InputTraceEvent;

// `events` is compared only for accepted texts and `bad_line` only for refused ones.
struct TraceCase {
    const char* text;
    bool ok;
    const char* bad_line;  // when refused
    size_t events;
};

// Frames may repeat but not go back, so 5 after 10 is refused. Keys need the 0x prefix and must
// fit in ten bits, which makes 0x0400 the first value too large. A text of comments alone is valid
// and gives no events.
const TraceCase kTraceCases[] = {
    {"# kelvarune-keyinput-v1\n# frame,keyinput_active_low\n3,0x03FF\n7,0x03FE\n", true, "", 2},
    {"\n#comment\n\n0,0x3fe\n0,0x3FD\n", true, "", 2},  // equal frames and lower-case digits are fine
    {"10,0x03FF\n5,0x03FE\n", false, "5,0x03FE", 0},
    {"1,0x0400\n", false, "1,0x0400", 0},
    {"1,0x03FF\nx\n", false, "x", 0},
    {"1,03FF\n", false, "1,03FF", 0},
    {"# only comments\n", true, "", 0},
};

TEST(InputTrace, ParserTable) {
    for (const TraceCase& c : kTraceCases) {
        std::istringstream in(c.text);
        std::vector<InputTraceEvent> events;
        std::string bad;
        EXPECT_EQ(kelvarune::parse_input_trace(in, events, bad), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(events.size(), c.events) << c.text;
        } else {
            EXPECT_EQ(bad, c.bad_line) << c.text;
        }
    }
}

TEST(InputTrace, ReplayHoldsTheLatestReachedEventAndNothingBeforeTheFirst) {
    // Frames 100 and 101 both give 0x3FE because an event holds until the next one is reached.
    InputReplay replay({{100, 0x3FE}, {102, 0x3FD}, {102, 0x3FB}, {200, 0x3F7}});
    EXPECT_FALSE(replay.due(0).has_value());
    EXPECT_FALSE(replay.due(99).has_value());
    EXPECT_EQ(replay.due(100), 0x3FE);
    EXPECT_EQ(replay.due(101), 0x3FE);
    EXPECT_EQ(replay.due(102), 0x3FB) << "two events in one frame: the later wins";
    EXPECT_EQ(replay.due(199), 0x3FB);
    EXPECT_EQ(replay.due(5000), 0x3F7);
    // After frame 5000 the position rests on the event of frame 200, which frame 50 has not
    // reached, so there is no answer.
    EXPECT_FALSE(replay.due(50).has_value()) << "the position never moves back to an earlier event";
}

TEST(InputTrace, RecorderWritesTheHeaderAndOneLinePerChange) {
    kvtest::ScratchDir dir;
    {
        // The block ends the recorder's life before the file is read, so the recording is finished
        // by then.
        kelvarune::InputTraceRecorder recorder;
        ASSERT_TRUE(recorder.open(dir.file("keys.txt")));
        recorder.record(4, 0x3FF);
        // The keys are the same as at frame 4, so frame 5 gets no line. The repeated call at frame
        // 9 is dropped in the same way.
        recorder.record(5, 0x3FF);
        recorder.record(9, 0x2FE);
        recorder.record(9, 0x2FE);
        recorder.record(12, 0x3FF);
    }
    EXPECT_EQ(dir.read("keys.txt"),
              "# kelvarune-keyinput-v1\n# frame,keyinput_active_low\n4,0x03FF\n9,0x02FE\n12,0x03FF\n");
    std::istringstream back(dir.read("keys.txt"));
    std::vector<InputTraceEvent> events;
    std::string bad;
    ASSERT_TRUE(kelvarune::parse_input_trace(back, events, bad)) << "what the recorder writes, the reader takes";
    EXPECT_EQ(events.size(), 3u);
}

struct AssistCase {
    const char* text;
    bool ok;
    const char* bad_entry;
};

// An entry is a count, a colon and an action. Counts start at 1 and may repeat but not fall, and
// slots run from 1 to 10. One trailing semicolon is fine, but an empty entry in the middle is
// refused. The twenty nines exceed 64 bits and must be refused, not wrapped.
const AssistCase kAssistCases[] = {
    {"60:save3;60:load3;120:fast_on", true, ""},
    {"1:fast_off;2:rewind;3:save10;", true, ""},
    {"0:fast_on", false, "0:fast_on"},
    {"60:save11", false, "60:save11"},
    {"60:save", false, "60:save"},
    {"30:rewind;20:rewind", false, "20:rewind"},
    {"5:rewind;;6:rewind", false, ""},
    {"5:load0", false, "5:load0"},
    {"+5:rewind", false, "+5:rewind"},
    {"5 :rewind", false, "5 :rewind"},
    {"5:save3x", false, "5:save3x"},
    {"5:Rewind", false, "5:Rewind"},
    {"rewind", false, "rewind"},
    {"99999999999999999999:rewind", false, "99999999999999999999:rewind"},
};

TEST(AssistScript, ParserTable) {
    for (const AssistCase& c : kAssistCases) {
        std::vector<AssistScriptEvent> events;
        // Starts as "unset" because one refused row expects an empty entry; an untouched string
        // would otherwise look like the right answer.
        std::string bad = "unset";
        EXPECT_EQ(kelvarune::parse_assist_script(c.text, events, bad), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(bad, c.bad_entry) << c.text;
        }
    }
    std::vector<AssistScriptEvent> events;
    std::string bad;
    ASSERT_TRUE(kelvarune::parse_assist_script("60:save3;61:load10", events, bad));
    EXPECT_EQ(events[0].kind, AssistScriptEvent::kSave);
    EXPECT_EQ(events[0].slot, 3);
    EXPECT_EQ(events[1].kind, AssistScriptEvent::kLoad);
    EXPECT_EQ(events[1].slot, 10);
    // The event keeps the action as written, beside its kind and slot.
    EXPECT_EQ(events[1].action, "load10");
}

TEST(AssistScript, EventsFireAtTheirHostServiceCount) {
    std::vector<AssistScriptEvent> events;
    std::string bad;
    ASSERT_TRUE(kelvarune::parse_assist_script("3:fast_on;3:save2;5:fast_off;5:rewind;6:load4", events, bad));
    AssistScript script(std::move(events));
    AssistRequests r;
    testing::internal::CaptureStdout();
    // Pumps count from 1, so the first two calls reach no event and the third fires both entries
    // for 3.
    script.pump(r);
    script.pump(r);
    EXPECT_FALSE(r.fast_forward);
    script.pump(r);
    EXPECT_TRUE(r.fast_forward);
    EXPECT_EQ(r.save_slot, 2);
    // Cleared as if the request had been served, so the checks after the later pumps can show that
    // save2 does not fire twice.
    r.save_slot = 0;
    script.pump(r);
    // Nothing is due at 4; fast-forward is a state that lasts until fast_off, not a one-time
    // request.
    EXPECT_TRUE(r.fast_forward);
    script.pump(r);
    // Both events for 5 take effect in this one pump.
    EXPECT_FALSE(r.fast_forward);
    EXPECT_TRUE(r.rewind);
    EXPECT_EQ(r.save_slot, 0);
    script.pump(r);
    EXPECT_EQ(r.load_slot, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "assist_script_event pump=3 action=fast_on\nassist_script_event pump=3 action=save2\n"
              "assist_script_event pump=5 action=fast_off\nassist_script_event pump=5 action=rewind\n"
              "assist_script_event pump=6 action=load4\n");
}

struct CheatCase {
    const char* entry;
    bool accepted;
    const char* message;  // the line on standard error for a refused entry
};

// An entry is a hex address, a width in bits and a hex value. The whole write must lie in RAM: 16
// bits at 0203FFFE end on the last byte of EWRAM, while at 0203FFFF the second byte falls outside.
// The address of all Fs would wrap round to a small number if the width were simply added.
const CheatCase kCheatCases[] = {
    {"02000010:8:1234", true, ""},
    {"0203FFFE:16:BEEF", true, ""},
    {"0x03007FFC:32:DEADBEEF", true, ""},
    {"0203FFFF:16:1", false, "cheat outside RAM ignored"},
    {"03008000:8:1", false, "cheat outside RAM ignored"},
    {"02040000:8:1", false, "cheat outside RAM ignored"},  // a mirror of EWRAM
    {"FFFFFFFFFFFFFFFF:32:1", false, "cheat outside RAM ignored"},
    {"04000000:16:1", false, "cheat outside RAM ignored"},
    {"02000000:12:1", false, "invalid cheat ignored"},
    {"02000000:8", false, "invalid cheat ignored"},
    {"zz", false, "invalid cheat ignored"},
};

TEST(Cheats, ParserTable) {
    auto bus = std::make_unique<gba::GbaBus>();
    for (const CheatCase& c : kCheatCases) {
        testing::internal::CaptureStderr();
        const std::vector<kelvarune::Cheat> cheats = kelvarune::parse_cheats(c.entry, *bus);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(cheats.size(), c.accepted ? 1u : 0u) << c.entry;
        if (!c.accepted) {
            // The refused entry is quoted in full, so a user with a long list can see which one
            // was dropped.
            EXPECT_NE(err.find(std::string("[kelvarune:runtime] ") + c.message + ": " + c.entry + "\n"),
                      std::string::npos)
                << err;
        }
        // The summary line appears even when the only entry was refused, with a count of 0.
        EXPECT_NE(err.find(c.accepted ? "cheats=ENABLED count=1 (validation only)\n"
                                      : "cheats=ENABLED count=0 (validation only)\n"),
                  std::string::npos)
            << err;
    }
}

TEST(Cheats, WritesAreLittleEndianInListOrderAndEmptyEntriesAreSilent) {
    auto bus = std::make_unique<gba::GbaBus>();
    testing::internal::CaptureStderr();
    const std::vector<kelvarune::Cheat> cheats =
        kelvarune::parse_cheats("02000010:8:1234;;03000004:32:A1B2C3D4;03000005:8:77;", *bus);
    const std::string err = testing::internal::GetCapturedStderr();
    // The list splits into five pieces, two of them empty. The three real ones are counted, and
    // the empty ones cause no message.
    EXPECT_EQ(err, "[kelvarune:runtime] cheats=ENABLED count=3 (validation only)\n");
    // No bus is passed here: the cheats already know where to write from parsing, so the bus they
    // were parsed against must still exist.
    kelvarune::write_cheats(cheats);
    EXPECT_EQ(bus->ewram[0x10], 0x34) << "width 8 keeps the low byte";
    EXPECT_EQ(bus->ewram[0x11], 0x00);
    // A1B2C3D4 is stored from 03000004 as D4 C3 B2 A1, and the cheat for 03000005 then replaces C3
    // with 77.
    const uint8_t expected[4] = {0xD4, 0x77, 0xB2, 0xA1};  // the later cheat wins its byte
    for (int k = 0; k < 4; ++k) EXPECT_EQ(bus->iwram[4 + k], expected[k]) << k;
}

}  // namespace

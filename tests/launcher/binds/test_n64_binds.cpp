// The N64 runners' input.cfg: the strict line grammar, the single-binding rule of index 0, the
// file as written (cleared entries kept as "none"), out-of-range calls and the short labels.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "launcher/binds/stores/n64_binds.h"
#include "support/files/golden_file.h"
#include "support/files/scratch_dir.h"

namespace {

// The values are the device numbers the store's functions take, so the order matters.
enum : int { kKb, kPad };
// The first five inputs in the store's order. Later ones are passed as plain numbers: 10 is C_UP,
// and 18 is one past the last.
enum : int { kA, kB, kZ, kStart, kDpadUp };

// One binding as the store returns it. An empty entry is {0, -1}; kind 1 is a key, 2 a button, 3
// and 4 an axis in the positive and negative direction, and 5 to 7 the joybtn, joyaxis+ and
// joyaxis- forms of the file.
struct Entry {
    int32_t kind;
    int32_t value;
    bool operator==(const Entry& o) const { return kind == o.kind && value == o.value; }
};

// Lets a failed EXPECT_EQ print the pair in readable form. It must share the namespace of Entry
// for GoogleTest to find it.
std::ostream& operator<<(std::ostream& os, const Entry& e) { return os << "{" << e.kind << ", " << e.value << "}"; }

class N64Binds : public testing::Test {
protected:
    std::string path() const { return dir.file("input.cfg"); }
    // The text is written before init because init is what reads it. Init starts again from the
    // defaults, so a test may call this repeatedly without earlier text showing through.
    void open(const std::string& text) {
        dir.write("input.cfg", text);
        lks_n64_binds_init(path().c_str());
    }
    // Starts from {7, 7}, which no test expects, so a store call that fails to write its results
    // is noticed.
    Entry get(int device, int input, int index) const {
        Entry e{7, 7};
        lks_n64_binds_get(path().c_str(), device, input, index, &e.kind, &e.value);
        return e;
    }
    kvtest::ScratchDir dir;
};

TEST_F(N64Binds, WithoutAFileTheDefaultsStandAndNothingIsWritten) {
    lks_n64_binds_init(path().c_str());
    EXPECT_EQ(get(kKb, kZ, 1), (Entry{1, SDL_SCANCODE_SPACE}));
    EXPECT_EQ(get(kKb, kA, 0), (Entry{1, SDL_SCANCODE_X}));
    // A has no second default key, unlike Z, and the free place reads as the empty entry.
    EXPECT_EQ(get(kKb, kA, 1), (Entry{0, -1}));
    EXPECT_EQ(get(kPad, kZ, 1), (Entry{3, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}));
    EXPECT_EQ(get(kPad, 10, 0), (Entry{4, SDL_CONTROLLER_AXIS_RIGHTY})) << "C_UP is the right stick up";
    EXPECT_FALSE(dir.exists("input.cfg"));
}

TEST_F(N64Binds, TheFileAsWrittenHoldsEveryEntry) {
    lks_n64_binds_init(path().c_str());
    // Init alone leaves no file. Resetting the keyboard makes the store write one while the values
    // are still the defaults.
    lks_n64_binds_reset_device(path().c_str(), kKb);
    const std::string diff =
        kvtest::compare_with_golden(dir.read("input.cfg"), "launcher/binds/golden/n64_input_cfg_default.cfg");
    EXPECT_TRUE(diff.empty()) << diff;
}

TEST_F(N64Binds, OnlyLinesOfTheExactGrammarAreTaken) {
    // The sign of a refused line: A keeps its default X. Names and kinds are case-sensitive,
    // spaces are not tolerated and only indexes 0 and 1 exist. A trailing carriage return is
    // accepted, as are negative numbers, so axis+:-2 gives {3, -2}.
    const Entry kDefaultA = {1, SDL_SCANCODE_X};
    const struct {
        const char* line;
        int device, input, index;
        Entry expected;
    } cases[] = {
        {"kb.A.0=key:4", kKb, kA, 0, {1, 4}},
        {"kb.A.0=key:4\r", kKb, kA, 0, {1, 4}},
        {"KB.A.0=key:4", kKb, kA, 0, kDefaultA},
        {"kb.a.0=key:4", kKb, kA, 0, kDefaultA},
        {"kb.A.0 = key:4", kKb, kA, 0, kDefaultA},
        {"kb.A.0= key:4", kKb, kA, 0, kDefaultA},
        {" kb.A.0=key:4", kKb, kA, 0, kDefaultA},
        {"kb.A.0=Key:4", kKb, kA, 0, kDefaultA},
        {"kb.A.0=key", kKb, kA, 0, kDefaultA},
        {"kb.A.0=key:x", kKb, kA, 0, kDefaultA},
        {"kb.A.2=key:4", kKb, kA, 0, kDefaultA},
        {"kb.A=key:4", kKb, kA, 0, kDefaultA},
        {"kb.DPAD.UP.0=key:4", kKb, kDpadUp, 0, {1, SDL_SCANCODE_UP}},
        {"#kb.A.0=key:4", kKb, kA, 0, kDefaultA},
        {"joy.A.0=key:4", kKb, kA, 0, kDefaultA},
        {"kb.A.0=none", kKb, kA, 0, {0, -1}},
        {"kb.A.0=button:3", kKb, kA, 0, {2, 3}},
        {"pad.Z.1=axis-:3", kPad, kZ, 1, {4, 3}},
        {"pad.Z.1=axis+:-2", kPad, kZ, 1, {3, -2}},
        {"pad.B.0=joybtn:9", kPad, kB, 0, {5, 9}},
        {"pad.B.0=joyaxis+:7", kPad, kB, 0, {6, 7}},
        {"pad.B.0=joyaxis-:1", kPad, kB, 0, {7, 1}},
    };
    for (const auto& c : cases) {
        open(std::string(c.line) + "\n");
        EXPECT_EQ(get(c.device, c.input, c.index), c.expected) << c.line;
    }
}

TEST_F(N64Binds, AnInputNamedOnlyAtIndexZeroKeepsOneBinding) {
    // Z has two default keys, but naming only index 0 drops the second: the result is {1, 4} and
    // {0, -1}, with no Space left over.
    open("kb.Z.0=key:4\n");
    EXPECT_EQ(get(kKb, kZ, 0), (Entry{1, 4}));
    EXPECT_EQ(get(kKb, kZ, 1), (Entry{0, -1}));
    EXPECT_EQ(get(kKb, kStart, 1), (Entry{1, SDL_SCANCODE_KP_ENTER})) << "other inputs keep both defaults";
    // Lines take effect in file order. Index 1 is set to 5 first, then the index 0 line empties it
    // again; in the opposite order, tested next, both stay.
    open("kb.Z.1=key:5\nkb.Z.0=key:4\n");
    EXPECT_EQ(get(kKb, kZ, 1), (Entry{0, -1})) << "index 0 after index 1 clears it";
    open("kb.Z.0=key:4\nkb.Z.1=key:5\n");
    EXPECT_EQ(get(kKb, kZ, 1), (Entry{1, 5}));
}

TEST_F(N64Binds, ChangesSurviveTheNextLoadClearedEntriesIncluded) {
    // A kind the file cannot express, such as 9 or -1, is held in memory as given but written as
    // "none", so it comes back as {0, -1}. The value 5 stored with kind 0 is lost the same way.
    const struct {
        int device, input, index;
        Entry set, read_back;
    } cases[] = {
        {kKb, kA, 0, {0, -1}, {0, -1}},
        {kKb, kZ, 0, {0, 5}, {0, -1}},
        {kPad, kStart, 0, {0, -1}, {0, -1}},
        {kKb, kB, 0, {1, 230}, {1, 230}},
        {kPad, kA, 1, {7, 2}, {7, 2}},
        {kPad, kB, 0, {9, 4}, {0, -1}},
        {kKb, kStart, 1, {-1, 4}, {0, -1}},
    };
    for (const auto& c : cases) {
        lks_n64_binds_init(path().c_str());
        lks_n64_binds_set(path().c_str(), c.device, c.input, c.index, c.set.kind, c.set.value);
        EXPECT_EQ(get(c.device, c.input, c.index), c.set) << "held as given";
        // A second init reads the file back, which separates what was saved from what was merely
        // held in memory.
        lks_n64_binds_init(path().c_str());
        EXPECT_EQ(get(c.device, c.input, c.index), c.read_back) << c.device << "." << c.input << "." << c.index;
        // Guards the second key of Z, also after index 0 was cleared. If the file named index 0
        // without index 1, the single-binding rule would drop Space on reload.
        EXPECT_EQ(get(kKb, kZ, 1), (Entry{1, SDL_SCANCODE_SPACE}));
    }
    EXPECT_NE(dir.read("input.cfg").find("\npad.B.0=none\n"), std::string::npos);
}

TEST_F(N64Binds, OutOfRangeCallsReadNothingAndWriteNothing) {
    lks_n64_binds_init(path().c_str());
    // An out-of-range read still fills the results with the empty entry; the starting 7s must not
    // survive.
    EXPECT_EQ(get(2, kA, 0), (Entry{0, -1}));
    EXPECT_EQ(get(kKb, 18, 0), (Entry{0, -1}));
    EXPECT_EQ(get(kKb, -1, 0), (Entry{0, -1}));
    EXPECT_EQ(get(kKb, kA, 2), (Entry{0, -1}));
    // Null result pointers are accepted, even for a valid entry.
    lks_n64_binds_get(path().c_str(), kKb, kA, 0, nullptr, nullptr);
    // A valid set or reset writes the file at once, so its absence afterwards proves that these
    // three calls were refused.
    lks_n64_binds_set(path().c_str(), 2, kA, 0, 1, 4);
    lks_n64_binds_set(path().c_str(), kKb, 18, 0, 1, 4);
    lks_n64_binds_reset_device(path().c_str(), -1);
    EXPECT_FALSE(dir.exists("input.cfg"));
}

TEST(N64BindsLabel, EveryKindHasItsShortText) {
    // Values without a name have a fallback per kind: key 600 gives "Key 600", button 15 gives
    // "Button" and axis 9 gives "Axis+". Direction is part of an axis name, so axis 3 in kind 4
    // reads "R-Stick Up". Kinds 0 and 8 give a long dash, spelled as UTF-8 bytes.
    const struct {
        int32_t kind, value;
        const char* label;
    } cases[] = {
        {1, SDL_SCANCODE_LSHIFT, "Left Shift"},
        {1, 0, "Key 0"},
        {1, 600, "Key 600"},
        {2, 0, "A"},
        {2, 11, "D-Pad Up"},
        {2, 14, "D-Pad Right"},
        {2, 15, "Button"},
        {2, -1, "Button"},
        {3, 0, "L-Stick Right"},
        {3, 5, "RT"},
        {3, 9, "Axis+"},
        {4, 3, "R-Stick Up"},
        {4, 4, "LT"},
        {4, 6, "Axis-"},
        {5, 12, "Btn 12"},
        {6, 2, "Axis 2+"},
        {7, 2, "Axis 2-"},
        {0, 0, "\xE2\x80\x94"},
        {8, 1, "\xE2\x80\x94"},
    };
    for (const auto& c : cases) {
        char out[32] = "x";
        lks_n64_binds_label(c.kind, c.value, out, sizeof out);
        EXPECT_STREQ(out, c.label) << c.kind << " " << c.value;
    }
    // Four bytes hold three characters and the terminator, so "D-Pad Up" is cut to "D-P". With
    // size 0 not even a terminator may be written, and a null buffer is accepted whatever size is
    // passed.
    char small[4] = "abc";
    lks_n64_binds_label(2, 11, small, sizeof small);
    EXPECT_STREQ(small, "D-P");
    lks_n64_binds_label(2, 11, small, 0);
    EXPECT_STREQ(small, "D-P") << "no room, nothing written";
    lks_n64_binds_label(2, 11, nullptr, 8);
}

}  // namespace

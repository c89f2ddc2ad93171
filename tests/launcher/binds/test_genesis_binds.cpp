// The Genesis settings.ini player sections: what is read, and one player's 24 lines rewritten in
// place with every other line of the file kept where it was.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "launcher/binds/stores/genesis_binds.h"
#include "support/files/golden_file.h"
#include "support/files/scratch_dir.h"

namespace {

// Checks the store's answers against the text of one settings file in a scratch folder: open
// writes the file and loads it, the setters change memory and file together, and long results are
// compared with golden files. Players count from 0 in the calls and from 1 in the sections, so
// player 2 is [input.p3]. The numbers here are the store's button indexes, and new lines are
// written in their order.
enum : int { kUp, kDown, kLeft, kRight, kA, kB, kC, kStart, kX, kY, kZ, kMode };

// A pad bind as the store hands it out. Kind 1 is a button, 2 an axis and 0 nothing; direction is
// -1 or 1 for an axis and 0 otherwise, so axis:1:- reads as {2, 1, -1}.
struct Pad {
    int32_t kind, code, direction;
    bool operator==(const Pad& o) const { return kind == o.kind && code == o.code && direction == o.direction; }
};

std::ostream& operator<<(std::ostream& os, const Pad& p) {
    return os << "{" << p.kind << ", " << p.code << ", " << p.direction << "}";
}

class GenesisBinds : public testing::Test {
protected:
    const char* p() const { return path_.c_str(); }
    void open(const std::string& text) {
        dir.write("settings.ini", text);
        lks_genesis_binds_init(p());
    }
    Pad pad(int player, int button) const {
        // The nines are no expected answer, so a call that left an output untouched would fail the
        // comparison with {0, 0, 0} too.
        Pad out{9, 9, 9};
        const int32_t returned = lks_genesis_binds_get_pad(p(), player, button, &out.kind, &out.code, &out.direction);
        EXPECT_EQ(returned, out.direction);
        return out;
    }
    std::string file() const { return dir.read("settings.ini"); }
    void expect_golden(const char* name) const {
        const std::string diff = kvtest::compare_with_golden(file(), std::string("launcher/binds/golden/") + name);
        EXPECT_TRUE(diff.empty()) << diff;
    }
    kvtest::ScratchDir dir;
    // Must stay below dir: members are built in order of declaration, and this initialiser calls
    // dir.file().
    std::string path_ = dir.file("settings.ini");
};

TEST_F(GenesisBinds, WithoutAFileTheDefaultsStandUntilTheFirstChange) {
    lks_genesis_binds_init(p());
    EXPECT_EQ(lks_genesis_binds_get_key(p(), 0, kMode), SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(lks_genesis_binds_get_key(p(), 1, kC), SDL_SCANCODE_COMMA);
    EXPECT_EQ(lks_genesis_binds_get_key(p(), 2, kUp), 0);
    EXPECT_EQ(pad(3, kA), (Pad{1, SDL_CONTROLLER_BUTTON_B, 0}));
    EXPECT_FALSE(dir.exists("settings.ini"));
    lks_genesis_binds_set_key(p(), 0, kA, SDL_SCANCODE_SPACE);
    expect_golden("genesis_p1_new.ini");
}

// A key line that matches but holds no number gives 0, while one that does not match leaves the
// default, N for player 1's A. A header without its ']' opens no section, so the key after
// [input.p3 still belongs to p2. Reading stops at the first non-digit: 44x is 44.
TEST_F(GenesisBinds, PlayerLinesAreReadByTheirExactNames) {
    const struct {
        const char* text;
        int player, button;
        int32_t key;
    } cases[] = {
        {"[input.p2]\nkey.A = 44\n", 1, kA, 44},
        {"[input.p2]\nkey.a = 44\n", 1, kA, SDL_SCANCODE_N},
        {"[input.p2]\nKEY.A = 44\n", 1, kA, SDL_SCANCODE_N},
        {"[input.p2]\n\t key.A\t=\t44 \r\n", 1, kA, 44},
        {"[input.p2]\nkey.A = 44x\n", 1, kA, 44},
        {"[input.p2]\nkey.A = x\n", 1, kA, 0},
        {"[Input.p2]\nkey.A = 44\n", 1, kA, SDL_SCANCODE_N},
        {"[input.p2]\n[input.p3\nkey.A = 44\n", 1, kA, 44},
        {"[input.p2]\n# key.A = 44\n;key.A = 45\n", 1, kA, SDL_SCANCODE_N},
        {"key.A = 44\n", 0, kA, SDL_SCANCODE_Z},
        {"[input.p4]\nkey.Mode = 7\n", 3, kMode, 7},
    };
    for (const auto& c : cases) {
        open(c.text);
        EXPECT_EQ(lks_genesis_binds_get_key(p(), c.player, c.button), c.key) << c.text;
    }
}

// A value that cannot be read clears the bind and is not skipped. An axis without a sign counts as
// positive.
TEST_F(GenesisBinds, PadValuesAreButtonsAxesOrNothing) {
    const struct {
        const char* value;
        Pad expected;
    } cases[] = {
        {"button:3", {1, 3, 0}},  {"axis:1:-", {2, 1, -1}}, {"axis:1", {2, 1, 1}}, {"axis:5:+", {2, 5, 1}},
        {"none", {0, 0, 0}},      {"button:", {0, 0, 0}},   {"axis:x", {0, 0, 0}}, {"Button:3", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        open(std::string("[input.p1]\npad.Y = ") + c.value + "\n");
        EXPECT_EQ(pad(0, kY), c.expected) << c.value;
    }
}

TEST_F(GenesisBinds, OnePlayersLinesAreRewrittenInPlace) {
    open("; emulator settings\n"
         "[video]\n"
         "scale = 3\n"
         "\n"
         "[input.p1]\n"
         "key.Up=82\n"
         "# my own note\n"
         "key.Down = 22\n"
         "pad.A = axis:2:-\n"
         "\n"
         "\n"
         "[input.p2]\n"
         "key.Up = 12\n"
         "  [audio]\n"
         "volume = 80");
    EXPECT_EQ(lks_genesis_binds_get_key(p(), 0, kDown), SDL_SCANCODE_S);
    // The direction is cut down to its sign, -5 to -1. The value is checked from memory first and
    // again after loading the file.
    lks_genesis_binds_set_pad(p(), 0, kB, 2, 3, -5);
    expect_golden("genesis_p1_rewritten.ini");
    EXPECT_EQ(pad(0, kB), (Pad{2, 3, -1}));
    EXPECT_EQ(pad(0, kA), (Pad{2, 2, -1}));
    lks_genesis_binds_init(p());
    EXPECT_EQ(pad(0, kB), (Pad{2, 3, -1}));
    EXPECT_EQ(lks_genesis_binds_get_key(p(), 1, kUp), SDL_SCANCODE_I);
}

TEST_F(GenesisBinds, APlayerWithoutASectionGetsOneAtTheEnd) {
    // One blank line stands before the new section in both cases: it is added after the first
    // ending and already there after the second.
    for (const char* ending : {"volume = 80\n", "volume = 80\n\n"}) {
        open(std::string("[audio]\n") + ending);
        lks_genesis_binds_set_key(p(), 2, kStart, SDL_SCANCODE_TAB);
        const std::string text = file();
        // The two [audio] lines take 20 characters and the blank line one, so the new header
        // starts at 21. The assert stops the test before the fixed offset below is used on other
        // text.
        ASSERT_EQ(text.substr(0, 22), "[audio]\nvolume = 80\n\n[") << ending;
        EXPECT_EQ(text.substr(21, 11), "[input.p3]\n");
        EXPECT_NE(text.find("\nkey.Start = 43\n"), std::string::npos);
        EXPECT_NE(text.find("\nkey.Up = 0\n"), std::string::npos);
        EXPECT_NE(text.find("\npad.Mode = button:4\n"), std::string::npos);
    }
}

TEST_F(GenesisBinds, AResetWritesTheDefaultsOfThatPlayer) {
    open("[input.p3]\nkey.Up = 9\npad.Up = none\n");
    lks_genesis_binds_reset(p(), 2);
    // The two lines already present keep their places, which puts pad.Up right after key.Up. The
    // 11 missing key lines follow, then the 11 missing pad lines.
    std::string expected = "[input.p3]\nkey.Up = 0\npad.Up = button:11\n";
    for (const char* b : {"Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"})
        expected += std::string("key.") + b + " = 0\n";
    for (const char* line : {"Down = button:12", "Left = button:13", "Right = button:14", "A = button:1",
                             "B = button:0", "C = button:2", "Start = button:6", "X = button:3", "Y = button:9",
                             "Z = button:10", "Mode = button:4"})
        expected += std::string("pad.") + line + "\n";
    EXPECT_EQ(file(), expected);
}

TEST_F(GenesisBinds, OutOfRangeCallsReadZeroAndWriteNothing) {
    lks_genesis_binds_init(p());
    EXPECT_EQ(pad(0, 12), (Pad{0, 0, 0}));
    EXPECT_EQ(pad(4, kUp), (Pad{0, 0, 0}));
    // The outputs may be null; the direction still comes back as the return value.
    EXPECT_EQ(lks_genesis_binds_get_pad(p(), 0, kUp, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(lks_genesis_binds_get_key(p(), -1, kUp), 0);
    lks_genesis_binds_set_key(p(), 4, kUp, 5);
    lks_genesis_binds_set_pad(p(), 0, 12, 1, 5, 0);
    lks_genesis_binds_reset(p(), 4);
    EXPECT_FALSE(dir.exists("settings.ini"));
}

}  // namespace

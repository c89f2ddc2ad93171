// The Game Boy keys in the flat preference file: two keys per button, one button per key with
// the winner rule on loading, and the store's 16 lines rewritten in place among the others.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "launcher/binds/stores/gb_binds.h"
#include "support/files/scratch_dir.h"

namespace {

// Drives the store through one preference file in a scratch folder: a test writes the text, init
// loads it over the defaults, and the getters or the whole file text are checked after a change.
// The keys stay in memory between calls, as the calls with a null path show. The numbers here are
// the store's action indexes, in the order in which it writes its lines.
enum : int { kUp, kDown, kLeft, kRight, kA, kB, kStart, kSelect };

class GbBinds : public testing::Test {
protected:
    const char* p() const { return path_.c_str(); }
    void open(const std::string& text) {
        dir.write("runtime_prefs.ini", text);
        lks_gb_binds_init(p());
    }
    int32_t get(int action, int slot) const { return lks_gb_binds_get_slot(p(), action, slot); }
    std::string file() const { return dir.read("runtime_prefs.ini"); }
    kvtest::ScratchDir dir;
    std::string path_ = dir.file("runtime_prefs.ini");
};

// Eight actions with two slots give 16 lines. Codes are decimal SDL scancodes, and an empty slot
// is written as none rather than left out.
constexpr char kDefaultLines[] =
    "keyboard.up.0=key:82\nkeyboard.up.1=key:26\nkeyboard.down.0=key:81\nkeyboard.down.1=key:22\n"
    "keyboard.left.0=key:80\nkeyboard.left.1=key:4\nkeyboard.right.0=key:79\nkeyboard.right.1=key:7\n"
    "keyboard.a.0=key:29\nkeyboard.a.1=key:13\nkeyboard.b.0=key:27\nkeyboard.b.1=key:14\n"
    "keyboard.start.0=key:40\nkeyboard.start.1=none\nkeyboard.select.0=key:42\nkeyboard.select.1=key:229\n";

TEST_F(GbBinds, WithoutAFileTheDefaultsStandUntilTheFirstChange) {
    lks_gb_binds_init(p());
    EXPECT_EQ(lks_gb_binds_get(p(), kSelect), SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(get(kStart, 1), 0);
    EXPECT_FALSE(dir.exists("runtime_prefs.ini"));
    lks_gb_binds_reset(p());
    EXPECT_EQ(file(), kDefaultLines);
}

// Slot outranks action: key 9 stays with b.0 and not with a.1, though A is the lower action. The
// order of the lines does not count, as up.1 wins although select.1 stands first. Code 9 is no
// default key, so it clashes just where a case puts it twice.
TEST_F(GbBinds, AKeyHeldTwiceOnLoadingStaysWithOneButton) {
    const struct {
        const char* text;
        int action, slot;
        int32_t kept;
        int loser_action, loser_slot;
    } cases[] = {
        // moved away from its default button: the new button keeps it
        {"keyboard.a.0=key:82\n", kA, 0, SDL_SCANCODE_UP, kUp, 0},
        // both moved: slot 0 of the lower action
        {"keyboard.a.0=key:9\nkeyboard.b.0=key:9\n", kA, 0, 9, kB, 0},
        {"keyboard.b.0=key:9\nkeyboard.a.1=key:9\n", kB, 0, 9, kA, 1},
        {"keyboard.select.1=key:9\nkeyboard.up.1=key:9\n", kUp, 1, 9, kSelect, 1},
        // slot 1 took slot 0's own default: slot 1 differs from its default and wins
        {"keyboard.up.1=key:82\n", kUp, 1, SDL_SCANCODE_UP, kUp, 0},
    };
    for (const auto& c : cases) {
        open(c.text);
        EXPECT_EQ(get(c.action, c.slot), c.kept) << c.text;
        // The loser is left empty and does not fall back to its default: once a.0 takes 82, up.0
        // reads 0.
        EXPECT_EQ(get(c.loser_action, c.loser_slot), 0) << c.text;
    }
}

// Three outcomes: key: with a number binds, none or key: without a number empties the slot, and a
// line that does not match is ignored, which leaves the default 82.
TEST_F(GbBinds, OnlyTheStoresOwnKeysAreRead) {
    const struct {
        const char* line;
        int32_t code;  // up's slot 0
    } cases[] = {
        {"keyboard.up.0=key:9", 9},       {"  keyboard.up.0 \t= key:9 \r", 9}, {"[keys]\nkeyboard.up.0=key:9", 9},
        {"keyboard.up.0=none", 0},        {"keyboard.up.0=key:", 0},           {"keyboard.up.0=key:x", 0},
        {"keyboard.up.0=9", 82},          {"Keyboard.up.0=key:9", 82},         {"#keyboard.up.0=key:9", 82},
        {";keyboard.up.0=key:9", 82},     {"keyboard.up.0 key:9", 82},         {"keyboard.up.2=key:9", 82},
    };
    for (const auto& c : cases) {
        open(std::string(c.line) + "\n");
        EXPECT_EQ(get(kUp, 0), c.code) << c.line;
    }
}

TEST_F(GbBinds, AChangeRewritesTheStoresLinesInPlace) {
    open("volume=3\n"
         "keyboard.a.0 = key:29\n"
         "\n"
         "# a note\n"
         "keyboard.select.1=key:229\r\n"
         "scale = 2");
    // Z is 29, the key a.0 holds. The slot just set wins, so a.0 becomes none. The two lines found
    // keep their places, and the other 14 follow at the end in action order.
    lks_gb_binds_set_slot(p(), kSelect, 1, SDL_SCANCODE_Z);
    EXPECT_EQ(get(kA, 0), 0);
    EXPECT_EQ(get(kSelect, 1), SDL_SCANCODE_Z);
    EXPECT_EQ(file(),
              "volume=3\n"
              "keyboard.a.0=none\n"
              "\n"
              "# a note\n"
              "keyboard.select.1=key:29\n"
              "scale = 2\n"
              "keyboard.up.0=key:82\nkeyboard.up.1=key:26\nkeyboard.down.0=key:81\nkeyboard.down.1=key:22\n"
              "keyboard.left.0=key:80\nkeyboard.left.1=key:4\nkeyboard.right.0=key:79\nkeyboard.right.1=key:7\n"
              "keyboard.a.1=key:13\nkeyboard.b.0=key:27\nkeyboard.b.1=key:14\n"
              "keyboard.start.0=key:40\nkeyboard.start.1=none\nkeyboard.select.0=key:42\n");
    lks_gb_binds_init(p());
    EXPECT_EQ(get(kSelect, 1), SDL_SCANCODE_Z);
    EXPECT_EQ(get(kA, 0), 0);
}

TEST_F(GbBinds, RefusedCallsChangeNothing) {
    open("x=1\n");
    // Codes from 512 up and below 0 are refused; 511, set further down, is accepted. Action 8 and
    // slot 2 are one past the end.
    for (int32_t code : {512, 600, -1}) lks_gb_binds_set_slot(p(), kA, 0, code);
    lks_gb_binds_set_slot(p(), 8, 0, 5);
    lks_gb_binds_set_slot(p(), kA, 2, 5);
    lks_gb_binds_set(p(), -1, 5);
    EXPECT_EQ(file(), "x=1\n");
    EXPECT_EQ(get(kA, 0), SDL_SCANCODE_Z);
    EXPECT_EQ(get(8, 0), 0);
    EXPECT_EQ(lks_gb_binds_get(p(), 8), 0);
    lks_gb_binds_set(p(), kA, 511);
    EXPECT_EQ(get(kA, 0), 511);
}

TEST_F(GbBinds, WithoutAPathNothingIsReadOrWritten) {
    open("keyboard.up.0=key:9\n");
    // Init without a path also drops what was loaded: up goes from 9 back to its default.
    lks_gb_binds_init(nullptr);
    EXPECT_EQ(lks_gb_binds_get(nullptr, kUp), SDL_SCANCODE_UP);
    lks_gb_binds_set(nullptr, kUp, 9);
    EXPECT_EQ(lks_gb_binds_get(nullptr, kUp), 9);
    EXPECT_EQ(file(), "keyboard.up.0=key:9\n");
}

}  // namespace

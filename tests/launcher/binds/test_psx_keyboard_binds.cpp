// The PlayStation keyboard store: its file as first written, the 16-button file it replaces, the
// two keys of an input, mouse names, player sections and the out-of-range calls.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "launcher/binds/stores/psx_keyboard_binds.h"
#include "support/files/golden_file.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

// Numbers of the first eleven inputs, the ones named in these tests. A player has 24 inputs in
// all.
enum : int { kUp, kDown, kLeft, kRight, kTriangle, kCircle, kCross, kSquare, kL1, kL2, kR1 };

// Primary keys by input number. Inputs 16 to 19, the left stick, share the arrow keys with 0 to 3,
// and the last four, the right stick, are unbound.
constexpr int32_t kDefaults[24] = {
    SDL_SCANCODE_UP,     SDL_SCANCODE_DOWN,   SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_A,
    SDL_SCANCODE_S,      SDL_SCANCODE_X,      SDL_SCANCODE_Z,    SDL_SCANCODE_Q,     SDL_SCANCODE_E,
    SDL_SCANCODE_W,      SDL_SCANCODE_R,      SDL_SCANCODE_T,    SDL_SCANCODE_Y,     SDL_SCANCODE_RETURN,
    SDL_SCANCODE_RSHIFT, SDL_SCANCODE_UP,     SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,  SDL_SCANCODE_RIGHT,
    0,                   0,                   0,                 0,
};

// The complete default file. It is expected after a first start, after an old file is replaced and
// after every changed player is reset.
constexpr char kGolden[] = "launcher/binds/golden/psx_keybinds_default.ini";

// The helpers build the path anew for each call, and each test has a directory of its own.
class PsxKeyboardBinds : public testing::Test {
protected:
    std::string path() const { return dir.file("keybinds.ini"); }
    // Init has to follow the write, since it is what loads the new text into the store.
    void open(const std::string& text) {
        dir.write("keybinds.ini", text);
        lks_psx_binds_init(path().c_str());
    }
    // Slot 0 is the primary key of an input and slot 1 its alternate.
    int32_t get(int player, int input, int slot = 0) const {
        return lks_psx_binds_get_slot(path().c_str(), player, input, slot);
    }
    // Compares both slots: each primary key has to be the default and each alternate has to be 0.
    bool at_defaults(int player) const {
        for (int i = 0; i < 24; ++i) {
            if (get(player, i) != kDefaults[i] || get(player, i, 1) != 0) return false;
        }
        return true;
    }
    void expect_golden_file() const {
        const std::string diff = kvtest::compare_with_golden(dir.read("keybinds.ini"), kGolden);
        EXPECT_TRUE(diff.empty()) << diff;
    }
    kvtest::ScratchDir dir;
};

TEST_F(PsxKeyboardBinds, NoFileWritesFivePlayersAtTheDefaults) {
    lks_psx_binds_init(path().c_str());
    expect_golden_file();
    for (int p = 0; p < 5; ++p) EXPECT_TRUE(at_defaults(p)) << p;
    const std::string text = dir.read("keybinds.ini");
    // The search for a comma starts at the first section, so commas in the text above it do not
    // count.
    EXPECT_EQ(text.find(',', text.find("[player1]")), std::string::npos) << "one key per input";
}

TEST_F(PsxKeyboardBinds, TheSixteenButtonFileIsReplaced) {
    const std::vector<uint8_t> bytes =
        kvtest::read_bytes(std::string(KV_SOURCE_DIR) + "/tests/launcher/binds/golden/keybinds_default.ini");
    const std::string sixteen(bytes.begin(), bytes.end());
    // Without this check an old file that could not be read would silently repeat the empty case
    // below.
    ASSERT_FALSE(sixteen.empty());
    // The old file counts as old even with a [player1] section added, so its "up = W" is lost with
    // the rest. An empty file is replaced by the defaults as well.
    for (const std::string& text : {sixteen, sixteen + "[player1]\nup = W\nl2 = F\n", std::string()}) {
        open(text);
        expect_golden_file();
        EXPECT_TRUE(at_defaults(0));
    }
}

TEST_F(PsxKeyboardBinds, KeyNamesIncludeMouseButtonsAndAltKeys) {
    // A mouse button is stored as 512 plus its number, so Mouse2 is 514. lmb, MMB and rmb stand
    // for 1, 2 and 3. Names are read in any case. Mouse buttons end at 5, so mouse6 is as unknown
    // as bogus and reads as unbound.
    const struct {
        const char* value;
        int32_t code;
        const char* written;
    } cases[] = {
        {"Mouse2", 514, "Mouse2"}, {"mOuSe5", 517, "Mouse5"},  {"lmb", 513, "Mouse1"},     {"MMB", 514, "Mouse2"},
        {"rmb", 515, "Mouse3"},    {"lalt", SDL_SCANCODE_LALT, "Left Alt"}, {"ralt", SDL_SCANCODE_RALT, "Right Alt"},
        {"esc", SDL_SCANCODE_ESCAPE, "Escape"}, {"None", 0, "None"}, {"bogus", 0, "None"}, {"mouse6", 0, "None"},
    };
    for (const auto& c : cases) {
        open(std::string("[player1]\ntriangle = ") + c.value + "\n");
        EXPECT_EQ(get(0, kTriangle), c.code) << c.value;
        // Saving writes the one spelling the store uses, whatever the user typed: lmb comes back
        // as Mouse1 and esc as Escape.
        lks_psx_binds_save(path().c_str());
        EXPECT_NE(dir.read("keybinds.ini").find(std::string("triangle  = ") + c.written + "\n"), std::string::npos)
            << c.value;
    }
}

TEST_F(PsxKeyboardBinds, AValueWithACommaHoldsBothKeys) {
    // The blanks around each name are dropped. In ", Z" the first key is empty, which leaves the
    // primary unbound and still sets the alternate.
    open("[player2]\nl1 = Q, E\ncross=  X ,  Left Shift  \nsquare = , Z\n");
    EXPECT_EQ(get(1, kL1), SDL_SCANCODE_Q);
    EXPECT_EQ(get(1, kL1, 1), SDL_SCANCODE_E);
    EXPECT_EQ(get(1, kCross, 1), SDL_SCANCODE_LSHIFT);
    EXPECT_EQ(get(1, kSquare), 0);
    EXPECT_EQ(get(1, kSquare, 1), SDL_SCANCODE_Z);
    lks_psx_binds_save(path().c_str());
    const std::string text = dir.read("keybinds.ini");
    // The section did not mention up, so the saved file holds its default.
    EXPECT_NE(text.find("[player2]\nup        = Up\n"), std::string::npos);
    EXPECT_NE(text.find("l1        = Q, E\n"), std::string::npos);
    // An unbound primary is written as None, because the alternate needs a first entry before its
    // comma.
    EXPECT_NE(text.find("square    = None, Z\n"), std::string::npos);
}

TEST_F(PsxKeyboardBinds, SectionsSelectPlayersOneToFive) {
    // The number is read as a number, so player01 is player 1. Zero, six, a missing number and one
    // far too large select nobody. The capital in [Player2] does not match, and text after the
    // bracket is ignored.
    const struct {
        const char* header;
        int player;  // -1: none
    } cases[] = {{"[player1]", 0}, {"[player01]", 0}, {"[player5]", 4}, {"[player6]", -1}, {"[player0]", -1},
                 {"[player]", -1}, {"[Player2]", -1}, {"[player3] ; third", 2}, {"[player99999999999]", -1}};
    for (const auto& c : cases) {
        open(std::string(c.header) + "\ncircle = Tab\n");
        // All five players are checked, so a section that selects nobody must not have changed
        // anyone.
        for (int p = 0; p < 5; ++p)
            EXPECT_EQ(get(p, kCircle), p == c.player ? SDL_SCANCODE_TAB : SDL_SCANCODE_S) << c.header << " " << p;
    }
    open("circle = Tab\n[player1]\n");
    EXPECT_EQ(get(0, kCircle), SDL_SCANCODE_S) << "no line before a section counts";
}

TEST_F(PsxKeyboardBinds, APlayerWithEveryInputUnboundComesBackAtTheDefaults) {
    std::string text = "[player3]\n";
    for (const char* name : {"up", "down", "left", "right", "triangle", "circle", "cross", "square", "l1", "l2",
                             "r1", "r2", "l3", "r3", "start", "select", "ls_up", "ls_down", "ls_left", "ls_right",
                             "rs_up", "rs_down", "rs_left", "rs_right"})
        text += std::string(name) + " = None" + (std::string(name) == "r1" ? ", K" : "") + "\n";
    open(text + "[player4]\nup = None\n");
    // The rule looks at the primary keys alone: with all 24 unbound, all 24 defaults return.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(get(2, i), kDefaults[i]) << i;
    EXPECT_EQ(get(2, kR1, 1), SDL_SCANCODE_K) << "its alternates stay";
    EXPECT_EQ(get(3, kUp), 0) << "one unbound input is a choice";
    // The defaults come back in memory only; loading leaves the user's text as it is.
    EXPECT_EQ(dir.read("keybinds.ini"), text + "[player4]\nup = None\n") << "not rewritten";
}

TEST_F(PsxKeyboardBinds, AKeyMovesBetweenTheSlotsOfOneInput) {
    lks_psx_binds_init(path().c_str());
    const std::string p = path();
    // The steps build on each other, starting from L1 with its default Q and no alternate. One key
    // never sits in both slots: giving Q to the alternate empties the primary, and giving it back
    // empties the alternate.
    const struct {
        int slot;
        int32_t code;
        int32_t primary, alternate;
    } steps[] = {
        {1, SDL_SCANCODE_Q, 0, SDL_SCANCODE_Q},                 // the primary's key moves to the alternate
        {0, SDL_SCANCODE_Q, SDL_SCANCODE_Q, 0},                 // and back
        {7, SDL_SCANCODE_F, SDL_SCANCODE_F, 0},                 // any other slot is the primary
        {1, SDL_SCANCODE_G, SDL_SCANCODE_F, SDL_SCANCODE_G},
        {0, 0, 0, SDL_SCANCODE_G},                              // unbinding clears nothing else
    };
    for (const auto& s : steps) {
        lks_psx_binds_set_slot(p.c_str(), 0, kL1, s.slot, s.code);
        EXPECT_EQ(get(0, kL1), s.primary) << s.slot << " " << s.code;
        EXPECT_EQ(get(0, kL1, 1), s.alternate) << s.slot << " " << s.code;
        EXPECT_EQ(get(0, kL1, 7), s.primary);
    }
    // The alternate holds G from the last step. The plain set works on the primary, so G moves
    // there and the alternate is cleared.
    lks_psx_binds_set(p.c_str(), 0, kL1, SDL_SCANCODE_G);
    EXPECT_EQ(get(0, kL1, 1), 0);
    lks_psx_binds_set(p.c_str(), 1, kL2, SDL_SCANCODE_G);
    EXPECT_EQ(get(0, kL1), SDL_SCANCODE_G) << "the same key may drive other inputs and players";
    EXPECT_NE(dir.read("keybinds.ini").find("[player2]\nup        = Up\ndown      = Down\nleft      = Left\n"
                                            "right     = Right\ntriangle  = A\ncircle    = S\ncross     = X\n"
                                            "square    = Z\nl1        = Q\nl2        = G\n"),
              std::string::npos)
        << "every change is written";
    // Player 2 still has the changed L2 at this point, so the file equals the golden one only
    // after the second reset.
    lks_psx_binds_reset(p.c_str(), 0);
    EXPECT_TRUE(at_defaults(0));
    lks_psx_binds_reset(p.c_str(), 1);
    expect_golden_file();
}

TEST_F(PsxKeyboardBinds, OutOfRangeCallsReadZeroAndWriteNothing) {
    lks_psx_binds_init(path().c_str());
    const std::string p = path();
    // Replaces the file without telling the store. Any write by the calls below would put the
    // store's own text in place of this word.
    dir.write("keybinds.ini", "untouched");
    const struct {
        int player, input;
    } cases[] = {{5, 0}, {0, 24}, {-1, 0}, {0, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(lks_psx_binds_get(p.c_str(), c.player, c.input), 0);
        EXPECT_EQ(lks_psx_binds_get_slot(p.c_str(), c.player, c.input, 1), 0);
        lks_psx_binds_set(p.c_str(), c.player, c.input, SDL_SCANCODE_K);
        lks_psx_binds_set_slot(p.c_str(), c.player, c.input, 1, SDL_SCANCODE_K);
        // Reset takes only a player. For the rows whose player is a valid 0 it gets 5 instead,
        // since resetting player 0 would rightly write the file.
        lks_psx_binds_reset(p.c_str(), c.player == 0 ? 5 : c.player);
    }
    EXPECT_EQ(dir.read("keybinds.ini"), "untouched");
}

TEST_F(PsxKeyboardBinds, AFileThatCannotBeReadIsNotReplaced) {
    // A directory in the file's place makes reading fail although the path exists, which must not
    // be treated like a missing file.
    ASSERT_EQ(mkdir(path().c_str(), 0700), 0);
    lks_psx_binds_init(path().c_str());
    // The defaults apply in memory, so the keys work even though nothing was read.
    EXPECT_TRUE(at_defaults(0));
    EXPECT_TRUE(dir.exists("keybinds.ini"));
}

}  // namespace

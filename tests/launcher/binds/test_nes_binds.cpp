// The NES keybinds.ini: the new file, key lines written in place around what the user and the
// game keep there, the camera section completed on loading, the light-gun switches, sections
// matched exactly and the out-of-range calls.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "launcher/binds/stores/nes_binds.h"
#include "support/files/golden_file.h"
#include "support/files/scratch_dir.h"

namespace {

// Button numbers as the store's calls take them. They are not the order of the lines in the file,
// where a, number 4 here, comes first in a player's section.
enum : int { kUp, kDown, kLeft, kRight, kA, kB, kStart, kSelect };

// Each test gets a scratch directory of its own, so no keybinds.ini carries over from one test to
// the next.
class NesBinds : public testing::Test {
protected:
    std::string path() const { return dir.file("keybinds.ini"); }
    // Points into the member path_ and so stays valid for the whole test. A pointer taken from
    // path() would dangle once the temporary string is gone.
    const char* p() const { return path_.c_str(); }
    // The text has to be on disk before init runs, because init completes the camera section of
    // the file it finds there.
    void open(const std::string& text) {
        dir.write("keybinds.ini", text);
        lks_nes_binds_init(p());
    }
    std::string file() const { return dir.read("keybinds.ini"); }
    // The comparison returns a description of the differences, so an empty string means the file
    // equals the golden one.
    void expect_golden(const char* name) const {
        const std::string diff = kvtest::compare_with_golden(file(), std::string("launcher/binds/golden/") + name);
        EXPECT_TRUE(diff.empty()) << diff;
    }
    kvtest::ScratchDir dir;
    // Has to stay below dir: members are initialised in the order of declaration, and path() reads
    // dir.
    std::string path_ = path();
};

// Everything the store reads or writes, with the camera section it needs.
constexpr char kCamera[] =
    "[camera]\n"
    "look_up = Keypad 8\nlook_down = Keypad 2\nlook_left = Keypad 4\nlook_right = Keypad 6\n"
    "roll_left = Keypad 7\nroll_right = Keypad 9\nzoom_in = Keypad +\nzoom_out = Keypad -\n"
    "sprite_smaller = Keypad 1\nsprite_larger = Keypad 3\nreset = Keypad 5\ntoggle = Keypad 0\n";

TEST_F(NesBinds, WithoutAFileTheWholeFileIsCreated) {
    lks_nes_binds_init(p());
    expect_golden("nes_keybinds_new.ini");
    EXPECT_EQ(file().find("[player3]"), std::string::npos);
    EXPECT_NE(file().find("[player1]\na = Z\n"), std::string::npos) << "the runner's order: a first";
    // Player numbers start at 0, so 2 is [player3]. The new file has no such section, and its
    // eight buttons read as unbound.
    for (int b = 0; b < 8; ++b) EXPECT_EQ(lks_nes_binds_get(p(), 2, b), 0) << b;
    EXPECT_EQ(lks_nes_binds_get(p(), 1, kStart), SDL_SCANCODE_BACKSLASH);
    // A second init finds a complete file and must leave it byte for byte as it was.
    lks_nes_binds_init(p());
    expect_golden("nes_keybinds_new.ini");
}

TEST_F(NesBinds, AMissingCameraSectionIsAddedWithItsDefaultsAndNothingElseChanges) {
    // Holds a comment, a player section with one key and a section that these calls do not read,
    // so that a rewrite of the whole file would show.
    const std::string mine = "# mine\n[player1]\nup = I\n\n[gamepad1]\na = b\n";
    open(mine);
    // The text ends with one line break, so the added one makes the blank line before the new
    // section.
    EXPECT_EQ(file(), mine + "\n" + kCamera);
    EXPECT_EQ(lks_nes_binds_get(p(), 0, kUp), SDL_SCANCODE_I);
    open(file());
    EXPECT_EQ(file(), mine + "\n" + kCamera) << "a complete file is not touched";
}

TEST_F(NesBinds, OnlyTheCameraKeysTheFileLacksAreAdded) {
    // Two of the twelve camera keys are present. "toggle = None" counts as present, so the user's
    // unbinding is not replaced by Keypad 0.
    open("[camera]\nlook_up = Tab\ntoggle = None\n\n[zapper]\nmouse = true\n");
    EXPECT_EQ(lks_nes_camera_bind_get(p(), 0), SDL_SCANCODE_TAB);
    EXPECT_EQ(lks_nes_camera_bind_get(p(), 11), 0);
    // The camera numbers follow the lines of kCamera: 0 is look_up, 10 is reset and 11 is toggle.
    EXPECT_EQ(lks_nes_camera_bind_get(p(), 10), SDL_SCANCODE_KP_5);
    const std::string text = file();
    // Cutting at the blank line before [zapper] shows that the ten added lines went to the end of
    // the camera section and not to the end of the file.
    EXPECT_EQ(text.substr(0, text.find("\n\n[zapper]")),
              "[camera]\nlook_up = Tab\ntoggle = None\nlook_down = Keypad 2\nlook_left = Keypad 4\n"
              "look_right = Keypad 6\nroll_left = Keypad 7\nroll_right = Keypad 9\nzoom_in = Keypad +\n"
              "zoom_out = Keypad -\nsprite_smaller = Keypad 1\nsprite_larger = Keypad 3\nreset = Keypad 5");
}

TEST_F(NesBinds, LightGunValuesAreTrueOnlyForTheirSpellingsOfTrue) {
    // Case and surrounding blanks do not matter, but the whole value has to match: "truee" and
    // "yes please" are false, and so are "on" and "2".
    const struct {
        const char* value;
        int32_t flag;
    } cases[] = {
        {"true", 1}, {"TRUE", 1}, {"Yes", 1}, {"1", 1},  {"  yes  ", 1}, {"on", 0},
        {"2", 0},    {"false", 0}, {"", 0},   {"truee", 0}, {"yes please", 0},
    };
    for (const auto& c : cases) {
        open(std::string("[zapper]\nmouse = ") + c.value + "\ncrosshair=" + c.value + "\n" + kCamera);
        // Starts at 9, which is neither answer, so a call that wrote nothing would fail both
        // comparisons.
        int32_t mouse = 9, crosshair = 9;
        lks_nes_zapper_get(p(), &mouse, &crosshair);
        EXPECT_EQ(mouse, c.flag) << c.value;
        EXPECT_EQ(crosshair, c.flag) << c.value;
    }
    open(std::string("[player1]\nup = W\n") + kCamera);
    int32_t mouse = 0, crosshair = 0;
    lks_nes_zapper_get(p(), &mouse, &crosshair);
    EXPECT_EQ(mouse + crosshair, 2) << "both on without a [zapper] section";
    // Both out pointers may be null.
    lks_nes_zapper_get(p(), nullptr, nullptr);
}

TEST_F(NesBinds, SectionsAndKeysAreMatchedAsTheyMust) {
    // Section names are matched by case, so [Player1] leaves up at its default, while the key UP
    // is accepted. Text after the bracket is ignored. An unknown name such as lalt or an empty
    // value reads as unbound, whereas a line without "=" does not count and the default stands.
    const struct {
        const char* text;
        int player, button;
        int32_t code;
    } cases[] = {
        {"[player1]\nup = W\n", 0, kUp, SDL_SCANCODE_W},
        {"[Player1]\nup = W\n", 0, kUp, SDL_SCANCODE_UP},
        {"[player1] x\nUP = W\n", 0, kUp, SDL_SCANCODE_W},
        {"[player4]\nselect = backslash\n", 3, kSelect, SDL_SCANCODE_BACKSLASH},
        {"[player1]\nup = lalt\n", 0, kUp, 0},
        {"[player1]\nup =\n", 0, kUp, 0},
        {"[player1]\nup W\n", 0, kUp, SDL_SCANCODE_UP},
        {"up = W\n", 0, kUp, SDL_SCANCODE_UP},
        {"[gamepad1]\nup = W\n", 0, kUp, SDL_SCANCODE_UP},
        {"[player2]\n; up = W\nb = rshift\n", 1, kB, SDL_SCANCODE_RSHIFT},
    };
    for (const auto& c : cases) {
        // The camera section is appended so that init has nothing to add and the case's own lines
        // are all that varies.
        open(std::string(c.text) + kCamera);
        EXPECT_EQ(lks_nes_binds_get(p(), c.player, c.button), c.code) << c.text;
    }
}

TEST_F(NesBinds, KeysAreWrittenOneLineAtATimeIntoTheirSection) {
    // The user's comments, the spacing of "a=Z" and the [gamepad1] section are there to be kept
    // while the lines around them change.
    open(std::string("# keep me\n[player1]\nup = W # mine\na=Z\n\n") + kCamera + "\n[gamepad1]\na = a,b\n");
    lks_nes_binds_set(p(), 0, kA, SDL_SCANCODE_SPACE);
    lks_nes_binds_set(p(), 3, kLeft, SDL_SCANCODE_J);
    lks_nes_camera_bind_set(p(), 11, SDL_SCANCODE_TAB);
    // Any value but zero switches on: the 7 is read back as 1 below.
    lks_nes_zapper_set(p(), 0, 7);
    lks_nes_binds_reset(p(), 2);
    expect_golden("nes_keybinds_edited.ini");
    EXPECT_EQ(lks_nes_binds_get(p(), 0, kA), SDL_SCANCODE_SPACE);
    // Init runs again over the edited file before the remaining values are read.
    lks_nes_binds_init(p());
    EXPECT_EQ(lks_nes_binds_get(p(), 3, kLeft), SDL_SCANCODE_J);
    EXPECT_EQ(lks_nes_camera_bind_get(p(), 11), SDL_SCANCODE_TAB);
    int32_t mouse = 9, crosshair = 9;
    lks_nes_zapper_get(p(), &mouse, &crosshair);
    EXPECT_EQ(mouse, 0);
    EXPECT_EQ(crosshair, 1);
}

TEST_F(NesBinds, ResetsGiveTheDefaultsBack) {
    open(std::string("[player1]\nup = I\n[player2]\nstart = Tab\n") + kCamera);
    // Code 0 unbinds. Camera control 3 is look_right, which the reset brings back to Keypad 6.
    lks_nes_camera_bind_set(p(), 3, 0);
    lks_nes_binds_reset(p(), 1);
    lks_nes_camera_bind_reset(p());
    lks_nes_binds_init(p());
    EXPECT_EQ(lks_nes_binds_get(p(), 0, kUp), SDL_SCANCODE_I);
    EXPECT_EQ(lks_nes_binds_get(p(), 1, kStart), SDL_SCANCODE_BACKSLASH);
    EXPECT_EQ(lks_nes_camera_bind_get(p(), 3), SDL_SCANCODE_KP_6);
}

// Valid are players 0 to 3, buttons 0 to 7 and camera controls 0 to 11. The calls try the first
// number past the end and -1. A read outside the range gives 0, the same answer as for an unbound
// key.
TEST_F(NesBinds, OutOfRangeCallsChangeNothing) {
    open(kCamera);
    const std::string before = file();
    lks_nes_camera_bind_set(p(), 12, SDL_SCANCODE_TAB);
    lks_nes_camera_bind_set(p(), -1, SDL_SCANCODE_TAB);
    lks_nes_binds_set(p(), 4, kUp, SDL_SCANCODE_TAB);
    lks_nes_binds_set(p(), 0, 8, SDL_SCANCODE_TAB);
    lks_nes_binds_reset(p(), 4);
    EXPECT_EQ(file(), before);
    EXPECT_EQ(lks_nes_camera_bind_get(p(), 12), 0);
    EXPECT_EQ(lks_nes_binds_get(p(), 0, 8), 0);
    EXPECT_EQ(lks_nes_binds_get(p(), -1, kUp), 0);
}

}  // namespace

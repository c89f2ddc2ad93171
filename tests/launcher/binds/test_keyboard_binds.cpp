// The keyboard bind store: keybinds.ini as it writes it, as people edit it, where it lies, and
// the store's reads and report mask.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "launcher/binds/stores/keyboard_binds.h"
#include "support/files/golden_file.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

// Button indexes of the store's rows.
enum : int { kA, kB, kX, kY, kL, kR, kStart, kSelect, kUp, kDown, kLeft, kRight, kL2, kR2, kL3, kR3 };

constexpr std::array<int32_t, 16> kDefaultRow = {
    SDL_SCANCODE_X,
    SDL_SCANCODE_Z,
    SDL_SCANCODE_S,
    SDL_SCANCODE_A,
    SDL_SCANCODE_C,
    SDL_SCANCODE_V,
    SDL_SCANCODE_RETURN,
    SDL_SCANCODE_RSHIFT,
    SDL_SCANCODE_UP,
    SDL_SCANCODE_DOWN,
    SDL_SCANCODE_LEFT,
    SDL_SCANCODE_RIGHT,
    SDL_SCANCODE_Q,
    SDL_SCANCODE_E,
    0,
    0,
};

std::string fixture(const std::string& name) {
    const std::vector<uint8_t> bytes =
        kvtest::read_bytes(std::string(KV_SOURCE_DIR) + "/tests/launcher/binds/fixtures/" + name);
    return std::string(bytes.begin(), bytes.end());
}

std::array<int32_t, 16> row(int player) {
    std::array<int32_t, 16> codes{};
    for (int i = 0; i < 16; ++i) codes[i] = larkspan_keybinds_get_button(player, i);
    return codes;
}

// What the store prints while `run` goes.
template <class Run>
std::string printed(Run run) {
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

class KeyboardBinds : public testing::Test {
protected:
    void SetUp() override {
        larkspan_keybinds_reset_player(1);
        larkspan_keybinds_reset_player(2);
    }
    // Loads `text` as <dir>/keybinds.ini through a hint naming a file beside it.
    void load(const std::string& text) {
        dir.write("keybinds.ini", text);
        printed([&] { larkspan_keybinds_init(dir.file("config.ini").c_str()); });
    }
    kvtest::ScratchDir dir;
};

TEST_F(KeyboardBinds, WritesTheDefaultFileWhenThereIsNone) {
    const std::string said = printed([&] { larkspan_keybinds_init(dir.file("ThornvaleRecomp").c_str()); });
    EXPECT_EQ(said, "[Keybinds] Wrote " + dir.file("keybinds.ini") + "\n");
    const std::string diff =
        kvtest::compare_with_golden(dir.read("keybinds.ini"), "launcher/binds/golden/keybinds_default.ini");
    EXPECT_TRUE(diff.empty()) << diff;
    EXPECT_EQ(row(1), kDefaultRow);
    EXPECT_EQ(row(2), kDefaultRow);

    EXPECT_EQ(printed([&] { larkspan_keybinds_init(dir.file("config.ini").c_str()); }),
              "[Keybinds] Loaded " + dir.file("keybinds.ini") + "\n");
    EXPECT_EQ(row(1), kDefaultRow) << "the written file reads back";
}

TEST_F(KeyboardBinds, HandEditedFileIsReadByItsRules) {
    larkspan_keybinds_set_button(1, kR, SDL_SCANCODE_K);
    load(fixture("keybinds_by_hand.ini"));
    std::array<int32_t, 16> one = kDefaultRow;
    one[kA] = SDL_SCANCODE_X;                // key in capitals, SDL's name in any case; not the lines before
    one[kStart] = SDL_SCANCODE_RETURN;       // alias "enter"
    one[kSelect] = SDL_SCANCODE_RSHIFT;      // alias "rshift"
    one[kB] = 0;                             // "lalt" is no alias of this store
    one[kUp] = one[kDown] = one[kLeft] = 0;  // "None", empty, unknown
    one[kRight] = SDL_SCANCODE_KP_4;         // a name with a blank
    one[kL] = SDL_SCANCODE_ESCAPE;           // tabs and trailing blanks
    one[kX] = SDL_SCANCODE_BACKSLASH;
    one[kY] = 0;               // the value runs to the end: "Left Ctrl = Right Ctrl" names nothing
    one[kR] = SDL_SCANCODE_K;  // not in the file ([other] is no player): kept from before
    EXPECT_EQ(row(1), one);
    std::array<int32_t, 16> two = kDefaultRow;
    two[kL2] = SDL_SCANCODE_SPACE;
    two[kR2] = 0;  // mouse names are not this store's
    EXPECT_EQ(row(2), two);
}

TEST_F(KeyboardBinds, SectionNamesAreExactButTextAfterTheBracketIsDropped) {
    const struct {
        const char* header;
        bool selects;
    } cases[] = {
        {"[player1]", true},    {"[player1] # first", true}, {"[player1", true},  {"[Player1]", false},
        {"[ player1 ]", false}, {"[player1x]", false},       {"[player]", false},
    };
    for (const auto& c : cases) {
        SetUp();
        load(std::string(c.header) + "\na = Tab\n");
        EXPECT_EQ(larkspan_keybinds_get_button(1, kA), c.selects ? SDL_SCANCODE_TAB : SDL_SCANCODE_X) << c.header;
    }
}

TEST_F(KeyboardBinds, LongLinesAreReadAsPiecesOf255) {
    // The comment's first 255 characters are one line, the rest another.
    load("[player1]\n#" + std::string(254, '-') + "b = Tab\n" + "a = " + std::string(251, ' ') + "Tab\n");
    EXPECT_EQ(larkspan_keybinds_get_button(1, kB), SDL_SCANCODE_TAB);
    EXPECT_EQ(larkspan_keybinds_get_button(1, kA), 0) << "the value is cut off at 255: an empty value";
}

TEST_F(KeyboardBinds, EditsAreSavedWholeAndCodesWithoutANameAsNone) {
    load("# my notes\n[player1]\nup = W\n[extra]\nkeep = me\n");
    larkspan_keybinds_set_button(1, kUp, 513);    // a mouse code
    larkspan_keybinds_set_button(2, kDown, 400);  // a scancode without a name
    larkspan_keybinds_set_button(2, kL3, SDL_SCANCODE_KP_PLUSMINUS);
    EXPECT_EQ(printed([] { larkspan_keybinds_save(); }), "[Keybinds] Wrote " + dir.file("keybinds.ini") + "\n");
    const std::string text = dir.read("keybinds.ini");
    EXPECT_EQ(text.find("my notes"), std::string::npos) << "hand-made lines are not kept";
    EXPECT_EQ(text.find("[extra]"), std::string::npos);
    EXPECT_NE(text.find("[player1]\na       = X\n"), std::string::npos);
    EXPECT_NE(text.find("up      = None\n"), std::string::npos);
    EXPECT_NE(text.find("down    = None\n"), std::string::npos);
    EXPECT_NE(text.find("l3      = Keypad +/-\n"), std::string::npos);
    larkspan_keybinds_init(dir.file("x").c_str());
    EXPECT_EQ(larkspan_keybinds_get_button(1, kUp), 0);
    EXPECT_EQ(larkspan_keybinds_get_button(2, kL3), SDL_SCANCODE_KP_PLUSMINUS);
}

// A folder whose path, with its closing '/', is `length` characters long.
std::string folder_of_length(const kvtest::ScratchDir& dir, size_t length) {
    std::string folder = dir.path();
    while (length - 1 - folder.size() > 201) {
        folder += "/" + std::string(150, 'd');
        mkdir(folder.c_str(), 0755);
    }
    folder += "/" + std::string(length - 2 - folder.size(), 'e');
    mkdir(folder.c_str(), 0755);
    return folder + "/";
}

TEST_F(KeyboardBinds, TheFileLiesInTheHintsFolder) {
    kvtest::WorkingDir here(dir.path());
    const std::string longest = folder_of_length(dir, 498);
    const std::string too_long = folder_of_length(dir, 499);
    ASSERT_EQ(longest.size(), 498u);
    ASSERT_EQ(too_long.size(), 499u);
    mkdir(dir.file("sub").c_str(), 0755);
    mkdir(dir.file("sub\\a").c_str(), 0755);
    const struct {
        std::string hint;
        std::string file;
    } cases[] = {
        {dir.file("sub/ThornvaleRecomp"), dir.file("sub/keybinds.ini")},
        {"C:\\games\\x\\config.ini", "C:\\games\\x\\keybinds.ini"},  // one file of the working folder here
        {"sub\\a/b\\config.ini", "sub\\a/b\\keybinds.ini"},          // the last separator of either kind
        {"config.ini", "keybinds.ini"},
        {"", "keybinds.ini"},
        {longest + "x", longest + "keybinds.ini"},
        {too_long + "x", "keybinds.ini"},
    };
    for (const auto& c : cases) {
        unlink(c.file.c_str());
        EXPECT_EQ(printed([&] { larkspan_keybinds_init(c.hint.c_str()); }), "[Keybinds] Wrote " + c.file + "\n")
            << c.hint;
    }
    unlink("keybinds.ini");
    EXPECT_EQ(printed([] { larkspan_keybinds_init(nullptr); }), "[Keybinds] Wrote keybinds.ini\n");
}

TEST_F(KeyboardBinds, AFileThatCannotBeReadIsLeftAlone) {
    ASSERT_EQ(mkdir(dir.file("keybinds.ini").c_str(), 0755), 0);
    larkspan_keybinds_set_button(1, kA, SDL_SCANCODE_K);
    EXPECT_EQ(printed([&] { larkspan_keybinds_init(dir.file("x").c_str()); }), "");
    EXPECT_EQ(larkspan_keybinds_get_button(1, kA), SDL_SCANCODE_K);
    EXPECT_EQ(printed([] { larkspan_keybinds_save(); }), "") << "a folder is not written through";

    // A file without read permission is not replaced by the defaults; root reads every file, so
    // the child runs unprivileged.
    kvtest::ScratchDir other;
    const std::string path = other.write("keybinds.ini", "[player1]\na = K\n");
    chmod(other.path().c_str(), 0777);
    chmod(path.c_str(), 0222);
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
            larkspan_keybinds_init(path.c_str());
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
    chmod(path.c_str(), 0644);
    EXPECT_EQ(other.read("keybinds.ini"), "[player1]\na = K\n");
}

TEST_F(KeyboardBinds, PlayersIndexesAndResets) {
    larkspan_keybinds_set_button(2, kA, SDL_SCANCODE_K);
    larkspan_keybinds_set_button(3, kB, SDL_SCANCODE_J);  // any number but 2 is player 1
    larkspan_keybinds_set_button(1, 16, SDL_SCANCODE_J);  // out of range: nothing
    larkspan_keybinds_set_button(1, -1, SDL_SCANCODE_J);
    EXPECT_EQ(larkspan_keybinds_get_button(0, kB), SDL_SCANCODE_J);
    EXPECT_EQ(larkspan_keybinds_get_button(1, 16), 0);
    EXPECT_EQ(larkspan_keybinds_get()[16 + kA], SDL_SCANCODE_K) << "player 2's row follows player 1's";
    EXPECT_EQ(larkspan_keybinds_get()[kB], SDL_SCANCODE_J);
    EXPECT_EQ(larkspan_keybinds_button_count(), 16);
    EXPECT_STREQ(larkspan_keybinds_button_name(kSelect), "select");
    EXPECT_STREQ(larkspan_keybinds_button_name(kR3), "r3");
    EXPECT_STREQ(larkspan_keybinds_button_name(16), "?");
    EXPECT_STREQ(larkspan_keybinds_button_name(-1), "?");
    larkspan_keybinds_reset_player(1);
    EXPECT_EQ(row(1), kDefaultRow);
    EXPECT_EQ(larkspan_keybinds_get_button(2, kA), SDL_SCANCODE_K) << "the other player keeps its keys";
}

TEST_F(KeyboardBinds, ReportMaskInSnesOrder) {
    // Bit of each button, in the store's order; l2, r2, l3 and r3 have none.
    const int bits[16] = {3, 11, 2, 10, 1, 0, 8, 9, 7, 6, 5, 4, -1, -1, -1, -1};
    larkspan_keybinds_set_button(1, kL3, SDL_SCANCODE_1);
    larkspan_keybinds_set_button(1, kR3, SDL_SCANCODE_2);
    for (int b = 0; b < 16; ++b) {
        uint8_t keys[512] = {};
        keys[larkspan_keybinds_get_button(1, b)] = 1;
        EXPECT_EQ(larkspan_keybinds_read_player(keys, 1), bits[b] < 0 ? 0u : 1u << bits[b]) << "button " << b;
    }
    uint8_t keys[512] = {};
    keys[SDL_SCANCODE_X] = keys[SDL_SCANCODE_RETURN] = 1;
    EXPECT_EQ(larkspan_keybinds_read_player(keys, 1), 0x108u) << "a and start";
    EXPECT_EQ(larkspan_keybinds_read_player(nullptr, 1), 0u);

    larkspan_keybinds_set_button(2, kA, 0);
    larkspan_keybinds_set_button(2, kStart, 515);  // a mouse button: past the key state, never held
    larkspan_keybinds_set_button(2, kB, -5);
    keys[0] = 1;
    EXPECT_EQ(larkspan_keybinds_read_player(keys, 2), 0u) << "unbound, mouse and negative codes are not held";
}

}  // namespace

// The gamepad bind store under a small spec of its own: input.ini as it is first written, read,
// repaired and rewritten around foreign lines, and the store's limits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "launcher/binds/stores/pad_binds.h"
#include "support/files/scratch_dir.h"

namespace {

// The position of a name is its input number, so this list, kDefaults and the enum below have to
// keep the same order.
constexpr const char* kNames[] = {"up", "down", "left", "right", "fire", "jump"};
// A null default means unbound. It is written to the file as none.
constexpr const char* kDefaults[] = {"dpup", "dpdown", "dpleft", "dpright", "a", nullptr};
// Filled in by position. The 6 is the number of inputs and has to match both arrays, the 20 is the
// dead zone of a pad that has none stored, and the text opens a newly written file.
constexpr lks_pad_spec kSpec = {kNames, kDefaults, 6, 4, 20, 0, "; test pads\n\n", nullptr, 0};

enum : int { kUp, kDown, kLeft, kRight, kFire, kJump };

// Long enough to get a made-up name with its last eight characters, 01000000, in the test of known
// pads.
constexpr char kGuid[] = "03000000de280000ff11000001000000";  // 32 characters

// Returns the label as a string. The buffer holds 48 bytes, so size must not be larger. It starts
// as "x", which would show if the call wrote nothing.
std::string label(const std::string& path, const char* pad, int input, int size = 48) {
    char out[48] = "x";
    lks_pad_binds_label(&kSpec, path.c_str(), pad, input, out, size);
    return out;
}

// The lines of the pad's section, up to the blank line that ends it.
std::string pad_section(const std::string& text, const std::string& pad) {
    // The closing bracket and line break are part of the search, so pad1 does not match the
    // section of pad17. A pad without a section gives an empty string.
    const size_t at = text.find("[mapping." + pad + "]\n");
    return at == std::string::npos ? "" : text.substr(at, text.find("\n\n", at) - at + 1);
}

// The scratch directory is new for each test. The store keeps what it read for a path, so tests
// that change the file go through open(), which calls init.
class PadBinds : public testing::Test {
protected:
    // Opens `text` as the store's file.
    std::string open(const std::string& text) {
        // The file is written before init, which reads it and may repair and rewrite it at once.
        // The path is returned for the calls that follow.
        const std::string path = dir.write("input.ini", text);
        lks_pad_binds_init(&kSpec, path.c_str());
        return path;
    }
    std::string file() const { return dir.read("input.ini"); }
    std::string path() const { return dir.file("input.ini"); }
    kvtest::ScratchDir dir;
};

// No pad is known yet, so neither a [gamepads] section nor a pad's own mapping is written.
TEST_F(PadBinds, FirstOpenWritesTheSeedAndTheDefaultsWithoutGamepads) {
    lks_pad_binds_init(&kSpec, path().c_str());
    EXPECT_EQ(file(),
              "; test pads\n\n"
              "[mapping]\n"
              "up          = dpup\n"
              "down        = dpdown\n"
              "left        = dpleft\n"
              "right       = dpright\n"
              "fire        = a\n"
              "jump        = none\n"
              "\n");
}

TEST_F(PadBinds, ValuesAreReadByTheirRules) {
    // A source is trimmed and put in lower case, and of a list with commas the first entry is
    // kept. none, disabled and an empty value all mean unbound, shown here as an empty source.
    const struct {
        const char* value;
        const char* source;
    } cases[] = {
        {"b", "b"},
        {"  LeftShoulder  ", "leftshoulder"},
        {"x, y", "x"},
        {"NONE", ""},
        {"Disabled", ""},
        {"lefttrigger", "lefttrigger"},  // both trigger forms stand as written
        {"lefttrigger+", "lefttrigger+"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The same value goes into the file's mapping and into a pad's own, to show that both are
        // read by the same rules. The capital in [Mapping] is accepted too.
        open(std::string("[Mapping]\nfire = ") + c.value + "\n[mapping." + kGuid + "]\nfire = " + c.value + "\n");
        const std::string written = c.source[0] ? c.source : "none";
        // Jump is unbound already, so this set changes no binding. It is here to make the store
        // write the file, whose text is then checked.
        lks_pad_binds_set(&kSpec, path().c_str(), kGuid, kJump, 0, 0, 0);
        const std::string text = file();
        EXPECT_NE(text.find("[mapping]\nup          = dpup\ndown        = dpdown\nleft        = dpleft\n"
                            "right       = dpright\nfire        = " + written),
                  std::string::npos)
            << c.value << "\n" << text;
        const std::string pad = std::string("[mapping.") + kGuid + "]\ndeadzone    = 20\nname_custom = 0\n";
        // The search runs on through the jump line, so the whole value of fire has to match, with
        // nothing left behind it.
        EXPECT_NE(text.find(pad + "up          = dpup\ndown        = dpdown\nleft        = dpleft\nright       = "
                                  "dpright\nfire        = " + written + "\njump        = none\n"),
                  std::string::npos)
            << c.value << "\n" << text;
    }
}

TEST_F(PadBinds, DeadZonesAreClampedOnEveryRoad) {
    // Reading takes the leading number, so "7 percent" is 7 and "abc" is 0, and then holds it
    // within 0 to 100. A number too long for an integer also ends at 100.
    const struct {
        const char* value;
        int loaded;
    } cases[] = {{"150", 100}, {"-5", 0}, {"42", 42}, {"7 percent", 7}, {"abc", 0}, {"99999999999999999999", 100}};
    for (const auto& c : cases) {
        open(std::string("[mapping.") + kGuid + "]\ndeadzone = " + c.value + "\n");
        EXPECT_EQ(lks_pad_binds_deadzone(&kSpec, path().c_str(), kGuid), c.loaded) << c.value;
    }
    const std::string p = path();
    // A negative dead zone means different things to the two calls. After 250 is stored as 100,
    // remember with -1 keeps the 100, but save_profile with -1 goes back to the 20 of the spec.
    lks_pad_binds_remember(&kSpec, p.c_str(), "pad", nullptr, 250);
    EXPECT_EQ(lks_pad_binds_deadzone(&kSpec, p.c_str(), "pad"), 100);
    lks_pad_binds_remember(&kSpec, p.c_str(), "pad", nullptr, -1);
    EXPECT_EQ(lks_pad_binds_deadzone(&kSpec, p.c_str(), "pad"), 100) << "a negative dead zone keeps the stored one";
    lks_pad_binds_save_profile(&kSpec, p.c_str(), "pad", nullptr, 0, -1);
    EXPECT_EQ(lks_pad_binds_deadzone(&kSpec, p.c_str(), "pad"), 20) << "a negative dead zone is the spec's";
    lks_pad_binds_save_profile(&kSpec, p.c_str(), "pad", nullptr, 0, 101);
    EXPECT_EQ(lks_pad_binds_deadzone(&kSpec, p.c_str(), "pad"), 100);
    // An unknown pad and an empty id have nothing stored and get the spec's value.
    EXPECT_EQ(lks_pad_binds_deadzone(&kSpec, p.c_str(), "unknown"), 20);
    EXPECT_EQ(lks_pad_binds_deadzone(&kSpec, p.c_str(), ""), 20);
}

TEST_F(PadBinds, DirectionsTakenOverByAnotherDirectionAreRepaired) {
    // A direction is repaired when it holds the default of another direction that still has it.
    // With "up = dpdown" alone, down is dpdown by default, so one button would drive both and up
    // returns to dpup. When down is given dpup as well, nothing is shared and the choice stays.
    const struct {
        const char* mapping;
        const char* up;
        bool rewritten;
    } cases[] = {
        {"up = dpdown\n", "dpup", true},                    // down still holds its own default
        {"up = dpdown\ndown = dpup\n", "dpdown", false},    // a swap is a real choice
        {"up = b\n", "b", false},                           // no direction's default
        {"fire = dpdown\n", "dpup", false},                 // fire is no direction
    };
    for (const auto& c : cases) {
        const std::string text = "[mapping]\n" + std::string(c.mapping);
        open(text);
        EXPECT_EQ(label(path(), nullptr, kUp), c.up) << c.mapping;
        // These texts are not in the form the store writes, so an unchanged file means that
        // loading did not rewrite it.
        EXPECT_EQ(file() != text, c.rewritten) << c.mapping;
    }
    open(std::string("[mapping.") + kGuid + "]\nleft = dpright\n");
    EXPECT_EQ(label(path(), kGuid, kLeft), "dpleft") << "pads' own mappings are repaired too";
    EXPECT_NE(file().find("left        = dpleft"), std::string::npos);
}

TEST_F(PadBinds, ForeignSectionsStayOnTopOfEveryRewrite) {
    // A mixture to be sorted out: a carriage return, blank lines, two [gamepads] sections with one
    // indented, and foreign sections before, between and after the store's own.
    open("; mine\n\n[controller]\r\nenabled = true\n\n[mapping]\nfire = b\n[gamepads]\npad1 = Stick\n"
         "[Mapping.pad1]\nfire = x\n[extra]\nkeep = 1\n  [gamepads] \nold = Old\n");
    // Two changes cause two rewrites, so foreign lines that were copied twice would show. Button 3
    // is replaced by button 2, which is why jump ends as x.
    lks_pad_binds_set(&kSpec, path().c_str(), "pad1", kJump, 1, 3, 0);
    lks_pad_binds_set(&kSpec, path().c_str(), "pad1", kJump, 1, 2, 0);
    // Foreign sections come first without their blank lines, then both [gamepads] lists as one.
    // The pad old had a name but no mapping, so it gets a section with the file's fire = b, while
    // pad1 keeps its own x.
    EXPECT_EQ(file(),
              "; mine\n[controller]\nenabled = true\n[extra]\nkeep = 1\n"
              "[gamepads]\npad1 = Stick\nold = Old\n\n"
              "[mapping]\nup          = dpup\ndown        = dpdown\nleft        = dpleft\nright       = dpright\n"
              "fire        = b\njump        = none\n\n"
              "[mapping.pad1]\ndeadzone    = 20\nname_custom = 0\nup          = dpup\ndown        = dpdown\n"
              "left        = dpleft\nright       = dpright\nfire        = x\njump        = x\n\n"
              "[mapping.old]\ndeadzone    = 20\nname_custom = 0\nup          = dpup\ndown        = dpdown\n"
              "left        = dpleft\nright       = dpright\nfire        = b\njump        = none\n\n");
}

TEST_F(PadBinds, SetWritesSdlNamesForEachKind) {
    // Kind 1 is a button and kind 2 an axis, with codes numbered as in SDL; kind 0 unbinds.
    // Direction matters for axes only: a negative one gives "-", zero or more gives "+". Button 99
    // has no name and is written as none, and axis 77 as "axis-".
    const struct {
        int kind, code, direction;
        const char* written;
    } cases[] = {
        {1, 0, 0, "a"},       {1, 11, 0, "dpup"},        {1, 99, 0, "none"}, {2, 1, -1, "lefty-"},
        {2, 0, 0, "leftx+"},  {2, 5, 1, "righttrigger+"}, {2, 77, -1, "axis-"}, {0, 0, 0, "none"},
    };
    for (const auto& c : cases) {
        // Starts from an empty file each time, so the line found cannot stem from the case before.
        const std::string p = open("");
        EXPECT_EQ(lks_pad_binds_set(&kSpec, p.c_str(), kGuid, kFire, c.kind, c.code, c.direction), 1);
        EXPECT_NE(pad_section(file(), kGuid).find("fire        = " + std::string(c.written) + "\n"), std::string::npos)
            << c.kind << " " << c.code;
    }
    const std::string p = path();
    // Inputs run from 0 to 5. A number outside them, an empty id and a null id are refused with 0.
    for (int input : {-1, 6, 24}) EXPECT_EQ(lks_pad_binds_set(&kSpec, p.c_str(), "pad", input, 1, 0, 0), 0);
    EXPECT_EQ(lks_pad_binds_set(&kSpec, p.c_str(), "", kFire, 1, 0, 0), 0);
    EXPECT_EQ(lks_pad_binds_set(&kSpec, p.c_str(), nullptr, kFire, 1, 0, 0), 0);
    // Only kGuid is known, so the refused calls did not leave a pad behind.
    EXPECT_EQ(lks_pad_binds_known_count(&kSpec, p.c_str()), 1);
}

TEST_F(PadBinds, LabelsFallBackFromThePadToTheFileToTheSpec) {
    const std::string p = open("[mapping]\nfire = x\nup = none\n[mapping.pad]\nleft = b\nup = none\n");
    // Kind 0 unbinds right for this pad. Its label then falls back to the file's mapping, where
    // right still is dpright.
    lks_pad_binds_set(&kSpec, p.c_str(), "pad", kRight, 0, 0, 0);
    // An unbound input looks one level further. For up both the pad and the file say none, so the
    // spec's dpup is shown. Jump is unbound on all three levels and gives "(unbound)", as does an
    // input number outside the range. A null pad asks for the file's mapping.
    const struct {
        const char* pad;
        int input;
        const char* label;
    } cases[] = {
        {"pad", kLeft, "b"},        {"pad", kFire, "x"},       {"pad", kRight, "dpright"}, {"pad", kUp, "dpup"},
        {nullptr, kFire, "x"},      {"other", kLeft, "dpleft"}, {"pad", kJump, "(unbound)"}, {"pad", 24, "(unbound)"},
        {"pad", -1, "(unbound)"},   {"pad", 6, "(unbound)"},
    };
    for (const auto& c : cases) EXPECT_EQ(label(p, c.pad, c.input), c.label) << c.input;
    EXPECT_EQ(label(p, "pad", kRight, 4), "dpr") << "cut to the room left for the terminator";
    // With size 0 there is no room even for a terminator, so the buffer must stay as it was.
    char untouched[4] = "abc";
    lks_pad_binds_label(&kSpec, p.c_str(), "pad", kLeft, untouched, 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST_F(PadBinds, NamesFollowTheCustomRule) {
    // A given name replaces the stored one unless that one is custom. An empty name and the
    // general "Gamepad" never replace anything. If the stored name is empty, a real name is taken
    // even with the custom flag set, and the flag itself does not change.
    const struct {
        const char* stored;
        bool custom;
        const char* given;
        const char* kept;
    } cases[] = {
        {"Old", false, "New", "New"}, {"Old", false, "Gamepad", "Old"}, {"Old", false, "", "Old"},
        {"", true, "New", "New"},     {"Mine", true, "New", "Mine"},    {"", false, "Gamepad", ""},
    };
    for (const auto& c : cases) {
        const std::string p = open(std::string("[mapping.pad]\nname_custom = ") + (c.custom ? "1" : "0") +
                                   "\nname = " + c.stored + "\n");
        // The -1 leaves the dead zone out of it, so only the name can change.
        lks_pad_binds_remember(&kSpec, p.c_str(), "pad", c.given, -1);
        char name[64];
        lks_pad_binds_name(&kSpec, p.c_str(), "pad", name, sizeof name);
        EXPECT_STREQ(name, c.kept) << c.stored << " / " << c.given;
        EXPECT_EQ(lks_pad_binds_name_is_custom(&kSpec, p.c_str(), "pad"), c.custom ? 1 : 0);
    }
    const std::string p = path();
    // Renaming marks the name as custom. An empty new name is refused with 0.
    lks_pad_binds_rename(&kSpec, p.c_str(), "pad", "Renamed");
    EXPECT_EQ(lks_pad_binds_name_is_custom(&kSpec, p.c_str(), "pad"), 1);
    EXPECT_EQ(lks_pad_binds_rename(&kSpec, p.c_str(), "pad", ""), 0);
    // The empty name leaves "Renamed" in place, but the 0 for custom is stored all the same.
    lks_pad_binds_save_profile(&kSpec, p.c_str(), "pad", "", 0, -1);
    char name[64];
    lks_pad_binds_name(&kSpec, p.c_str(), "pad", name, sizeof name);
    EXPECT_STREQ(name, "Renamed") << "an empty name keeps the stored one";
    EXPECT_EQ(lks_pad_binds_name_is_custom(&kSpec, p.c_str(), "pad"), 0);
    lks_pad_binds_name(&kSpec, p.c_str(), "nobody", name, sizeof name);
    EXPECT_STREQ(name, "");
}

TEST_F(PadBinds, KnownPadsAreListedInSlotOrderWithMadeUpNames) {
    // Slots are given in the order in which the pads appear: two from [gamepads], then the one
    // known only by its mapping section.
    const std::string p =
        open(std::string("[gamepads]\nabc = Gamepad\n") + kGuid + " = \n[mapping.named]\nname = Pad\n");
    ASSERT_EQ(lks_pad_binds_known_count(&kSpec, p.c_str()), 3);
    // The stored "Gamepad" and the empty name are both replaced for display. The long id adds an
    // ellipsis and its last eight characters; the short abc does not.
    const struct {
        int index;
        int found;
        const char* id;
        const char* name;
    } cases[] = {
        {0, 1, "abc", "Controller"},
        {1, 1, kGuid, "Controller …01000000"},
        {2, 1, "named", "Pad"},
        {3, 0, "-", "-"},
        {-1, 0, "-", "-"},
    };
    for (const auto& c : cases) {
        // The dashes show that an index outside 0 to 2 writes to neither buffer.
        char id[40] = "-", name[64] = "-";
        EXPECT_EQ(lks_pad_binds_known_at(&kSpec, p.c_str(), c.index, id, sizeof id, name, sizeof name), c.found);
        EXPECT_STREQ(id, c.id) << c.index;
        EXPECT_STREQ(name, c.name) << c.index;
    }
    // Twelve bytes fit beside the terminator. "Controller " takes eleven and the ellipsis three in
    // UTF-8, so it is dropped whole. The id is cut to three characters.
    char id[4], name[13];
    lks_pad_binds_known_at(&kSpec, p.c_str(), 1, id, sizeof id, name, sizeof name);
    EXPECT_STREQ(id, "030");
    EXPECT_STREQ(name, "Controller ") << "never half a character";
    // With null buffers of size 0 the call only tells whether the slot is taken.
    EXPECT_EQ(lks_pad_binds_known_at(&kSpec, p.c_str(), 0, nullptr, 0, nullptr, 0), 1);
    // Deleting succeeds once. The second call no longer finds the pad and returns 0.
    EXPECT_EQ(lks_pad_binds_delete(&kSpec, p.c_str(), "abc"), 1);
    EXPECT_EQ(lks_pad_binds_delete(&kSpec, p.c_str(), "abc"), 0);
    EXPECT_EQ(lks_pad_binds_known_count(&kSpec, p.c_str()), 2);
    EXPECT_EQ(file().find("abc"), std::string::npos);
}

TEST_F(PadBinds, TheSeventeenthPadIsIgnored) {
    std::string text;
    // Each pad binds fire to x, so a pad whose lines were dropped shows up by the default a.
    for (int i = 1; i <= 17; ++i) text += "[mapping.pad" + std::to_string(i) + "]\nfire = x\n";
    const std::string p = open(text);
    EXPECT_EQ(lks_pad_binds_known_count(&kSpec, p.c_str()), 16);
    EXPECT_EQ(label(p, "pad16", kFire), "x");
    EXPECT_EQ(label(p, "pad17", kFire), "a") << "its lines were not taken for another pad";
    const std::string before = file();
    // With all sixteen slots taken, a change for a new pad is refused with 0, whether it comes
    // through set or through remember.
    EXPECT_EQ(lks_pad_binds_set(&kSpec, p.c_str(), "pad17", kFire, 1, 1, 0), 0);
    EXPECT_EQ(lks_pad_binds_remember(&kSpec, p.c_str(), "pad18", "New", 5), 0);
    EXPECT_EQ(file(), before) << "the file is not written";
    EXPECT_EQ(lks_pad_binds_set(&kSpec, p.c_str(), "pad3", kFire, 1, 1, 0), 1) << "known pads still change";
}

TEST_F(PadBinds, NewPadsStartFromTheFilesMapping) {
    // Left and right are swapped. The repair of directions leaves a swap alone, so it is still
    // there for the reset to ignore.
    const std::string p = open("[mapping]\nfire = y\nright = dpleft\nleft = dpright\n");
    // The pad is new and takes over the file's mapping, hence the y in the next line.
    lks_pad_binds_remember(&kSpec, p.c_str(), "pad", "Pad", 30);
    EXPECT_EQ(label(p, "pad", kFire), "y");
    lks_pad_binds_set(&kSpec, p.c_str(), "pad", kFire, 1, 2, 0);
    // The reset puts back the bindings only: the dead zone of 30 stays, fire becomes a, and left
    // and right return to the spec's order.
    lks_pad_binds_reset(&kSpec, p.c_str(), "pad");
    EXPECT_NE(file().find("[mapping.pad]\ndeadzone    = 30\nname_custom = 0\nup          = dpup\ndown        = "
                          "dpdown\nleft        = dpleft\nright       = dpright\nfire        = a\n"),
              std::string::npos)
        << "a reset takes the spec's defaults, not the file's";
}

TEST_F(PadBinds, AnotherPathIsReadAndInitReadsAgain) {
    const std::string first = open("[mapping]\nfire = x\n");
    kvtest::ScratchDir other;
    const std::string second = other.write("input.ini", "[mapping]\nfire = y\n");
    // Asking for another path makes the store read that file, and asking for the first again must
    // not give the y of the second.
    EXPECT_EQ(label(second, nullptr, kFire), "y");
    EXPECT_EQ(label(first, nullptr, kFire), "x");
    // Changes the file behind the store's back. The store holds this path already, so it goes on
    // showing x until init reads it again.
    dir.write("input.ini", "[mapping]\nfire = b\n");
    EXPECT_EQ(label(first, nullptr, kFire), "x") << "the same path is not read again";
    lks_pad_binds_init(&kSpec, first.c_str());
    EXPECT_EQ(label(first, nullptr, kFire), "b");
}

TEST_F(PadBinds, AFileThatCannotBeReadIsLeftAlone) {
    // A directory at the file's path exists but cannot be read as a file, a failure that unlike
    // missing permissions also holds for a privileged user.
    ASSERT_EQ(mkdir(path().c_str(), 0700), 0);
    const std::string p = path();
    lks_pad_binds_init(&kSpec, p.c_str());
    // The change is refused, since writing it would replace something the store was unable to
    // read.
    EXPECT_EQ(lks_pad_binds_set(&kSpec, p.c_str(), "pad", kFire, 1, 1, 0), 0);
    EXPECT_EQ(label(p, nullptr, kFire), "a") << "the defaults stand";
    struct stat st{};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    // The directory is still there, so neither init nor set put a file in its place.
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(PadBindsSibling, PathsBesideAFile) {
    // The result is the file's folder, up to and with its last slash of either kind, followed by
    // the name. Without a folder, or with a null file, the name stands alone. An empty or null
    // name gives an empty path. Size 6 leaves five characters and the terminator, hence "/x/in".
    const struct {
        const char* file;
        const char* name;
        int size;
        const char* out;
    } cases[] = {
        {"C:\\a/b\\keybinds.ini", "input.ini", 64, "C:\\a/b\\input.ini"},
        {"C:\\a\\b/keybinds.ini", "input.ini", 64, "C:\\a\\b/input.ini"},
        {"keybinds.ini", "input.ini", 64, "input.ini"},
        {nullptr, "input.ini", 64, "input.ini"},
        {"/x/keybinds.ini", "", 64, ""},
        {"/x/keybinds.ini", nullptr, 64, ""},
        {"/x/", "input.ini", 64, "/x/input.ini"},
        {"/x/keybinds.ini", "input.ini", 6, "/x/in"},
    };
    for (const auto& c : cases) {
        char out[64] = "junk";
        lks_pad_binds_sibling_path(c.file, c.name, out, c.size);
        EXPECT_STREQ(out, c.out) << (c.file ? c.file : "(null)");
    }
    // With size 0 the buffer is not touched, not even to empty it.
    char out[4] = "abc";
    lks_pad_binds_sibling_path("/x/y", "z", out, 0);
    EXPECT_STREQ(out, "abc");
}

// Three specs besides kSpec fill the stores; a fifth finds none. kSpec is never pushed out.
constexpr lks_pad_spec kOther[] = {
    {kNames, kDefaults, 6, 4, 1, 0, "", nullptr, 0},
    {kNames, kDefaults, 6, 4, 2, 0, "", nullptr, 0},
    {kNames, kDefaults, 6, 4, 3, 0, "", nullptr, 0},
};
// Its dead zone of 33 differs from those of the other specs, so a value borrowed from one of their
// stores would show.
constexpr lks_pad_spec kFifth = {kNames, kDefaults, 6, 4, 33, 0, "; fifth\n", nullptr, 0};

TEST_F(PadBinds, AFifthSpecFindsNoStoreAndDoesNothing) {
    // A first call with a spec is enough to take a store. kSpec has to be among the four that hold
    // one, since the last line changes a pad through it.
    lks_pad_binds_known_count(&kSpec, path().c_str());
    for (const lks_pad_spec& s : kOther) lks_pad_binds_known_count(&s, dir.file("other.ini").c_str());
    const std::string fifth = dir.file("fifth.ini");
    // Init and set are captured together and have to complain once each, which is why the same
    // line is expected twice.
    testing::internal::CaptureStderr();
    lks_pad_binds_init(&kFifth, fifth.c_str());
    EXPECT_EQ(lks_pad_binds_set(&kFifth, fifth.c_str(), "pad", kFire, 1, 1, 0), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    char buf[32];
    // The message names the spec by its address, so the expected text is made with the same "%p"
    // format.
    std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(&kFifth));
    const std::string line =
        "[pad_binds] no free store for spec " + std::string(buf) + " — raise LKS_PAD_MAX_STORES\n";
    EXPECT_EQ(said, line + line);
    // The reads that follow may complain as well. Their output is captured only to keep it out of
    // the test's own.
    testing::internal::CaptureStderr();
    char out[16];
    lks_pad_binds_label(&kFifth, fifth.c_str(), "pad", kFire, out, sizeof out);
    EXPECT_STREQ(out, "(unbound)");
    // The dead zone comes from the spec itself and needs no store, while labels and pads have
    // nowhere to come from.
    EXPECT_EQ(lks_pad_binds_deadzone(&kFifth, fifth.c_str(), "pad"), 33);
    EXPECT_EQ(lks_pad_binds_known_count(&kFifth, fifth.c_str()), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(dir.exists("fifth.ini"));
    EXPECT_EQ(lks_pad_binds_set(&kSpec, path().c_str(), "pad", kFire, 1, 1, 0), 1) << "the first spec keeps its store";
}

}  // namespace

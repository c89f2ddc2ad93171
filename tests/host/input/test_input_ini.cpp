// The launcher's user-edited INI files: the key map, hotkeys and assist settings read from them,
// the warnings for malformed lines, and the [Touch] section read and rewritten in place.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/input/ini_lines.h"
#include "host/input/input_config.h"
#include "host/input/touch_settings.h"
#include "sdl_keys.h"
#include "support/files/golden_file.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kelvarune::input;

// Builds the path from KV_SOURCE_DIR, so the result does not depend on the working directory, and
// copies the bytes unchanged, which keeps CR LF line ends and a missing final newline as they are
// in the fixture.
std::string fixture(const std::string& name) {
    const std::vector<uint8_t> bytes = kvtest::read_bytes(std::string(KV_SOURCE_DIR) + "/tests/host/input/fixtures/" + name);
    return std::string(bytes.begin(), bytes.end());
}

// The warning lines written while `run` goes, with the scratch folder's path shown as "DIR".
template <class Run>
std::vector<std::string> warnings(const std::string& dir, Run run) {
    // The capture takes all of stderr until GetCapturedStderr ends it. Only one capture can be
    // open at a time, so `run` must not start its own.
    testing::internal::CaptureStderr();
    run();
    std::istringstream text(testing::internal::GetCapturedStderr());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        // The search restarts from the beginning after each replacement, so a path that occurs
        // twice in a line is replaced twice. `dir` must not be empty: an empty string is found at
        // position 0 every time and the loop would not end.
        for (size_t at = line.find(dir); at != std::string::npos; at = line.find(dir)) line.replace(at, dir.size(), "DIR");
        lines.push_back(line);
    }
    return lines;
}

class InputIni : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kvtest::sdl_keys_up()) << SDL_GetError(); }
    // Starts from the built-in defaults, so whatever the files leave out keeps its default value.
    // The two assist defaults come from the caller instead, which lets a test tell a value read
    // from a file from one passed in.
    InputConfig load(bool assist_default = true, int fast_default = 4) {
        InputConfig c = default_input_config();
        load_input_config(c, dir.path(), assist_default, fast_default);
        return c;
    }
    kvtest::ScratchDir dir;
};

TEST_F(InputIni, GoodFilesSetKeyMapHotkeysAndAssist) {
    dir.write("keybinds.ini", fixture("keybinds_good.ini"));
    dir.write("config.ini", fixture("config_good.ini"));
    InputConfig c;
    const std::vector<std::string> said = warnings(dir.path(), [&] { c = load(); });
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(said.empty()) << said.front();

    // One entry per button in the order of the key map. The same scancode may serve several
    // buttons, as Right Shift does here, and 0 marks a button without a key.
    const std::array<int32_t, kButtonCount> keys{SDL_SCANCODE_K,      SDL_SCANCODE_J,   SDL_SCANCODE_BACKSPACE,
                                                 SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_KP_4,
                                                 SDL_SCANCODE_RSHIFT, 0,                0,
                                                 SDL_SCANCODE_C};
    EXPECT_EQ(c.key_map, keys) << "[player2] is not read; L keeps its default";

    const Hotkeys defaults = default_hotkeys();
    EXPECT_EQ(c.hotkeys[0], (HotkeyBind{SDLK_HOME, kModCtrl | kModAlt})) << "names match in any case";
    EXPECT_EQ(c.hotkeys[1], HotkeyBind{}) << "an empty value unbinds Pause";
    EXPECT_EQ(c.hotkeys[kTurboHotkey], (HotkeyBind{SDLK_TAB, kModCtrl}));
    // Hotkey binds hold keycodes (SDLK_), while the key map above holds scancodes; the two number
    // sets must not be mixed.
    EXPECT_EQ(c.hotkeys[3], (HotkeyBind{SDLK_PAGEUP, kModShift}));
    EXPECT_EQ(c.hotkeys[5], HotkeyBind{}) << "a name that names no key unbinds";
    EXPECT_EQ(c.hotkeys[7], defaults[7]) << "DisplayPerf under [Solar] is not a hotkey line";

    EXPECT_FALSE(c.assist_tools);
    EXPECT_EQ(c.fast_forward_multiplier, 10);
    // The assist keys are plain numbers and may be negative; the sign has to survive the reading.
    EXPECT_EQ(c.assist_rewind_key, -42);
    EXPECT_EQ(c.assist_fast_key, 43);
    EXPECT_EQ(c.assist_rewind_pad, 1);
    EXPECT_EQ(c.assist_fast_pad, 0) << "text without digits reads 0";
}

TEST_F(InputIni, MissingFilesKeepDefaultsSilently) {
    InputConfig c;
    // Nothing is written to the folder, so both files are missing. The passed 25 lies above the
    // allowed range and must come back as 10; the 1 passed further down lies below it and must
    // come back as 2.
    const std::vector<std::string> said = warnings(dir.path(), [&] { c = load(false, 25); });
    EXPECT_TRUE(said.empty());
    const InputConfig d = default_input_config();
    EXPECT_EQ(c.key_map, d.key_map);
    EXPECT_EQ(c.hotkeys, d.hotkeys);
    EXPECT_FALSE(c.assist_tools) << "the caller's default";
    EXPECT_EQ(c.fast_forward_multiplier, 10) << "the caller's default, clamped";
    EXPECT_EQ(load(true, 1).fast_forward_multiplier, 2);
}

TEST_F(InputIni, MalformedLinesAreSkippedWithAWarningNamingTheLine) {
    dir.write("config.ini", fixture("config_malformed.ini"));
    InputConfig c;
    const std::vector<std::string> said = warnings(dir.path(), [&] { c = load(); });
    // Each bad line gives one warning with its number counted from 1, in file order, and the list
    // is compared whole, so an extra warning fails the test as well.
    const std::vector<std::string> expected{
        "host_input: DIR/config.ini:3: no '=' in line; line skipped",
        "host_input: DIR/config.ini:4: empty key; line skipped",
        "host_input: DIR/config.ini:5: section header without ']'; line skipped",
        "host_input: DIR/config.ini:8: line too long; line skipped",
    };
    EXPECT_EQ(said, expected);
    EXPECT_EQ(c.hotkeys[1], (HotkeyBind{SDLK_p, kModCtrl})) << "the good line before them still counts";
    EXPECT_EQ(c.hotkeys[7], default_hotkeys()[7]) << "a line under a broken header is not taken for [KeyMap]";
    EXPECT_EQ(c.assist_rewind_key, 30) << "the over-long value is not read in part";
    EXPECT_EQ(c.assist_rewind_pad, 104) << "reading goes on after the long line";
}

TEST_F(InputIni, LongestLineIsReadWithEitherLineEnd) {
    const std::string key = "assist_rewind_pad = ";
    // Pads with spaces between '=' and the number so that the line is exactly kIniMaxLine
    // characters without its line end. The key part takes 20 and "105" takes 3, hence the - 3. If
    // the carriage return counted towards the limit, the CR LF round would fail.
    const std::string longest = key + std::string(kIniMaxLine - key.size() - 3, ' ') + "105";
    ASSERT_EQ(longest.size(), kIniMaxLine);
    for (const char* end : {"\n", "\r\n"}) {
        dir.write("config.ini", "[Launcher]\n" + longest + end + key + std::string(kIniMaxLine, ' ') + "1" + end);
        InputConfig c;
        const std::vector<std::string> said = warnings(dir.path(), [&] { c = load(); });
        // For "\n" the character at index 1 is the terminating zero, for "\r\n" it is the line
        // feed, so this tells the two apart.
        EXPECT_EQ(c.assist_rewind_pad, 105) << "line end " << (end[1] ? "CR LF" : "LF");
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "host_input: DIR/config.ini:3: line too long; line skipped");
    }
}

TEST_F(InputIni, BindNamesAndDecimalText) {
    const struct {
        const char* name;
        int32_t scancode;
    } names[] = {
        {"Right Shift", SDL_SCANCODE_RSHIFT}, {"RShift", SDL_SCANCODE_RSHIFT}, {"rshift", SDL_SCANCODE_RSHIFT},
        {"ENTER", SDL_SCANCODE_RETURN},       {"esc", SDL_SCANCODE_ESCAPE},    {"LAlt", SDL_SCANCODE_LALT},
        {"backslash", SDL_SCANCODE_BACKSLASH}, {"Keypad 4", SDL_SCANCODE_KP_4}, {"nosuchkey", 0},
        {"", 0},
    };
    // Both SDL's own names and short aliases are accepted in any case. Unknown and empty names
    // give 0, the value the key map uses for no key.
    for (const auto& n : names) EXPECT_EQ(scancode_from_bind_name(n.name), n.scancode) << '"' << n.name << '"';

    const struct {
        const char* text;
        int32_t value;
    } numbers[] = {
        {"42", 42},   {"  -7", -7},  {"\t+3x", 3}, {"12 34", 12}, {"", 0},
        {"abc", 0},   {"-", 0},      {"99999999999999", INT32_MAX}, {"-99999999999999", INT32_MIN},
    };
    // Leading blanks and one sign are accepted, then digits are read up to the first other
    // character: "\t+3x" gives 3 and "12 34" gives 12. Without a digit the result is 0, and values
    // too large for 32 bits stop at the nearest limit instead of wrapping.
    for (const auto& n : numbers) EXPECT_EQ(read_decimal(n.text), n.value) << '"' << n.text << '"';
}

// `touch_controls` is set before the scan; the remaining fields are what the scan must leave
// behind. `saved` and `placed` say that the file held a value, which a hidden pad or a coordinate
// of 0 could not show by itself.
struct TouchReadCase {
    const char* what;
    const char* text;
    bool touch_controls;
    bool visible, saved, placed;
    float x, y;
};

// One coordinate is enough to count as placed, and the other then stays 0. A header must match the
// whole section name, so [Touch2] is not read, and a broken header ends the section: the toggle_y
// after "[Solar" is ignored while the toggle_x before it counts.
const TouchReadCase kTouchReads[] = {
    {"shown", "[Touch]\npad_visible = 1\n", true, true, true, false, 0, 0},
    {"no pad feature: stays hidden but counts as saved", "[Touch]\npad_visible = 1\n", false, false, true, false, 0, 0},
    {"any case, trailing comment", "[touch]\nPAD_VISIBLE=0   # hidden by hand\n", true, false, true, false, 0, 0},
    {"leading integer", "[Touch]\npad_visible = 2 apples\n", true, true, true, false, 0, 0},
    {"fractions clamped", "[Touch]\ntoggle_x = 1.5\ntoggle_y = -0.25\n", true, false, false, true, 1, 0},
    {"not a number reads 0", "[Touch]\ntoggle_x = abc\ntoggle_y = nan\n", true, false, false, true, 0, 0},
    {"huge reads 1", "[Touch]\ntoggle_y = 1e400\n", true, false, false, true, 0, 1},
    {"a later line wins", "[Touch]\ntoggle_x = 0.25 # first\ntoggle_x=0.75\n", true, false, false, true, 0.75f, 0},
    {"other sections only", "[Solar]\npad_visible = 1\n[Touch2]\ntoggle_x = 0.5\n", true, false, false, false, 0, 0},
    {"lines under a broken header", "[Touch]\ntoggle_x = 0.5\n[Solar\ntoggle_y = 0.5\n", true, false, false, true,
     0.5f, 0},
    {"empty file", "", true, false, false, false, 0, 0},
};

TEST(TouchIni, ReadTable) {
    for (const TouchReadCase& c : kTouchReads) {
        kvtest::ScratchDir dir;
        const std::string path = dir.write("config.ini", c.text);
        TouchSettings t;
        t.touch_controls = c.touch_controls;
        // The warnings are not checked here; capturing and dropping them keeps the output of
        // malformed rows out of the test log.
        testing::internal::CaptureStderr();
        ini_scan_section(path, t);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(t.pad_visible, c.visible) << c.what;
        EXPECT_EQ(t.pad_visibility_saved, c.saved) << c.what;
        EXPECT_EQ(t.toggle_placed, c.placed) << c.what;
        EXPECT_FLOAT_EQ(t.toggle_x, c.x) << c.what;
        EXPECT_FLOAT_EQ(t.toggle_y, c.y) << c.what;
    }
    // A file that cannot be opened must leave the settings as they were, with neither flag raised.
    TouchSettings untouched;
    ini_scan_section("/nonexistent/config.ini", untouched);
    EXPECT_FALSE(untouched.pad_visibility_saved || untouched.toggle_placed);
}

// What the rewrites below store: shown, and placed a third of the way across at the bottom.
TouchSettings placed_settings(const std::string& dir) {
    TouchSettings t;
    t.touch_controls = t.pad_visible = t.pad_visibility_saved = true;
    t.toggle_placed = true;
    // A third has no exact decimal form, so it shows how many digits the file keeps; 1.0 is the
    // upper end of the range and has to come back exactly.
    t.toggle_x = 1.0f / 3.0f;
    t.toggle_y = 1.0f;
    t.config_dir = dir;
    return t;
}

TEST(TouchIni, RewriteKeepsEverythingButTheTouchSection) {
    const struct {
        const char* fixture;  // null: no config.ini yet
        const char* golden;
    } cases[] = {
        {"touch_three_sections.ini", "touch_three_sections.ini"},
        {"touch_none.ini", "touch_none.ini"},
        {"touch_twice_crlf.ini", "touch_twice_crlf.ini"},
        {nullptr, "touch_missing.ini"},
    };
    for (const auto& c : cases) {
        kvtest::ScratchDir dir;
        // Without a fixture the folder stays empty and the save has to create config.ini itself.
        if (c.fixture) dir.write("config.ini", fixture(c.fixture));
        const TouchSettings t = placed_settings(dir.path());
        std::string error;
        ASSERT_TRUE(save_touch_config(t, &error)) << error;
        const std::string diff =
            kvtest::compare_with_golden(dir.read("config.ini"), std::string("host/input/golden/") + c.golden);
        EXPECT_TRUE(diff.empty()) << diff;
        // The new text goes through config.ini.tmp; after a successful save no such file may be
        // left beside config.ini.
        EXPECT_FALSE(dir.exists("config.ini.tmp"));

        TouchSettings back;
        // The scan shows the pad only when the feature is on, so without this line pad_visible
        // would read back false even from a correct file.
        back.touch_controls = true;
        ini_scan_section(dir.file("config.ini"), back);
        EXPECT_TRUE(back.pad_visible && back.pad_visibility_saved && back.toggle_placed) << c.golden;
        // The tolerance covers the rounding of 1/3 when it is written as decimal text.
        EXPECT_NEAR(back.toggle_x, t.toggle_x, 1e-6f) << c.golden;
        EXPECT_FLOAT_EQ(back.toggle_y, t.toggle_y) << c.golden;
    }
}

TEST(TouchIni, RewriteWritesOnlyWhatWasDecided) {
    kvtest::ScratchDir dir;
    // With default settings neither the visibility nor the position has been decided, so the
    // section is written with its header and no keys.
    TouchSettings t;
    t.config_dir = dir.path();
    ASSERT_TRUE(save_touch_config(t, nullptr));
    EXPECT_EQ(dir.read("config.ini"), "[Touch]\n");
    t.toggle_placed = true;
    t.toggle_x = 0.5f;
    // The second save replaces the [Touch] section from the first one instead of adding another.
    // Both coordinates are written once the toggle is placed, even the untouched 0, while
    // pad_visible is still left out.
    ASSERT_TRUE(save_touch_config(t, nullptr));
    EXPECT_EQ(dir.read("config.ini"), "[Touch]\ntoggle_x = 0.5\ntoggle_y = 0\n");
    t.config_dir.clear();
    EXPECT_TRUE(save_touch_config(t, nullptr)) << "no directory: nothing to do";
}

TEST(TouchIni, ShowingThePadWithoutTheFeatureStoresHiddenOnce) {
    kvtest::ScratchDir dir;
    TouchSettings t;
    t.config_dir = dir.path();
    FingerRecords fingers{};
    // Finger 1 is holding two pad buttons while the pad goes away. Their bits have to be cleared,
    // or the game would go on seeing them pressed with no pad left to release them.
    fingers[1].active = fingers[1].pad_touch = true;
    fingers[1].pad_buttons = 0x3;
    testing::internal::CaptureStderr();
    // The call asks for a visible pad, but touch_controls is off, so the stored result is hidden.
    // The state was hidden before as well; the write happens because nothing had been saved yet.
    set_pad_visible(t, fingers, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "host_window: touch pad hidden\n");
    EXPECT_FALSE(t.pad_visible);
    EXPECT_EQ(dir.read("config.ini"), "[Touch]\npad_visible = 0\n");
    EXPECT_EQ(fingers[1].pad_buttons, 0) << "held pad buttons are let go";
    // Overwrites the file with text that a rewrite would extend with a [Touch] section, so an
    // unwanted second save shows up.
    dir.write("config.ini", "marker\n");
    set_pad_visible(t, fingers, true);
    EXPECT_EQ(dir.read("config.ini"), "marker\n") << "unchanged and already saved: no rewrite";
}

// Ways a save can fail; each must leave config.ini exactly as it was.
TEST(TouchIni, FailedSaveKeepsTheFile) {
    const std::string original = fixture("touch_three_sections.ini");
    const struct {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*stage)(const kvtest::ScratchDir& dir);
        const char* error_part;
    } cases[] = {
        {"temporary name taken by a folder", [](const kvtest::ScratchDir& d) { mkdir(d.file("config.ini.tmp").c_str(), 0755); },
         "cannot create"},
        {"temporary name taken by a folder with a file in it",
         [](const kvtest::ScratchDir& d) {
             // An empty folder could be deleted by a simple remove call, a filled one could not.
             // Staging both shows that the save neither clears the name first nor cleans up
             // something it did not create.
             mkdir(d.file("config.ini.tmp").c_str(), 0755);
             d.write("config.ini.tmp/keep", "x");
         },
         "cannot create"},
    };
    for (const auto& c : cases) {
        kvtest::ScratchDir dir;
        dir.write("config.ini", original);
        c.stage(dir);
        // These settings have the pad shown, so the later call that hides it is a real change and
        // has to try to save.
        TouchSettings t = placed_settings(dir.path());
        std::string error;
        EXPECT_FALSE(save_touch_config(t, &error)) << c.what;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(dir.read("config.ini"), original) << c.what;
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("config.ini.tmp"))) << c.what << ": not ours to remove";

        FingerRecords fingers{};
        testing::internal::CaptureStderr();
        // The same failure through the caller of the save: set_pad_visible has to put the error
        // text on stderr, since it is the only trace of the failed save, and config.ini must again
        // stay as it was.
        set_pad_visible(t, fingers, false);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("host_window: touch settings not saved: host_input: cannot create"), std::string::npos)
            << said;
        EXPECT_EQ(dir.read("config.ini"), original) << c.what;
    }
    // Here the folder itself is missing, so no file can be created in it; the save has to report
    // that with a text and not only with false.
    TouchSettings nowhere = placed_settings("/nonexistent/folder");
    std::string error;
    EXPECT_FALSE(save_touch_config(nowhere, &error));
    EXPECT_FALSE(error.empty());
}

// A config.ini the user cannot read must not be replaced by one holding only [Touch]. Run as an
// unprivileged user in a child, since root reads every file.
TEST(TouchIni, UnreadableFileIsNotReplaced) {
    kvtest::ScratchDir dir;
    const std::string original = fixture("touch_three_sections.ini");
    dir.write("config.ini", original);
    // Gives every user write access to the folder, so the child could create the temporary file
    // and rename it over config.ini. Only the failed read is left to stop the save.
    chmod(dir.path().c_str(), 0777);
    chmod(dir.file("config.ini").c_str(), 0);
    const TouchSettings t = placed_settings(dir.path());
    // The statement runs in a child process, so giving up root there does not affect the later
    // tests. Exit code 2 means the user could not be changed, 1 that the save succeeded or gave
    // another error text, and 0 that it refused with the expected one.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
            std::string error;
            const bool saved = save_touch_config(t, &error);
            _exit(!saved && error == "host_input: cannot read " + dir.file("config.ini") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Must come before the read below: with mode 0 the test itself could not open the file unless
    // it runs as root.
    chmod(dir.file("config.ini").c_str(), 0644);
    EXPECT_EQ(dir.read("config.ini"), original);
    EXPECT_FALSE(dir.exists("config.ini.tmp"));
}

}  // namespace

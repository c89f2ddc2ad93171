// The shortcut labels read from config.ini [KeyMap], and the values the launcher writes there.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/binds/bind_paths.h"
#include "launcher/binds/hotkey_table.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

using Labels = char[kLauncherHotkeyCount][kLauncherLabelSize];

std::string fixture(const std::string& name) {
    const std::vector<uint8_t> bytes =
        kvtest::read_bytes(std::string(KV_SOURCE_DIR) + "/tests/launcher/binds/fixtures/" + name);
    return std::string(bytes.begin(), bytes.end());
}

// Turns the fixed arrays into strings that can be compared and printed. Each string ends at the
// first zero byte, so what lies behind a label in its array does not count.
std::vector<std::string> rows(const Labels& labels) { return {std::begin(labels), std::end(labels)}; }

// One label per row, at the index the write calls take: 2 is Pause, 4 Turbo, 14 Rewind and 17
// TurboToggle. An empty string is a row without a default key, which differs from (unbound), the
// label of a row the file sets to nothing.
const std::vector<std::string> kDefaults = {
    "Alt+Return", "Ctrl+R", "Shift+P", "P", "Tab", "",   "",   "Keypad +", "Keypad -",
    "F",          "R",      "",        "",  "",    "F8", "F7", "Ctrl+L",   "F9",
};

TEST(HotkeyLabels, ReadFromKeyMapOverTheDefaults) {
    kvtest::ScratchDir dir;
    const std::string path = dir.write("config.ini", fixture("keymap_by_hand.ini"));
    // Left uninitialised, so the comparison of all rows also shows that loading fills the whole
    // table.
    Labels labels;
    launcher_hotkey_labels_load(path.c_str(), labels);
    std::vector<std::string> expected = kDefaults;
    expected[0] = "Ctrl+Alt+Home";                     // any letter case of key and section; text after ']' dropped
    expected[2] = "shift+p";                           // the value as written, without its comment
    expected[9] = "F2";                                // the later line wins
    expected[14] = "(unbound)";                        // "None" in any case
    expected[15] = "(unbound)";                        // nothing after '='
    expected[16] = "Ctrl+Alt+Shift+Keypad MemSubtra";  // cut to 31 characters
    // The 30 digits leave one byte of the 31, too little for a character of several bytes, so the
    // label ends at 30.
    expected[13] = "123456789012345678901234567890";  // cut before a character that does not fit whole
    expected[17] = "(unbound)";
    // Unchanged: Reset under [Solar], Turbo behind ';', VolumeUp without '=', "Pause Dimmed".
    EXPECT_EQ(rows(labels), expected);
}

TEST(HotkeyLabels, DefaultsWithoutAKeyMap) {
    kvtest::ScratchDir dir;
    Labels labels;
    // Pause stands under [Launcher] here; if the section were ignored, row 2 would read P instead
    // of Shift+P. The same labels serve all three loads.
    for (const char* text : {"[Launcher]\nPause = P\n", ""}) {
        launcher_hotkey_labels_load(dir.write("config.ini", text).c_str(), labels);
        EXPECT_EQ(rows(labels), kDefaults) << '"' << text << '"';
    }
    launcher_hotkey_labels_load(dir.file("missing.ini").c_str(), labels);
    EXPECT_EQ(rows(labels), kDefaults);
}

TEST(HotkeyLabels, NoPathMeansConfigIniInTheWorkingFolder) {
    kvtest::ScratchDir dir;
    dir.write("config.ini", "[KeyMap]\nTurbo = Ctrl+Tab\n");
    // A null or empty path is taken relative to the working folder, so the test must move into the
    // scratch folder before it loads or writes.
    kvtest::WorkingDir here(dir.path());
    Labels labels;
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        launcher_hotkey_labels_load(path, labels);
        EXPECT_STREQ(labels[4], "Ctrl+Tab");
    }
    launcher_hotkey_write(nullptr, 4, SDLK_TAB, 0, labels);
    EXPECT_EQ(dir.read("config.ini"), "[KeyMap]\nTurbo = Tab\n");
}

struct WriteCase {
    int32_t key_code;
    int modifiers;
    // The text in the file, kept whole. The label beside it is cut to 31 characters, so
    // Ctrl+Alt+Shift+Keypad MemSubtract, with 33, loses its last two there.
    const char* value;
    const char* label;
};

// Left and right modifiers count alike, the order is Ctrl, Alt, Shift, and the lock, GUI and mode
// bits are dropped. Without a key name the modifiers go too: code 0 with Ctrl gives None and not
// Ctrl+None.
TEST(HotkeyWrite, ModifiersInFixedOrderAndNoneForACleared) {
    const WriteCase cases[] = {
        {SDLK_F5, KMOD_RSHIFT | KMOD_LCTRL, "Ctrl+Shift+F5", "Ctrl+Shift+F5"},
        {SDLK_F5, KMOD_LSHIFT | KMOD_RCTRL, "Ctrl+Shift+F5", "Ctrl+Shift+F5"},
        {SDLK_RETURN, KMOD_LSHIFT | KMOD_RALT | KMOD_LCTRL, "Ctrl+Alt+Shift+Return", "Ctrl+Alt+Shift+Return"},
        {SDLK_p, KMOD_LALT | KMOD_NUM | KMOD_CAPS | KMOD_LGUI | KMOD_MODE, "Alt+P", "Alt+P"},
        {SDLK_KP_PLUS, 0, "Keypad +", "Keypad +"},
        {SDLK_KP_MEMSUBTRACT, KMOD_CTRL | KMOD_ALT | KMOD_SHIFT, "Ctrl+Alt+Shift+Keypad MemSubtract",
         "Ctrl+Alt+Shift+Keypad MemSubtra"},
        {0, KMOD_LCTRL, "None", "(unbound)"},
        {SDL_SCANCODE_TO_KEYCODE(400), KMOD_LCTRL, "None", "(unbound)"},  // a key SDL has no name for
    };
    kvtest::ScratchDir dir;
    const std::string path = dir.write("config.ini", "[Launcher]\nscale = 2\n");
    Labels labels;
    launcher_hotkey_labels_load(path.c_str(), labels);
    for (const WriteCase& c : cases) {
        launcher_hotkey_write(path.c_str(), 2, c.key_code, c.modifiers, labels);
        // The cases share one file, so the first adds the section and the later ones must replace
        // its Pause line, not add another.
        EXPECT_EQ(dir.read("config.ini"), std::string("[Launcher]\nscale = 2\n\n[KeyMap]\nPause = ") + c.value + "\n")
            << c.value;
        EXPECT_STREQ(labels[2], c.label);
        std::vector<std::string> others = rows(labels);
        // Puts the written row back to its default so that one comparison covers the 17 others.
        others[2] = kDefaults[2];
        EXPECT_EQ(others, kDefaults) << "only the written row changes";
    }
}

TEST(HotkeyWrite, AnIndexOutsideTheTableChangesNothing) {
    kvtest::ScratchDir dir;
    Labels labels;
    launcher_hotkey_labels_load(dir.file("config.ini").c_str(), labels);
    // The rows run from 0 to 17, so these are the nearest indexes on either side.
    for (int index : {18, -1}) {
        launcher_hotkey_write(dir.file("config.ini").c_str(), index, SDLK_F5, 0, labels);
        EXPECT_FALSE(dir.exists("config.ini")) << index;
        EXPECT_EQ(rows(labels), kDefaults) << index;
    }
    launcher_hotkey_write(dir.file("config.ini").c_str(), 17, SDLK_F5, 0, nullptr);
    EXPECT_EQ(dir.read("config.ini"), "[KeyMap]\nTurboToggle = F5\n") << "without labels the file is still written";
}

TEST(HotkeyWrite, TheModelsRowThroughTheRememberedConfigPath) {
    kvtest::ScratchDir dir;
    // This path is a global shared with other code, so the test clears it at the end; otherwise it
    // would go on naming a file in this test's folder.
    g_launcher_config_path = dir.file("config.ini");
    const auto model = std::make_unique<LauncherModel>();
    launcher_binds_set_hotkey(model.get(), 14, SDLK_F6, KMOD_RSHIFT);
    EXPECT_EQ(dir.read("config.ini"), "[KeyMap]\nRewind = Shift+F6\n");
    EXPECT_STREQ(model->hotkey_labels[14], "Shift+F6");
    launcher_binds_set_hotkey(model.get(), 14, 0, 0);
    EXPECT_STREQ(model->hotkey_labels[14], "(unbound)");
    // Neither call may write F7. A null model stops the write, unlike null labels in
    // launcher_hotkey_write.
    launcher_binds_set_hotkey(nullptr, 14, SDLK_F7, 0);
    launcher_binds_set_hotkey(model.get(), 18, SDLK_F7, 0);
    EXPECT_EQ(dir.read("config.ini"), "[KeyMap]\nRewind = None\n");
    g_launcher_config_path.clear();
}

}  // namespace

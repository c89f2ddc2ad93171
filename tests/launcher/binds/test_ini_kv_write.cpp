// One key of config.ini changed in place: which line a key takes, what every other line keeps,
// and the files it must leave alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "launcher/binds/ini/ini_kv_write.h"
#include "support/files/golden_file.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

// Runs the key writer on one config.ini per scratch folder and compares the whole file afterwards,
// so a change to a line it should have kept shows up too. Larger files come from fixtures and are
// matched with golden files; small edits stand in a table with the text before and after. The last
// tests cover paths where nothing may be written: a folder, a missing parent and a file without
// read permission.
std::string fixture(const std::string& name) {
    const std::vector<uint8_t> bytes =
        kvtest::read_bytes(std::string(KV_SOURCE_DIR) + "/tests/launcher/binds/fixtures/" + name);
    return std::string(bytes.begin(), bytes.end());
}

struct GoldenCase {
    const char* name;  // the fixture and, prefixed "ini_write_", the golden file
    const char* key;
    std::string value;
};

TEST(IniKvWrite, HandWrittenFilesKeepEveryOtherLine) {
    const GoldenCase cases[] = {
        {"prefix_keys.ini", "Pause", "F5"},  // not PauseDimmed; the later duplicate stays
        {"commented_key.ini", "Rewind", "F6"},
        {"crlf.ini", "Turbo", "Ctrl+Tab"},
        {"no_final_newline.ini", "Turbo", "Tab"},
        {"over_long_value.ini", "Rewind", std::string(800, 'x')},
        {"blank_lines_before_header.ini", "Rewind", "F8"},
    };
    // A fresh folder for each case, so none starts from the file another has written.
    for (const GoldenCase& c : cases) {
        kvtest::ScratchDir dir;
        const std::string path = dir.write("config.ini", fixture(c.name));
        launcher_ini_kv_write(path.c_str(), "KeyMap", c.key, c.value.c_str());
        const std::string diff = kvtest::compare_with_golden(dir.read("config.ini"),
                                                             std::string("launcher/binds/golden/ini_write_") + c.name);
        EXPECT_TRUE(diff.empty()) << c.name << ": " << diff;
    }
}

struct EditCase {
    const char* what;
    // Null and an empty string are different starts, no file and an empty one, but both must end
    // as a new section with its key.
    const char* before;  // null: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// A live line for the key is replaced whole, which drops its old spacing and comment. A missing
// key joins its section, right after the header if the body is blank. A missing section goes to
// the end of the file behind one blank line, or at the very top if there is no text yet.
const EditCase kEdits[] = {
    {"the caller's case and spacing replace the line", "[KeyMap]\nfullscreen=Alt+Return ; old\n", "KeyMap",
     "Fullscreen", "F11", "[KeyMap]\nFullscreen = F11\n"},
    {"a live line wins over a commented one", "[KeyMap]\n# Pause = P\n\tPause\t= Shift+P\n", "KeyMap", "Pause", "None",
     "[KeyMap]\n# Pause = P\nPause = None\n"},
    {"the section name ignores case and text after ']'", "  [keymap] ; hotkeys\nTurbo = Tab\n", "KeyMap", "Pause", "P",
     "  [keymap] ; hotkeys\nTurbo = Tab\nPause = P\n"},
    {"a longer section name is another section", "[KeyMap2]\nPause = P\n", "KeyMap", "Pause", "F1",
     "[KeyMap2]\nPause = P\n\n[KeyMap]\nPause = F1\n"},
    {"a key in another section is not touched", "[Solar]\nPause = 1\n[KeyMap]\n", "KeyMap", "Pause", "P",
     "[Solar]\nPause = 1\n[KeyMap]\nPause = P\n"},
    {"a header right before the next one", "[KeyMap]\n[Solar]\nsource = 1\n", "KeyMap", "Turbo", "Tab",
     "[KeyMap]\nTurbo = Tab\n[Solar]\nsource = 1\n"},
    {"a blank body takes the line right after its header", "[KeyMap]\n  \n\n[Solar]\n", "KeyMap", "Turbo", "Tab",
     "[KeyMap]\nTurbo = Tab\n  \n\n[Solar]\n"},
    {"a file ending in an empty line gains no second one", "[Solar]\nsource = 1\n\n", "KeyMap", "Turbo", "Tab",
     "[Solar]\nsource = 1\n\n[KeyMap]\nTurbo = Tab\n"},
    {"a null value is empty", "[KeyMap]\nTurbo = Tab\n", "KeyMap", "Turbo", nullptr, "[KeyMap]\nTurbo = \n"},
    {"an empty file", "", "KeyMap", "Turbo", "Tab", "[KeyMap]\nTurbo = Tab\n"},
    {"no file", nullptr, "KeyMap", "Turbo", "Tab", "[KeyMap]\nTurbo = Tab\n"},
    {"a bare '\\r' at the end", "[KeyMap]\nTurbo = Tab\r", "KeyMap", "Pause", "P",
     "[KeyMap]\nTurbo = Tab\nPause = P\n"},
};

TEST(IniKvWrite, EditTable) {
    for (const EditCase& c : kEdits) {
        kvtest::ScratchDir dir;
        if (c.before) dir.write("config.ini", c.before);
        // dir.file() gives just the path, so in the case without a file the writer has to create
        // it.
        launcher_ini_kv_write(dir.file("config.ini").c_str(), c.section, c.key, c.value);
        EXPECT_EQ(dir.read("config.ini"), c.after) << c.what;
    }
}

TEST(IniKvWrite, ASecondWriteReplacesTheFirst) {
    kvtest::ScratchDir dir;
    const std::string path = dir.file("config.ini");
    launcher_ini_kv_write(path.c_str(), "KeyMap", "Pause", "P");
    launcher_ini_kv_write(path.c_str(), "Launcher", "scale", "3");
    // Must find Pause in the first section although another section now follows it; the line is
    // replaced where it stands, and the order of sections stays.
    launcher_ini_kv_write(path.c_str(), "KeyMap", "Pause", "Ctrl+P");
    EXPECT_EQ(dir.read("config.ini"), "[KeyMap]\nPause = Ctrl+P\n\n[Launcher]\nscale = 3\n");
}

TEST(IniKvWrite, SomethingThatIsNoFileIsLeftAlone) {
    kvtest::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("config.ini").c_str(), 0755), 0);
    launcher_ini_kv_write(dir.file("config.ini").c_str(), "KeyMap", "Pause", "P");
    struct stat st {};
    // Asserted, since st_mode says nothing about the path if stat fails.
    ASSERT_EQ(stat(dir.file("config.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The parent folder does not exist and must not be created for the sake of the file.
    launcher_ini_kv_write(dir.file("missing/config.ini").c_str(), "KeyMap", "Pause", "P");
    EXPECT_FALSE(dir.exists("missing"));
}

// A config.ini the user cannot read must not become one holding only the new key. Run as an
// unprivileged user in a child, since root reads every file.
TEST(IniKvWrite, UnreadableFileIsNotReplaced) {
    kvtest::ScratchDir dir;
    const std::string original = fixture("prefix_keys.ini");
    const std::string path = dir.write("config.ini", original);
    // Opens the folder to the unprivileged child. Without this, a writer that replaces the file
    // through a new one could fail on the folder's permissions, and the test would pass for the
    // wrong reason.
    chmod(dir.path().c_str(), 0777);
    // Write permission stays, so the file could still be truncated; the failed read alone has to
    // stop the writer.
    chmod(path.c_str(), 0222);
    // Dropping root happens in the child, so the test process keeps its own user. If it fails,
    // exit code 2 fails the test instead of letting it run as root, where the read would succeed.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
            launcher_ini_kv_write(path.c_str(), "KeyMap", "Pause", "F5");
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
    // Read permission must be back before the file is compared, as the parent may not be root.
    chmod(path.c_str(), 0644);
    EXPECT_EQ(dir.read("config.ini"), original);
}

}  // namespace

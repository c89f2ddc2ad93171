// The native pickers against stand-in picker programs: PATH holds only a script that answers from
// a list of picks and records each argument vector it was started with.
#include "launcher/platform/launcher_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files/recorded_calls.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr char kRefusedText[] =
    "--text=That file type is not allowed for this picker.\n"
    "Please choose a file matching the filter (for PlayStation discs, select the .cue sheet).";

class FilePickerTest : public testing::Test {
protected:
    kvtest::ScratchDir dir;
    // Read while the fixture is constructed, before SetUp replaces PATH.
    std::string saved_path = getenv("PATH") ? getenv("PATH") : "";

    void SetUp() override {
        fs::create_directory(dir.file("bin"));
        setenv("PATH", dir.file("bin").c_str(), 1);
        // With the Wayland variable cleared, DISPLAY alone says there is a desktop, so a test can
        // take the desktop away by unsetting this one variable.
        setenv("DISPLAY", ":kvtest", 1);
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override { setenv("PATH", saved_path.c_str(), 1); }

    void install(const char* program, const std::string& picks) { kvtest::install_stand_in_picker(dir, program, picks); }

    std::vector<Args> calls() const { return kvtest::recorded_calls(dir); }
};

constexpr const char* kDiscPatterns[] = {"*.cue", "*.bin"};

TEST(LauncherPickPatterns, ExtensionsMatchIgnoringCase) {
    const char* const any[] = {"*"};
    const char* const all[] = {"", "*.*"};
    // None of these has the form of a star, a dot and an extension, so they match nothing, not
    // even game.cue.
    const char* const odd[] = {"*.", "cue", "x*.cue"};
    const struct {
        const char* path;
        const char* const* patterns;
        // A count of 0 or a null list means no filter, and then any path is allowed. Otherwise the
        // last extension of the file name decides: game.cue.iso is refused, and so is a .cue that
        // stands in a directory name.
        int count;
        bool allowed;
    } kCases[] = {
        {"/games/game.CUE", kDiscPatterns, 2, true},
        {"C:\\games\\game.bin", kDiscPatterns, 2, true},
        {"/games/game.iso", kDiscPatterns, 2, false},
        {"/games.cue/game", kDiscPatterns, 2, false},
        {"/games/game.cue.iso", kDiscPatterns, 2, false},
        {"/games/anything", any, 1, true},
        {"/games/anything", all, 2, true},
        {"/games/game.cue", odd, 3, false},
        {"/games/game.iso", kDiscPatterns, 0, true},
        {"/games/game.iso", nullptr, 2, true},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(kelvarune::launcher::pick_pattern_allowed(c.path, c.patterns, c.count), c.allowed) << c.path;
}

TEST(LauncherPickPatterns, SelfTestSwitch) {
    // 00 is on because only the whole value 0 switches off, unlike boot_timing_wanted, which
    // already refuses 01.
    for (const char* on : {"1", "00", "yes"}) EXPECT_TRUE(kelvarune::launcher::picker_selftest_wanted(on)) << on;
    for (const char* off : {"", "0", "false"}) EXPECT_FALSE(kelvarune::launcher::picker_selftest_wanted(off)) << off;
    EXPECT_FALSE(kelvarune::launcher::picker_selftest_wanted(nullptr));
}

TEST_F(FilePickerTest, AllowedFileIsReturnedWithItsFilterPassedOn) {
    install("zenity", "/games/game.CUE\n");
    // The old text shows whether a call really writes the buffer. The newline after the script's
    // answer must not end up in the path.
    char buffer[64] = "stale";
    ASSERT_EQ(launcher_try_pick_file(nullptr, kDiscPatterns, 2, "Disc images", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "/games/game.CUE");
    EXPECT_EQ(calls(), (std::vector<Args>{
                           {"zenity", "--file-selection", "--title=Select file", "--file-filter=Disc images | *.cue *.bin"}}));
}

TEST_F(FilePickerTest, RefusedFileWarnsAndEmptiesTheBuffer) {
    install("zenity", "/games/game.iso\n");
    char buffer[64] = "stale";
    EXPECT_EQ(launcher_pick_file("Pick a disc", kDiscPatterns, 2, nullptr, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    const std::vector<Args> seen = calls();
    // The first start is the picker itself, the second the warning, which reuses the caller's
    // title.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], (Args{"zenity", "--warning", "--no-markup", "--ok-label=ok", "--title=Pick a disc", kRefusedText}));
}

TEST_F(FilePickerTest, FolderAndSavePickersAskForTheirModes) {
    // The first line answers the folder picker, the second the save picker.
    install("zenity", "/saves\n/saves/card.mcr\n");
    char folder[64];
    char file[64];
    EXPECT_EQ(launcher_try_pick_folder("", folder, sizeof folder), 1);
    // A null pattern list with a count of 3 must not be read; no filter argument is passed on.
    EXPECT_EQ(launcher_pick_save_file(nullptr, nullptr, 3, nullptr, file, sizeof file), 1);
    EXPECT_STREQ(folder, "/saves");
    EXPECT_STREQ(file, "/saves/card.mcr");
    EXPECT_EQ(calls(), (std::vector<Args>{{"zenity", "--file-selection", "--title=Select folder", "--directory"},
                                          {"zenity", "--file-selection", "--title=Save file", "--save",
                                           "--confirm-overwrite"}}));
}

TEST_F(FilePickerTest, KdialogServesWhenItIsTheOnlyPicker) {
    install("kdialog", "/games/game.bin\n");
    char buffer[64];
    EXPECT_EQ(launcher_try_pick_file("Disc", kDiscPatterns, 2, "Discs", buffer, sizeof buffer), 1);
    // kdialog takes the title as a separate argument and wants the patterns before the label, the
    // reverse of zenity's order.
    EXPECT_EQ(calls(), (std::vector<Args>{{"kdialog", "--title", "Disc", "--getopenfilename", ".", "*.cue *.bin|Discs"}}));
}

TEST_F(FilePickerTest, CancelledTooLongAndBadBuffers) {
    install("zenity", "/a/path/longer/than/the/buffer.gba\n");
    char small[8] = "stale";
    // The path has 34 characters and the buffer room for 7 and the terminator. It is refused whole
    // rather than cut short, and the buffer is emptied.
    EXPECT_EQ(launcher_try_pick_folder(nullptr, small, sizeof small), 0) << "a path that does not fit is refused";
    EXPECT_STREQ(small, "");
    EXPECT_EQ(launcher_try_pick_folder(nullptr, small, sizeof small), 0) << "cancelled";
    // The try calls return -1 for a buffer they cannot use, which keeps that apart from the 0 of a
    // cancelled pick. launcher_pick_rom below gives 0 for it.
    EXPECT_EQ(launcher_try_pick_folder(nullptr, nullptr, 8), -1);
    EXPECT_EQ(launcher_try_pick_file(nullptr, nullptr, 0, nullptr, small, 0), -1);
    EXPECT_EQ(launcher_pick_rom(nullptr, 8), 0);
}

TEST_F(FilePickerTest, NoPickerOnPathIsNotAvailable) {
    char buffer[16] = "stale";
    EXPECT_EQ(launcher_native_file_picker_available(), 0);
    EXPECT_EQ(launcher_try_pick_file(nullptr, kDiscPatterns, 2, nullptr, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    install("zenity", "");
    // A picker is now on PATH, so the missing desktop is the sole reason left for the 0 below.
    unsetenv("DISPLAY");
    EXPECT_EQ(launcher_native_file_picker_available(), 0) << "no desktop to show it on";
    EXPECT_TRUE(calls().empty());
}

TEST_F(FilePickerTest, SelfTestReportsOnePick) {
    install("zenity", "/games/thornvale.gba\n");
    setenv("RECOMP_UI_PICKER_SELFTEST", "00", 1);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(launcher_file_picker_selftest());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[picker-selftest] native_available=1\n"
              "[picker-selftest] result=1 path=[/games/thornvale.gba]\n"
              "[picker-selftest] builtin_fallback=no\n");
    // The self-test starts the picker once, with its own title and no filter.
    EXPECT_EQ(calls(), (std::vector<Args>{{"zenity", "--file-selection", "--title=Select game file"}}));
    setenv("RECOMP_UI_PICKER_SELFTEST", "false", 1);
    EXPECT_FALSE(launcher_file_picker_selftest());
    unsetenv("RECOMP_UI_PICKER_SELFTEST");
}

}  // namespace

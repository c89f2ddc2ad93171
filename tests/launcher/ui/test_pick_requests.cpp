// Pick requests routed to a desktop picker (a stand-in zenity on PATH that answers from a list
// and records its arguments) or to the built-in browser, and what the game's requests do with
// the answer.
#include "launcher/ui/pickers/pick_requests.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/launcher_text.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/pickers/file_browser.h"
#include "support/files/recorded_calls.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvarune::launcher::ui;
using Args = std::vector<std::string>;

class PickTest : public testing::Test {
protected:
    kvtest::ScratchDir dir;
    // Initialised with the fixture, before SetUp replaces PATH.
    std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    std::unique_ptr<LauncherModel> model = model_test::gba_model();
    std::vector<std::string> answers;

    void SetUp() override {
        // The only directory on PATH, and empty until install_zenity is called, so a picker
        // installed on the machine is never found.
        fs::create_directory(dir.file("bin"));
        setenv("PATH", dir.file("bin").c_str(), 1);
        // Fixes the session variables, so that the choice of picker and the start path don't
        // depend on where the tests run.
        setenv("DISPLAY", ":kvtest", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("RECOMP_DISC_HINT");
        g_native_picker_failed = false;
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        // A browser request that a test left open must not look like one made by the next test.
        g_picker = BuiltinPickerState{};
        g_native_picker_failed = false;
    }
    // Each line of picks answers one call, in order, and an empty line is a cancel. "a\n\nb\n"
    // chooses a, cancels, then chooses b.
    void install_zenity(const std::string& picks) { kvtest::install_stand_in_picker(dir, "zenity", picks); }
    // A cancel is stored as "(null)", which keeps it apart from a request not answered yet, for
    // which the list stays empty. The callback captures this fixture and must not be called after
    // it is gone.
    PickDone recorder() {
        return [this](const char* path) { answers.push_back(path ? path : "(null)"); };
    }
    // The patterns and label are set for every mode, so a test can also see where they are left
    // out, as in a folder request. An empty title asks for the default of the mode.
    PickRequest request(PickMode mode, const char* title = "") {
        PickRequest r;
        r.mode = mode;
        r.title = title;
        r.patterns = {"*.gba"};
        r.filter_label = "GBA ROM";
        r.done = recorder();
        return r;
    }
};

// A desktop picker answers before ui_pick returns, and a choice that fits none of the patterns,
// such as a.txt for *.gba, is answered like a cancel. Without a picker the browser opens and no
// answer comes yet. A mode the picker can't serve also ends in the browser, but sets the failure
// flag and starts no process.
TEST_F(PickTest, RequestsGoToTheDesktopPickerOrTheBrowser) {
    const struct {
        const char* name;
        bool zenity;
        const char* picks;
        PickMode mode;
        std::vector<std::string> answers;  // before ui_pick returns
        bool browser_open;
        bool failed;
        Args first_call;
    } kCases[] = {
        {"chosen", true, "/games/a.gba\n", PickMode::open_file, {"/games/a.gba"}, false, false,
         {"zenity", "--file-selection", "--title=Select file", "--file-filter=GBA ROM | *.gba"}},
        {"cancelled", true, "\n", PickMode::save_as, {"(null)"}, false, false,
         {"zenity", "--file-selection", "--title=Save file", "--save", "--confirm-overwrite",
          "--file-filter=GBA ROM | *.gba"}},
        {"refused by the patterns", true, "/games/a.txt\n", PickMode::open_file, {"(null)"}, false, false,
         {"zenity", "--file-selection", "--title=Select file", "--file-filter=GBA ROM | *.gba"}},
        {"a folder", true, "/saves\n", PickMode::folder, {"/saves"}, false, false,
         {"zenity", "--file-selection", "--title=Select folder", "--directory"}},
        {"no desktop picker", false, "", PickMode::open_file, {}, true, false, {}},
        {"a mode no picker has", true, "", static_cast<PickMode>(7), {}, true, true, {}},
    };
    for (const auto& c : kCases) {
        fs::remove(dir.file("bin/zenity"));
        fs::remove(dir.file("calls"));
        fs::remove(dir.file("call.1"));
        fs::remove(dir.file("picked"));
        if (c.zenity) install_zenity(c.picks);
        answers.clear();
        g_picker = BuiltinPickerState{};
        g_native_picker_failed = false;
        ui_pick(model.get(), request(c.mode));
        EXPECT_EQ(answers, c.answers) << c.name;
        EXPECT_EQ(g_picker.open, c.browser_open) << c.name;
        EXPECT_EQ(g_native_picker_failed, c.failed) << c.name;
        const auto calls = kvtest::recorded_calls(dir);
        // The guard matters for the cases that start no picker, where there is no first element to
        // read.
        EXPECT_EQ(calls.empty() ? Args{} : calls[0], c.first_call) << c.name;
    }
}

// With no zenity installed the request is only stored here; the callback runs when the browser
// finishes, not when ui_pick returns.
TEST_F(PickTest, TheBrowserGetsTheRequestAndAnswersLater) {
    ui_pick(model.get(), request(PickMode::open_file, "Select ROM"));
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Select ROM");
    EXPECT_EQ(g_picker.patterns, std::vector<std::string>{"*.gba"});
    EXPECT_EQ(g_picker.filter_label, "GBA ROM");
    EXPECT_TRUE(answers.empty());
    builtin_picker_finish("/games/b.gba");
    EXPECT_EQ(answers, std::vector<std::string>{"/games/b.gba"});
}

TEST_F(PickTest, AFailedDesktopCallLeavesTheNextRequestToTryItAgain) {
    install_zenity("/games/a.gba\n");
    ui_pick(model.get(), request(static_cast<PickMode>(7)));
    ASSERT_TRUE(g_native_picker_failed);
    ui_pick(model.get(), request(PickMode::open_file));
    // One answer, not two: the first request is still waiting in the browser, and only the second
    // reached zenity.
    EXPECT_EQ(answers, std::vector<std::string>{"/games/a.gba"});
    EXPECT_TRUE(g_native_picker_failed) << "the flag stays for the run";
}

// The media file comes first and the hint second, and each counts only if it is an existing
// regular file. A path that fails is passed over without an error, and with neither the start path
// is empty.
TEST_F(PickTest, GameRequestsStartAtTheMediaFileOrTheDiscHint) {
    const std::string rom = dir.write("rom.gba", "x");
    const std::string hint = dir.write("hint.gba", "x");
    const struct {
        const char* name;
        std::string media;
        const char* hint;
        std::string start;
    } kCases[] = {
        {"the media file first", rom, hint.c_str(), rom},
        {"a removed media file is passed over", dir.file("gone.gba"), hint.c_str(), hint},
        {"a hint that is a folder", "", dir.path().c_str(), ""},
        {"a hint that is not there", "", "/no/such/file.gba", ""},
        {"neither", "", nullptr, ""},
    };
    // With a count of 3, the null in the middle is skipped without ending the list, and "*.bin" in
    // fourth place is not read.
    const char* const patterns[] = {"*.gba", nullptr, "*.agb", "*.bin"};
    for (const auto& c : kCases) {
        c.hint ? setenv("RECOMP_DISC_HINT", c.hint, 1) : unsetenv("RECOMP_DISC_HINT");
        // Set in every round, also to an empty text, so that the media path of the case before
        // can't win over the hint.
        launcher_text_set(model->media_path, c.media.c_str());
        const PickRequest r = rom_pick_request(model.get(), "", patterns, 3, nullptr, true);
        EXPECT_EQ(r.start_path, c.start) << c.name;
        EXPECT_EQ(r.mode, PickMode::open_file);
        EXPECT_EQ(r.title, "Select game file");
        EXPECT_EQ(r.patterns, (std::vector<std::string>{"*.gba", "*.agb"})) << "null entries are skipped, count holds";
        EXPECT_EQ(r.filter_label, "");
        EXPECT_TRUE(r.embedded);
        // The builder leaves the callback empty; whoever sends the request has to set it.
        EXPECT_FALSE(r.done);
    }
    unsetenv("RECOMP_DISC_HINT");
    // A null pattern array gives no patterns, whatever the count says.
    EXPECT_TRUE(rom_pick_request(model.get(), "ROM", nullptr, 3, "GBA", false).patterns.empty());
}

TEST_F(PickTest, ChosenMediaAndBiosReachTheModelAndACancelChangesNothing) {
    const std::string rom = dir.write("game.gba", std::string(256, 'r'));
    const std::string bios = dir.write("gba_bios.bin", std::string(16384, 'b'));
    const char* const patterns[] = {"*.gba"};
    // Four answers for the four requests below: the ROM, a cancel, the BIOS, a cancel.
    install_zenity(rom + "\n\n" + bios + "\n\n");
    request_rom_picker(model.get(), "", patterns, 1, "GBA ROM", false);
    EXPECT_STREQ(launcher_model_rom_path(model.get()), rom.c_str());
    request_rom_picker(model.get(), "", patterns, 1, "GBA ROM", false);
    EXPECT_STREQ(launcher_model_rom_path(model.get()), rom.c_str()) << "a cancel keeps the media";
    // A null title gets the default one, as the third recorded call shows.
    request_bios_picker(model.get(), nullptr, false);
    EXPECT_STREQ(model->settings.bios_path, bios.c_str());
    request_bios_picker(model.get(), "", false);
    EXPECT_STREQ(model->settings.bios_path, bios.c_str());
    const auto calls = kvtest::recorded_calls(dir);
    ASSERT_EQ(calls.size(), 4u);
    // Calls 0 and 2 are the first of each pair; the ones between are the cancels.
    EXPECT_EQ(calls[0], (Args{"zenity", "--file-selection", "--title=Select game file", "--file-filter=GBA ROM | *.gba"}));
    EXPECT_EQ(calls[2], (Args{"zenity", "--file-selection", "--title=Select BIOS file",
                              "--file-filter=BIOS image (.bin .rom) | *.bin *.rom"}));
}

TEST_F(PickTest, TheBiosRequestOpensTheBrowserAtTheCurrentBios) {
    fs::create_directory(dir.file("bios"));
    // A real file in a folder of its own, so the browser's folder and its selection can be told
    // apart: the folder is the path without the file name, the selection the whole path.
    const std::string bios = dir.write("bios/gba_bios.bin", "b");
    launcher_text_set(model->settings.bios_path, bios.c_str());
    request_bios_picker(model.get(), "Pick the BIOS", true);
    ASSERT_TRUE(g_picker.open);
    EXPECT_TRUE(g_picker.embedded);
    EXPECT_STREQ(g_picker.title, "Pick the BIOS");
    EXPECT_EQ(std::string(g_picker.current_folder), dir.file("bios"));
    EXPECT_EQ(std::string(g_picker.selection), bios);
    EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.bin", "*.rom"}));
}

// A configuration's own BIOS patterns replace the built-in ones; a missing label gets a plain one.
TEST_F(PickTest, TheConfigurationsBiosPatternsFilterTheBiosRequest) {
    // This list carries no count and so must end with a null entry, unlike the patterns given to
    // request_rom_picker.
    const char* const patterns[] = {"*.bin", "*.gba_bios", nullptr};
    const struct {
        const char* label;
        const char* shown;
    } cases[] = {{"Game Boy Advance BIOS (.bin)", "Game Boy Advance BIOS (.bin)"}, {nullptr, "BIOS image"}};
    for (const auto& c : cases) {
        model->bios_file_patterns = patterns;
        model->bios_filter_label = c.label;
        g_picker = BuiltinPickerState{};
        request_bios_picker(model.get(), "", false);
        ASSERT_TRUE(g_picker.open);
        EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.bin", "*.gba_bios"}));
        EXPECT_EQ(g_picker.filter_label, c.shown);
    }
}

TEST_F(PickTest, FileAndFolderShortcutsLeaveEmptyTextsToTheDefaults) {
    install_zenity("/discs/two.cue\n");
    std::string seen;
    // Capturing seen by reference works because zenity answers before the call returns. Without a
    // label, the patterns themselves stand in for it, giving "*.cue | *.cue".
    ui_pick_file(model.get(), nullptr, {"*.cue"}, nullptr, [&](const char* p) { seen = p ? p : "(null)"; });
    EXPECT_EQ(seen, "/discs/two.cue");
    ui_pick_folder(model.get(), "Music", [&](const char* p) { seen = p ? p : "(null)"; });
    // The only answer was used up by the first call, so the second one ends as a cancel.
    EXPECT_EQ(seen, "(null)");
    const auto calls = kvtest::recorded_calls(dir);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Args{"zenity", "--file-selection", "--title=Select file", "--file-filter=*.cue | *.cue"}));
    EXPECT_EQ(calls[1], (Args{"zenity", "--file-selection", "--title=Music", "--directory"}));
}

TEST_F(PickTest, ADiscSlotRequestStoresTheChosenImageForItsSlotOnly) {
    // The entries can stay zeroed, as the test needs only two slots to exist.
    const RecompLauncherCDisc discs[2] = {};
    model->disc_list = discs;
    model->disc_count = 2;
    const char* const patterns[] = {"*.cue"};
    install_zenity("/discs/two.cue\n\n");
    // Slots count from 0, so index 1 is the second disc.
    request_disc_slot_picker(model.get(), 1, "Disc 2", patterns, 1, nullptr, false);
    EXPECT_STREQ(model->disc_user_path[1], "/discs/two.cue");
    EXPECT_STREQ(model->disc_user_path[0], "");
    request_disc_slot_picker(model.get(), 1, "Disc 2", patterns, 1, nullptr, false);
    EXPECT_STREQ(model->disc_user_path[1], "/discs/two.cue") << "a cancel keeps the disc";
    // The list is local to this test while the model lives on in the fixture, so the pointer is
    // taken back before the array goes out of scope.
    model->disc_list = nullptr;
    model->disc_count = 0;
}

}  // namespace

// The built-in browser in a headless ImGui: what it lists, where it opens, how it is steered
// (rows, Up, Home, typed folders) and what each mode accepts, with folders made per test.
#include "launcher/ui/pickers/file_browser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/launcher_text.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/ui_harness.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvarune::launcher::ui;

// Sets one environment variable for the life of the object, then puts the earlier state back; had_
// keeps "was not set" apart from "was set to nothing". Objects for the same name may nest: locals
// are destroyed in reverse order, so each restores what it found.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // Copied at once, because getenv's pointer may no longer hold after setenv or unsetenv;
        // the comma makes both assignments the body of the if.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvVar() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// ScratchDir::write with the folders on the way made first.
std::string put(const kvtest::ScratchDir& dir, const std::string& name, const std::string& bytes = "x") {
    fs::create_directories(fs::path(dir.file(name)).parent_path());
    return dir.write(name, bytes);
}

// Drives the picker through its global state g_picker: open_at() fills it, click(), press() and
// type() draw the frames that change it, and rows(), folder() and answers show what came of it.
// Tests also write its text buffers directly between frames.
class BrowserTest : public testing::Test {
protected:
    kvtest::ScratchDir dir;
    ui_test::Harness h;
    std::vector<std::string> answers;  // what the completion was called with, "(null)" for cancel
    // Unset so that an AppImage path in the runner's environment cannot decide where the picker
    // opens.
    EnvVar appimage{"RECOMP_APPIMAGE_PATH", nullptr};

    // The state is global and outlives the fixture, so without this a folder, message or armed
    // overwrite would reach the next test.
    void TearDown() override { g_picker = BuiltinPickerState{}; }

    PickRequest request(PickMode mode, std::vector<std::string> patterns = {}, std::string label = "") {
        PickRequest r;
        r.mode = mode;
        r.patterns = std::move(patterns);
        r.filter_label = std::move(label);
        // A std::string cannot be built from null, hence the text "(null)"; an empty answers list
        // means the completion has not run.
        r.done = [this](const char* path) { answers.push_back(path ? path : "(null)"); };
        return r;
    }
    void open_at(PickMode mode, const std::string& start, std::vector<std::string> patterns = {},
                 std::string label = "") {
        PickRequest r = request(mode, std::move(patterns), std::move(label));
        r.start_path = start;
        open_builtin_picker(nullptr, std::move(r));
    }

    void draw() {
        h.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(720, 690));
            ImGui::Begin("browser", nullptr, ImGuiWindowFlags_NoDecoration);
            draw_builtin_rom_picker_contents(nullptr, h.theme, false);
            ImGui::End();
        });
    }
    // Hover, press and release over the item drawn with `label`.
    void click(const std::string& label) {
        // Brings the recorded items up to date before the lookup, since a test may have changed
        // the state after the last frame.
        draw();
        ASSERT_TRUE(h.click(label, [&] { draw(); })) << label;
    }
    void press(SDL_Scancode key) {
        ImGuiIO& io = ImGui::GetIO();
        // ImGui takes a press from the change between frames, so the key is down for one frame and
        // up for the next; without the second draw a repeated press would look like a key still
        // held.
        io.KeysDown[key] = true;
        draw();
        io.KeysDown[key] = false;
        draw();
    }
    void press_enter() { press(SDL_SCANCODE_RETURN); }
    void type(const char* text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        draw();
    }
    // Finds the rows by draw order: whatever comes after "Home" and before the selection field or
    // the "Use ..." button. A control added between them would count as a row. Drawing first also
    // refreshes the message that listing a folder can set.
    std::vector<std::string> rows() {
        draw();
        std::vector<std::string> out;
        bool in_list = false;
        for (const auto& it : h.items) {
            if (it.label == "Home") in_list = true;
            else if (it.label == "##builtin_picker_selected" || it.label.rfind("Use ", 0) == 0) in_list = false;
            else if (in_list) out.push_back(it.label);
        }
        return out;
    }
    std::string folder() const { return g_picker.current_folder; }
};

// Only the last part of the path is compared: "/r.gba/readme" fails "*.gba". A star is a wildcard
// at the front alone, so "a*b" wants a real star in the name. "*.*" takes "noext" although it has
// no dot, and an empty pattern or an empty list filters nothing out. One fit among several is
// enough: "s.SRM" passes by its second pattern.
TEST(BrowserMatches, PatternsAreCaseBlindWithOnlyALeadingWildcard) {
    const struct {
        std::vector<std::string> patterns;
        const char* path;
        bool passes;
    } kCases[] = {
        {{"*.GBA"}, "/r/game.Gba", true},     {{"*.gba"}, "/r/game.Gba", true},
        {{"*.gba"}, "/r/game.gba.zip", false}, {{"*.gba"}, "/r.gba/readme", false},
        {{"rom.bin"}, "/r/ROM.BIN", true},     {{"rom.bin"}, "/r/myrom.bin", false},
        {{"a*b"}, "/r/A*B", true},             {{"a*b"}, "/r/axb", false},
        {{"*"}, "/r/x", true},                 {{"*.*"}, "/r/noext", true},
        {{""}, "/r/x", true},                  {{}, "/r/anything", true},
        {{"*.sav", "*.srm"}, "/r/s.SRM", true}, {{"*.sav", "*.srm"}, "/r/s.bak", false},
    };
    for (const auto& c : kCases) {
        // The matcher reads its patterns from the global state, and a plain TEST has no TearDown,
        // hence the reset after the loop.
        g_picker.patterns = c.patterns;
        EXPECT_EQ(builtin_picker_matches(c.path), c.passes) << c.path << " with " << c.patterns.size();
    }
    g_picker = BuiltinPickerState{};
}

// The names tell the two orders apart: by bytes "Abc" and "Zeta" would come before "ab", while
// case-blind they run ab, Abc, alpha, linked, Zeta. "a.gbax" shows that "*.gba" is tied to the end
// of the name.
TEST_F(BrowserTest, ListsFoldersFirstThenMatchingFilesInCaseBlindOrder) {
    for (const char* sub : {"Zeta", "alpha", "ab", "Abc"}) fs::create_directory(dir.file(sub));
    for (const char* file : {"b.GBA", "a.gba", "notes.txt", "a.gbax"}) dir.write(file, "x");
    // A pipe is neither a folder nor a regular file. It is listed by its name, though open_file
    // refuses it once it is chosen.
    ASSERT_EQ(mkfifo(dir.file("pipe.gba").c_str(), 0600), 0);
    fs::create_symlink(dir.file("alpha"), dir.file("linked"));         // a link to a folder lists as one
    fs::create_symlink(dir.file("nowhere"), dir.file("dead.gba"));    // unreadable: left out
    fs::create_symlink(dir.file("loop.gba"), dir.file("loop.gba"));   // unreadable: left out
    const struct {
        PickMode mode;
        std::vector<std::string> patterns;
        std::vector<std::string> rows;
    } kCases[] = {
        {PickMode::open_file,
         {"*.gba"},
         {"[Folder] ab", "[Folder] Abc", "[Folder] alpha", "[Folder] linked", "[Folder] Zeta", "a.gba", "b.GBA",
          "pipe.gba"}},
        {PickMode::save_as,
         {},
         {"[Folder] ab", "[Folder] Abc", "[Folder] alpha", "[Folder] linked", "[Folder] Zeta", "a.gba", "a.gbax",
          "b.GBA", "notes.txt", "pipe.gba"}},
        {PickMode::folder,
         {"*.gba"},
         {"[Folder] ab", "[Folder] Abc", "[Folder] alpha", "[Folder] linked", "[Folder] Zeta"}},
    };
    for (const auto& c : kCases) {
        open_at(c.mode, dir.path(), c.patterns);
        EXPECT_EQ(rows(), c.rows) << static_cast<int>(c.mode);
        // Links that lead nowhere are left out without a message; they do not make the listing
        // fail.
        EXPECT_STREQ(g_picker.message, "");
    }
}

// The places are tried in order: the requested start, the model's media file, the AppImage's
// folder, HOME, then the working folder. A start that is a file opens its parent folder. For
// "gone.gba" that parent exists, yet the picker moves on to the media file and opens roms.
TEST_F(BrowserTest, OpensAtTheFirstStartThatExists) {
    const std::string rom = put(dir, "roms/game.gba");
    fs::create_directories(dir.file("app"));
    fs::create_directories(dir.file("home"));
    fs::create_directories(dir.file("work"));
    kvtest::WorkingDir here(dir.file("work"));
    // Read back from the system, because the current path can come out with links resolved and
    // then differ from dir.file("work").
    const std::string work = fs::current_path().string();
    const std::string appimage = dir.file("app/Thornvale.AppImage");
    const std::string home = dir.file("home");
    const std::string gone_home = dir.file("nohome");
    // HOME is "/" in the rows that should not get as far as HOME: that folder exists, so a place
    // passed over by mistake would show up as "/".
    const struct {
        const char* name;
        PickMode mode;
        std::string start;
        bool media;  // the model's media is the ROM
        const char* appimage;
        const char* home;
        std::string folder;
        std::string selection;
    } kCases[] = {
        {"a file start is preselected", PickMode::open_file, rom, false, nullptr, "/", dir.file("roms"), rom},
        {"but not for a folder pick", PickMode::folder, rom, false, nullptr, "/", dir.file("roms"), ""},
        {"a folder start", PickMode::save_as, dir.file("app"), true, nullptr, "/", dir.file("app"), ""},
        {"then the media file", PickMode::open_file, dir.file("gone.gba"), true, nullptr, "/", dir.file("roms"), rom},
        {"then the AppImage's folder", PickMode::open_file, "", false, appimage.c_str(), "/", dir.file("app"), ""},
        {"then HOME", PickMode::open_file, "", false, "/no/such/app", home.c_str(), home, ""},
        {"a HOME that is gone", PickMode::open_file, "", false, nullptr, gone_home.c_str(), work, ""},
        {"no HOME", PickMode::open_file, "", false, nullptr, nullptr, work, ""},
    };
    for (const auto& c : kCases) {
        // Both last for one pass and are undone at its end, so no row inherits another's
        // environment.
        EnvVar a("RECOMP_APPIMAGE_PATH", c.appimage);
        EnvVar home_var("HOME", c.home);
        auto model = model_test::gba_model();
        if (c.media) launcher_text_set(model->media_path, rom.c_str());
        PickRequest r = request(c.mode);
        r.start_path = c.start;
        open_builtin_picker(model.get(), std::move(r));
        EXPECT_TRUE(g_picker.open) << c.name;
        EXPECT_EQ(folder(), c.folder) << c.name;
        EXPECT_EQ(std::string(g_picker.selection), c.selection) << c.name;
        EXPECT_TRUE(g_picker.focus_name) << c.name;
    }
}

TEST_F(BrowserTest, TitlesDefaultByMode) {
    const struct {
        PickMode mode;
        const char* title;
    } kCases[] = {{PickMode::open_file, "Select file"}, {PickMode::save_as, "Save file"}, {PickMode::folder, "Select folder"}};
    for (const auto& c : kCases) {
        open_at(c.mode, dir.path());
        EXPECT_STREQ(g_picker.title, c.title);
    }
    // An overlong title is cut, not refused: 95 of the 200 characters remain.
    PickRequest r = request(PickMode::open_file);
    r.title = std::string(200, 't');
    open_builtin_picker(nullptr, std::move(r));
    EXPECT_EQ(std::string(g_picker.title), std::string(95, 't'));
}

TEST_F(BrowserTest, RowsUpAndHomeSteerTheListedFolder) {
    const std::string rom = put(dir, "sub/game.gba");
    fs::create_directories(dir.file("home"));
    EnvVar home("HOME", dir.file("home").c_str());
    open_at(PickMode::open_file, dir.path(), {"*.gba"});
    click("[Folder] sub");
    EXPECT_EQ(folder(), dir.file("sub"));
    click("game.gba");
    EXPECT_EQ(std::string(g_picker.selection), rom);
    click("Up");
    EXPECT_EQ(folder(), dir.path());
    EXPECT_STREQ(g_picker.selection, "");
    click("Home");
    EXPECT_EQ(folder(), dir.file("home"));

    // Set by hand to get to the root. The selection is filled again to show that Up clears it even
    // when the folder does not change.
    launcher_text_set(g_picker.current_folder, "/");
    launcher_text_set(g_picker.selection, rom.c_str());
    click("Up");
    EXPECT_EQ(folder(), "/") << "the root is its own parent";
    EXPECT_STREQ(g_picker.selection, "");

    // Nested inside the first HOME object: this one is destroyed first and puts the scratch home
    // back, then the other restores the runner's value. With HOME unset the list stays at the
    // root.
    EnvVar no_home("HOME", nullptr);
    click("Home");
    EXPECT_EQ(folder(), "/");
}

TEST_F(BrowserTest, ATypedFolderIsCheckedOnEnterAndItsMessageStaysUntilCleared) {
    dir.write("file.gba", "x");
    open_at(PickMode::open_file, dir.path());
    // Stands for a half-typed name. Drawing it gives the listing's own message, which differs from
    // the one Enter gives, so the checks below can tell them apart.
    launcher_text_set(g_picker.current_folder, dir.file("missi").c_str());
    EXPECT_EQ(rows(), std::vector<std::string>{});
    EXPECT_STREQ(g_picker.message, "Unable to open this folder.");
    click("##builtin_picker_directory");
    press_enter();
    EXPECT_STREQ(g_picker.message, "That folder does not exist or cannot be opened.");
    // This frame tries to list the missing folder again, and that failure must not replace the
    // message from Enter.
    draw();
    EXPECT_STREQ(g_picker.message, "That folder does not exist or cannot be opened.") << "a message stays";

    launcher_text_set(g_picker.current_folder, dir.file("file.gba").c_str());  // a file is no folder
    press_enter();
    EXPECT_STREQ(g_picker.message, "That folder does not exist or cannot be opened.");
    launcher_text_set(g_picker.current_folder, dir.path().c_str());
    click("##builtin_picker_directory");
    press_enter();
    EXPECT_STREQ(g_picker.message, "");
    EXPECT_EQ(rows(), std::vector<std::string>{"file.gba"});
}

// open_file wants an existing regular file that fits the patterns, and folder answers with the
// listed folder, which must exist. save_as wants a file name whose parent exists and joins a
// relative one to the listed folder: "new.sav" becomes dir/new.sav, while an absolute path stays
// as typed. The patterns do not bind save_as: every row opens with "*.gba", and "other.sav" is
// accepted.
TEST_F(BrowserTest, EachModeAcceptsOnlyWhatItsRuleAllows) {
    const std::string rom = dir.write("game.gba", "x");
    dir.write("notes.txt", "x");
    ASSERT_EQ(mkfifo(dir.file("pipe.gba").c_str(), 0600), 0);
    const struct {
        PickMode mode;
        // Where open_file refuses, the message names this label, or says "of the right type" when
        // it is empty.
        const char* label;
        std::string folder;
        std::string selection;
        std::string answer;  // empty: refused with `message`
        const char* message;
        const char* button;
    } kCases[] = {
        {PickMode::open_file, "GBA ROM", dir.path(), rom, rom, "", "Use selected file"},
        {PickMode::open_file, "GBA ROM", dir.path(), dir.file("notes.txt"), "",
         "Select an existing file matching: GBA ROM", "Use selected file"},
        {PickMode::open_file, "", dir.path(), dir.file("pipe.gba"), "", "Select an existing file of the right type.",
         "Use selected file"},
        {PickMode::open_file, "", dir.path(), dir.file("none.gba"), "", "Select an existing file of the right type.",
         "Use selected file"},
        {PickMode::folder, "", dir.path(), "", dir.path(), "", "Use this folder"},
        {PickMode::folder, "", dir.file("gone"), "", "", "Open an existing folder first.", "Use this folder"},
        {PickMode::save_as, "", dir.path(), "new.sav", dir.file("new.sav"), "", "Save here"},
        {PickMode::save_as, "", dir.path(), dir.file("other.sav"), dir.file("other.sav"), "", "Save here"},
        {PickMode::save_as, "", dir.path(), "", "", "Type a file name to save as.", "Save here"},
        {PickMode::save_as, "", dir.path(), "sub/", "", "Type a file name to save as.", "Save here"},
        {PickMode::save_as, "", dir.path(), "gone/new.sav", "", "That folder does not exist.", "Save here"},
    };
    for (const auto& c : kCases) {
        answers.clear();
        open_at(c.mode, dir.path(), {"*.gba"}, c.label);
        // Set after opening, because opening at a missing folder would fall back to another;
        // "gone" must still be in the buffer when the button is pressed.
        launcher_text_set(g_picker.current_folder, c.folder.c_str());
        launcher_text_set(g_picker.selection, c.selection.c_str());
        click(c.button);
        if (c.answer.empty()) {
            EXPECT_TRUE(answers.empty()) << c.selection;
            EXPECT_TRUE(g_picker.open) << c.selection;
            EXPECT_STREQ(g_picker.message, c.message) << c.selection;
            EXPECT_EQ(std::string(g_picker.selection), c.selection) << "texts stay as they were";
        } else {
            EXPECT_EQ(answers, std::vector<std::string>{c.answer}) << c.selection;
            EXPECT_FALSE(g_picker.open) << c.selection;
        }
    }
}

// Both folders hold here.gba, and the answer is the bare name as typed. Unlike save_as, open_file
// does not join it to the listed folder, so whoever opens it gets the file in the process's
// working folder.
TEST_F(BrowserTest, AFileNameIsTakenAgainstTheWorkingFolderNotTheListedOne) {
    put(dir, "work/here.gba");
    fs::create_directories(dir.file("listed"));
    dir.write("listed/here.gba", "x");
    kvtest::WorkingDir here(dir.file("work"));
    open_at(PickMode::open_file, dir.file("listed"), {"*.gba"});
    launcher_text_set(g_picker.selection, "here.gba");
    click("Use selected file");
    EXPECT_EQ(answers, std::vector<std::string>{"here.gba"});
}

// The first press finds the file and arms the overwrite without answering; the second, on the
// button now named "Overwrite", gives the full path.
TEST_F(BrowserTest, SavingOverAnExistingFileNeedsASecondPressAfterTheLastEdit) {
    const std::string target = dir.write("slot.sav", "old");
    open_at(PickMode::save_as, dir.path());
    click("##builtin_picker_selected");
    type("slot.sav");
    EXPECT_STREQ(g_picker.selection, "slot.sav");
    click("Save here");
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(g_picker.overwrite_armed);
    EXPECT_STREQ(g_picker.message, "That file already exists. Press Overwrite to replace it.");
    draw();
    EXPECT_NE(h.item("Overwrite"), nullptr);
    click("##builtin_picker_selected");
    // One letter added and removed leaves "slot.sav" as it was, yet the confirmation is lost: it
    // depends on an edit having happened, not on the text being different.
    type("x");
    press(SDL_SCANCODE_BACKSPACE);
    EXPECT_STREQ(g_picker.selection, "slot.sav");
    EXPECT_FALSE(g_picker.overwrite_armed) << "an edit needs the confirmation again";
    click("Save here");
    EXPECT_TRUE(answers.empty());
    click("Overwrite");
    EXPECT_EQ(answers, std::vector<std::string>{target});
}

TEST_F(BrowserTest, CancelAnswersNullInEveryModeAndCloses) {
    for (PickMode mode : {PickMode::open_file, PickMode::save_as, PickMode::folder}) {
        answers.clear();
        open_at(mode, dir.path());
        click("Cancel");
        EXPECT_EQ(answers, std::vector<std::string>{"(null)"});
        EXPECT_FALSE(g_picker.open);
        // Closing resets the texts along with the open flag, so the titles of save_as and folder
        // mode go too.
        EXPECT_STREQ(g_picker.title, "Select file") << "back to the closed defaults";
    }
}

TEST_F(BrowserTest, ANewRequestDropsTheOpenOneAndACompletionMayOpenTheNext) {
    int first = 0;
    PickRequest r = request(PickMode::folder);
    r.done = [&](const char*) { ++first; };
    open_builtin_picker(nullptr, std::move(r));
    open_at(PickMode::folder, dir.path());
    // Ends the second request, whose completion records "(null)"; that is why answers is cleared
    // before the next part.
    builtin_picker_finish(nullptr);
    EXPECT_EQ(first, 0) << "the replaced request's completion is never called";
    answers.clear();

    PickRequest chained = request(PickMode::folder);
    chained.start_path = dir.path();
    // Opens a new picker while the old one is still finishing. The old state has to be closed
    // before this call: a reset after it would wipe the save_as request that the last two checks
    // look for.
    chained.done = [&](const char* path) {
        answers.push_back(path);
        open_at(PickMode::save_as, dir.path());
    };
    open_builtin_picker(nullptr, std::move(chained));
    click("Use this folder");
    EXPECT_EQ(answers, std::vector<std::string>{dir.path()}) << "the path outlives the state it came from";
    EXPECT_TRUE(g_picker.open);
    EXPECT_EQ(g_picker.mode, PickMode::save_as);
}

}  // namespace

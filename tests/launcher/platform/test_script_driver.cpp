// The UI script: how LNG_SCRIPT is split and read, and the steps that turn it into SDL events,
// waits and an end, under SDL's dummy video driver.
#include "launcher/platform/launcher_debug.h"

#include "launcher/launcher_model.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kelvarune::launcher::parse_script_command;
using kelvarune::launcher::ScriptVerb;

// Tests the launcher's UI script in three layers: splitting the text at semicolons, reading one
// command into a record, and stepping through a loaded script. A script is loaded by setting
// LNG_SCRIPT and calling launcher_debug_init; after that a step call handles at most one command
// and returns true when the launcher should end. The script and its position are state kept
// between calls, so the step tests depend on the exact number and order of steps.
std::vector<std::string> split(std::string script) {
    const char* commands[kelvarune::launcher::kScriptCommands];
    const int n = kelvarune::launcher::split_script(script.data(), commands, kelvarune::launcher::kScriptCommands);
    // Copied into strings while the script buffer is still alive, so no pointer into it leaves the
    // function.
    return std::vector<std::string>(commands, commands + n);
}

TEST(LauncherScriptParse, SplitsAtSemicolonsAndDropsLeadingSpaces) {
    // Spaces before a command are dropped and spaces after it are kept; pieces with nothing in
    // them vanish.
    EXPECT_EQ(split(" ;;  key:escape ; quit"), (std::vector<std::string>{"key:escape ", "quit"}));
    EXPECT_EQ(split("view:settings;wait:3;shot:a.png;quit"),
              (std::vector<std::string>{"view:settings", "wait:3", "shot:a.png", "quit"}));
    EXPECT_TRUE(split(" ; ;;").empty());
    std::string many;
    // One more than the limit of 64: wait:0 to wait:63 are kept and wait:64 is dropped.
    for (int i = 0; i < 65; ++i) many += "wait:" + std::to_string(i) + ";";
    const std::vector<std::string> kept = split(many);
    ASSERT_EQ(kept.size(), 64u);
    EXPECT_EQ(kept.back(), "wait:63");
}

TEST(LauncherScriptParse, CommandTable) {
    const struct {
        const char* command;
        ScriptVerb verb;
        // True for the commands that act on the launcher's model; a step without a model leaves
        // them waiting.
        bool needs_model;
        // False when a size or click has arguments that cannot be used: a zero width, a missing y,
        // a number too large for an int, or nan. An unknown verb is still valid, and its text
        // holds the whole command so that it can be reported.
        bool valid;
        std::string text;
        // The number is the view's code for view, with -1 for a name not known, and the index or
        // count for the others. A player is clamped to 0 to 7, so 12 gives 7 and -3 gives 0;
        // wait:x gives 0. Click positions lose their fraction: 12.9 becomes 12.
        int number, x, y;
    } kCases[] = {
        {"view:settings", ScriptVerb::view, true, true, "settings", 1, 0, 0},
        {"view:netplay", ScriptVerb::view, true, true, "netplay", 3, 0, 0},
        {"view:lobby", ScriptVerb::view, true, true, "lobby", 7, 0, 0},
        {"view:nowhere", ScriptVerb::view, true, true, "nowhere", -1, 0, 0},
        {"player:12", ScriptVerb::player, true, true, "", 7, 0, 0},
        {"player:-3", ScriptVerb::player, true, true, "", 0, 0, 0},
        {"capbtn:4", ScriptVerb::capbtn, true, true, "", 4, 0, 0},
        {"caphk:17", ScriptVerb::caphk, true, true, "", 17, 0, 0},
        {"size:1280x720", ScriptVerb::size, false, true, "", 0, 1280, 720},
        {"size:0x600", ScriptVerb::size, false, false, "", 0, 0, 600},
        {"size:wide", ScriptVerb::size, false, false, "", 0, 0, 0},
        {"click:12.9,34.2", ScriptVerb::click, false, true, "", 0, 12, 34},
        {"click:12", ScriptVerb::click, false, false, "", 0, 0, 0},
        {"click:1e30,5", ScriptVerb::click, false, false, "", 0, 0, 0},
        {"click:nan,5", ScriptVerb::click, false, false, "", 0, 0, 0},
        {"key:escape ", ScriptVerb::key, false, true, "escape ", 0, 0, 0},
        {"text:Thornvale", ScriptVerb::text, false, true, "Thornvale", 0, 0, 0},
        {"wait:3", ScriptVerb::wait, false, true, "", 3, 0, 0},
        {"wait:x", ScriptVerb::wait, false, true, "", 0, 0, 0},
        {"shot:out/a.png", ScriptVerb::shot, false, true, "out/a.png", 0, 0, 0},
        {"quit", ScriptVerb::quit, false, true, "", 0, 0, 0},
        {"quit ", ScriptVerb::unknown, false, true, "quit ", 0, 0, 0},
        {"View:settings", ScriptVerb::unknown, false, true, "View:settings", 0, 0, 0},
    };
    for (const auto& c : kCases) {
        const auto got = parse_script_command(c.command);
        EXPECT_EQ(got.verb, c.verb) << c.command;
        EXPECT_EQ(got.needs_model, c.needs_model) << c.command;
        EXPECT_EQ(got.valid, c.valid) << c.command;
        EXPECT_EQ(got.text, c.text) << c.command;
        EXPECT_EQ(got.number, c.number) << c.command;
        EXPECT_EQ(got.x, c.x) << c.command;
        EXPECT_EQ(got.y, c.y) << c.command;
    }
    // Text is cut at 255 characters.
    EXPECT_EQ(parse_script_command(("text:" + std::string(300, 'x')).c_str()).text.size(), 255u);
}

// A window of the dummy driver stands in for the launcher's: no GL, but sizes and events work.
class ScriptStepTest : public testing::Test {
protected:
    // Starts zeroed with just the window filled in, so sizes found in it later were put there by a
    // step.
    LauncherPlatform platform{};

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        platform.window = SDL_CreateWindow("script", 0, 0, 640, 480, 0);
        ASSERT_NE(platform.window, nullptr) << SDL_GetError();
        // Drops what start-up and window creation queued, so events() returns what the script
        // caused.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        SDL_DestroyWindow(platform.window);
        SDL_Quit();
        unsetenv("LNG_SCRIPT");
    }

    void load(const char* script) {
        // The script is read from the environment during init, so the variable has to be set
        // first. A second load replaces the script before it.
        setenv("LNG_SCRIPT", script, 1);
        launcher_debug_init();
    }

    std::vector<SDL_Event> events() {
        std::vector<SDL_Event> all;
        SDL_Event e;
        // Takes events from the queue without pumping, so no fresh device input is gathered.
        // Window events are left out because their number is not part of what is tested.
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            if (e.type != SDL_WINDOWEVENT) all.push_back(e);
        }
        return all;
    }
};

TEST_F(ScriptStepTest, InitCountsAtMost64Commands) {
    std::string many;
    for (int i = 0; i < 65; ++i) many += "wait:0;";
    testing::internal::CaptureStderr();
    load(many.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] script: 64 commands\n");
    EXPECT_TRUE(launcher_debug_active());
    load(" ; ");
    EXPECT_FALSE(launcher_debug_active());
    // With no commands the script is inactive, and a step then returns false instead of ending the
    // launcher.
    EXPECT_FALSE(launcher_debug_step_pending(&platform));
}

TEST_F(ScriptStepTest, ClickKeyAndTextArriveAsEvents) {
    load("click:12.9,34.2;key:Return;text:Hello;key:nosuchkey");
    // One command per step; the fourth is left for later so that its message can be captured.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(launcher_debug_step_pending(&platform));
    std::vector<SDL_Event> seen = events();
    // Warping the mouse may report a motion of its own before the pushed one.
    while (seen.size() > 6 && seen[0].type == SDL_MOUSEMOTION && seen[0].motion.x == 12 && seen[0].motion.y == 34)
        seen.erase(seen.begin());
    // One motion, button down and up, key down and up, and one text event: 1 + 2 + 2 + 1 = 6.
    ASSERT_EQ(seen.size(), 6u);
    const Uint32 id = SDL_GetWindowID(platform.window);
    EXPECT_EQ(seen[0].type, static_cast<Uint32>(SDL_MOUSEMOTION));
    EXPECT_EQ(seen[0].motion.windowID, id);
    EXPECT_EQ(seen[0].motion.x, 12);
    EXPECT_EQ(seen[0].motion.y, 34);
    for (int i : {1, 2}) {
        EXPECT_EQ(seen[i].type, static_cast<Uint32>(i == 1 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP));
        EXPECT_EQ(seen[i].button.button, SDL_BUTTON_LEFT);
        EXPECT_EQ(seen[i].button.state, i == 1 ? SDL_PRESSED : SDL_RELEASED);
        EXPECT_EQ(seen[i].button.clicks, 1);
        EXPECT_EQ(seen[i].button.windowID, id);
        EXPECT_EQ(seen[i].button.x, 12);
        EXPECT_EQ(seen[i].button.y, 34);
    }
    for (int i : {3, 4}) {
        EXPECT_EQ(seen[i].type, static_cast<Uint32>(i == 3 ? SDL_KEYDOWN : SDL_KEYUP));
        EXPECT_EQ(seen[i].key.keysym.sym, SDLK_RETURN);
        EXPECT_EQ(seen[i].key.keysym.scancode, SDL_SCANCODE_RETURN);
    }
    EXPECT_EQ(seen[5].type, static_cast<Uint32>(SDL_TEXTINPUT));
    EXPECT_STREQ(seen[5].text.text, "Hello");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(launcher_debug_step_pending(&platform));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] unknown key: nosuchkey\n");
    // An unknown key is reported but queues no event, and the script goes on.
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(launcher_debug_step_pending(&platform)) << "past the last command the launcher ends";
}

TEST_F(ScriptStepTest, KeyNameKeepsItsTrailingSpace) {
    load(" ;;  key:escape ; quit");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(launcher_debug_step_pending(&platform));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] unknown key: escape \n");
    EXPECT_TRUE(launcher_debug_step_pending(&platform));
}

TEST_F(ScriptStepTest, WaitSkipsFramesAndModelCommandsWaitForTheModel) {
    load("view:settings;wait:2;size:800x600;size:0x600;bogus");
    // view needs a model and this call has none, so the script stays on that command and does not
    // skip it.
    EXPECT_FALSE(launcher_debug_step_pending(&platform));
    EXPECT_FALSE(launcher_debug_step_pending(&platform)) << "still waiting for a model";
    auto model = std::make_unique<LauncherModel>();
    EXPECT_FALSE(launcher_debug_step(&platform, model.get()));
    EXPECT_EQ(model->view, 1) << "view:settings ran on the first step with a model";
    // This step reads wait:2 and the next two are the skipped frames, so the resize comes on the
    // fourth call from here.
    EXPECT_FALSE(launcher_debug_step_pending(&platform));  // wait:2
    EXPECT_FALSE(launcher_debug_step_pending(&platform));
    EXPECT_FALSE(launcher_debug_step_pending(&platform));
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(platform.window, &w, &h);
    EXPECT_EQ(w, 640) << "two frames skipped before the resize";
    EXPECT_FALSE(launcher_debug_step_pending(&platform));
    SDL_GetWindowSize(platform.window, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    // The step also writes the new size into the platform record, not just to the window.
    EXPECT_EQ(platform.drawable_w, 800);
    EXPECT_EQ(platform.logical_h, 600);
    EXPECT_FALSE(launcher_debug_step_pending(&platform));
    SDL_GetWindowSize(platform.window, &w, &h);
    EXPECT_EQ(w, 800) << "size:0x600 does nothing";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(launcher_debug_step_pending(&platform));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] unknown command: bogus\n");
    EXPECT_TRUE(launcher_debug_step_pending(&platform));
}

TEST_F(ScriptStepTest, ModelCommandsActOnTheModelAndTheEndQuitsIt) {
    load("player:12;view:netplay;view:nowhere;caphk:3;player:2");
    auto model = std::make_unique<LauncherModel>();
    // Set beforehand so that the 0 checked below can be traced to view:netplay.
    model->list_requested = 1;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(launcher_debug_step(&platform, model.get())) << i;
    // player:12 had put it at 7 first; the last command then sets 2.
    EXPECT_EQ(model->config_player, 2);
    // view:nowhere has code -1 and leaves the netplay view in place.
    EXPECT_EQ(model->view, 3);
    EXPECT_EQ(model->list_requested, 0) << "the netplay view starts from a closed session";
    EXPECT_EQ(model->hk_capture_active, 1);
    EXPECT_EQ(model->hk_capture_index, 3);
    EXPECT_EQ(model->launch_result, 0);
    // The sixth step finds no command left: it returns true and records the result in the model.
    EXPECT_TRUE(launcher_debug_step(&platform, model.get()));
    EXPECT_EQ(model->launch_result, 2) << "a script without quit still ends the launcher";
    // Once launch_result is set, a step returns false at once, so true is reported a single time.
    EXPECT_FALSE(launcher_debug_step(&platform, model.get())) << "a decided launch runs no more";
}

TEST_F(ScriptStepTest, QuitEndsBeforeLaterCommands) {
    load("shot:never.png;quit;wait:1");
    EXPECT_FALSE(launcher_debug_step_pending(&platform));
    // quit returns true on its own step, so wait:1 is never reached.
    EXPECT_TRUE(launcher_debug_step_pending(&platform));
}

}  // namespace

// The program run windowed on SDL's dummy drivers with scripted keys (KELVARUNE_TEST_EVENTS):
// the window_keys guest draws what it reads from KEYINPUT and plays a tone. Keys reach the guest,
// the sound handed to the window is stable, presented frames equal a headless run fed the keys
// the windowed run recorded, and the in-game menu opens, changes a setting and closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "../guest/window_keys/window_keys.h"
#include "support/files/frame_files.h"
#include "support/session/headless_session.h"
#include "support/files/paths.h"

namespace {

using kvtest::FrameImage;
using kvtest::ProgramRun;
using kvtest::ScratchDir;

kvtest::Image keys_guest() { return kvtest::image_at(kvtest::guest("window_keys")); }

// Keys in KEYINPUT bit order, as the default key map places them.
enum Key { kA = 0, kB = 1, kUp = 6 };

// With `own_folder` a copy of the program runs from `dir`, which is then its configuration folder.
ProgramRun run_windowed(const ScratchDir& dir, int frames, const std::string& script, kvtest::Env env = {},
                        const std::vector<std::string>& extra = {}, bool own_folder = false) {
    std::filesystem::create_directories(dir.file("frames"));
    env.insert(env.end(), {{"SDL_VIDEODRIVER", "dummy"},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"KELVARUNE_TEST_EVENTS", script},
                           {"KELVARUNE_FRAMEDUMP_DIR", dir.file("frames")},
                           {"KELVARUNE_FRAMEDUMP_START", "1"},
                           {"KELVARUNE_FRAMEDUMP_COUNT", std::to_string(frames)}});
    std::vector<std::string> args = {"--window", "--uncapped", "--frames", std::to_string(frames)};
    args.insert(args.end(), extra.begin(), extra.end());
    kvtest::ProgramCall call = kvtest::headless_call(dir, keys_guest(), kvtest::demo_bios(), args, env);
    if (own_folder) {
        std::filesystem::copy_file(call.program, dir.file("ThornvaleRecomp"));
        call.program = call.args[0] = dir.file("ThornvaleRecomp");
    }
    return kvtest::run_program(call);
}

FrameImage frame(const ScratchDir& dir, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/f_%06d.png", n);
    FrameImage image;
    EXPECT_TRUE(kvtest::read_png(dir.file(name), image)) << name;
    return image;
}

// The guest paints a key's column white while the key is held.
bool shows_held(const FrameImage& f, int key) {
    if (f.width != 240 || f.height != 160) return false;
    const size_t at = ((WINDOW_KEYS_ROWS / 2u) * 240u + static_cast<size_t>(key) * WINDOW_KEYS_COLUMN + 12u) * 3u;
    return f.rgb[at] >= 0xF0 && f.rgb[at + 1] >= 0xF0 && f.rgb[at + 2] >= 0xF0;
}

// The fields of the status line that starts with `key` and a blank.
std::map<std::string, std::string> fields(const std::string& out, const std::string& key) {
    for (const std::string& line : kvtest::lines_of(out)) {
        if (line.rfind(key + " ", 0) == 0) return kvtest::status_fields(line.substr(key.size() + 1), "samples");
    }
    return {};
}

constexpr int kFrames = 40;
const std::string kKeyScript = "10:down:X;20:up:X;25:down:Up;30:up:Up";

TEST(WindowSession, KeysReachTheGuestAndTheSoundIsStable) {
    ScratchDir dir;
    const ProgramRun r = run_windowed(dir, kFrames, kKeyScript);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The guest reads KEYINPUT after its VBlank wait and shows it in the frame after: a change
    // at the host service of frame F is on screen from F + 2 at the latest, and stays.
    const struct {
        int first;
        int last;
        bool a;
        bool up;
    } spans[] = {{1, 10, false, false}, {12, 20, true, false}, {22, 25, false, false},
                 {27, 30, false, true}, {32, kFrames, false, false}};
    for (const auto& span : spans) {
        for (int n = span.first; n <= span.last; ++n) {
            const FrameImage f = frame(dir, n);
            EXPECT_EQ(shows_held(f, kA), span.a) << "frame " << n;
            EXPECT_EQ(shows_held(f, kUp), span.up) << "frame " << n;
            EXPECT_FALSE(shows_held(f, kB)) << "frame " << n;
        }
    }
    const auto sound = fields(r.out, "window_audio");
    ASSERT_FALSE(sound.empty()) << r.out;
    EXPECT_GT(std::stoull(sound.at("samples")), 500u * kFrames) << "about 549 samples a frame";
    EXPECT_GT(std::stoi(sound.at("peak")), 1000) << "the tone is not silence";

    ScratchDir again;
    const ProgramRun r2 = run_windowed(again, kFrames, kKeyScript);
    ASSERT_EQ(r2.exit_code, 0) << r2.err;
    EXPECT_EQ(fields(r2.out, "window_audio"), sound);
    for (int n : {1, 15, kFrames}) EXPECT_EQ(kvtest::pixel_digest(frame(again, n)), kvtest::pixel_digest(frame(dir, n)));
}

// The windowed run records the keys it fed; a headless run replaying them reaches the same frames.
TEST(WindowSession, PresentedFramesEqualTheHeadlessRun) {
    ScratchDir dir;
    const ProgramRun r = run_windowed(dir, kFrames, kKeyScript, {{"KELVARUNE_INPUT_RECORD", dir.file("keys.trace")}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (int n : {1, 9, 12, 28, kFrames}) {
        const std::string png = dir.file("headless_" + std::to_string(n) + ".png");
        const ProgramRun h = kvtest::run_headless(dir, keys_guest(), kvtest::demo_bios(),
                                                  {"--frames", std::to_string(n), "--dump-png", png},
                                                  {{"KELVARUNE_INPUT_REPLAY", dir.file("keys.trace")}});
        ASSERT_EQ(h.exit_code, 0) << h.err;
        FrameImage headless;
        ASSERT_TRUE(kvtest::read_png(png, headless));
        EXPECT_EQ(kvtest::pixel_digest(frame(dir, n)), kvtest::pixel_digest(headless)) << "frame " << n;
    }
}

// Escape opens the menu, which keeps the game's keys from the guest; Return enters Display, Down
// goes to Window scale, Right makes the window a step bigger; Escape twice closes it, and the key
// held all along reaches the guest again.
TEST(WindowSession, TheMenuOpensChangesTheScaleAndCloses) {
    ScratchDir dir;
    const ProgramRun r =
        run_windowed(dir, 30, "5:press:Escape;6:down:Z;8:press:Return;10:press:Down;12:press:Right;14:press:Escape;16:press:Escape");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("host_window: presentation drawable=720x480 "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("host_window: presentation drawable=960x640 "), std::string::npos) << r.err;
    for (int n : {8, 12, 15}) EXPECT_FALSE(shows_held(frame(dir, n), kB)) << "menu open at frame " << n;
    for (int n : {18, 30}) EXPECT_TRUE(shows_held(frame(dir, n), kB)) << "menu closed at frame " << n;
}

TEST(WindowSession, AMalformedScriptStopsTheRunWithItsEntry) {
    ScratchDir dir;
    const ProgramRun r = run_windowed(dir, 5, "3:down:X;2:hold:X");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("[kelvarune:runtime] event script: bad entry \"2:hold:X\""), std::string::npos) << r.err;
}

// Touch emulation (--touch-emulation or KELVARUNE_TOUCH_EMULATION) turns the on-screen pad on,
// and pad_visible in the [Touch] section of config.ini shows it: a finger on its A button then
// holds A. The pad stays hidden without the setting, and fingers are ignored without emulation.
struct TouchCase {
    const char* name;
    std::vector<std::string> args;
    kvtest::Env env;
    const char* config;  // config.ini beside the program, "" for none
    bool a_held;
};

void PrintTo(const TouchCase& c, std::ostream* os) { *os << c.name; }

class WindowTouch : public testing::TestWithParam<TouchCase> {};

// At 96 dots per inch the pad's A button is centred 10.5 mm left of the right edge and 27.35 mm
// above the bottom of the 720x480 drawable.
constexpr float kPxPerMm = 96.0f / 25.4f;
const std::string kOnA = std::to_string(1.0f - 10.5f * kPxPerMm / 720.0f) + "," +
                         std::to_string(1.0f - 27.35f * kPxPerMm / 480.0f);
const char kPadShown[] = "[Touch]\npad_visible = 1\n";

TEST_P(WindowTouch, AFingerOnThePad) {
    const TouchCase& c = GetParam();
    ScratchDir dir;
    if (*c.config) dir.write("config.ini", c.config);
    kvtest::Env env = c.env;
    env.emplace_back("KELVARUNE_TOUCH_DPI", "96");
    const ProgramRun r = run_windowed(dir, 30, "10:finger_down:" + kOnA + ";20:finger_up:" + kOnA, env, c.args, true);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (int n : {5, 10}) EXPECT_FALSE(shows_held(frame(dir, n), kA)) << "frame " << n;
    for (int n : {14, 20}) EXPECT_EQ(shows_held(frame(dir, n), kA), c.a_held) << "frame " << n;
    EXPECT_FALSE(shows_held(frame(dir, 25), kA));
    const bool emulated = r.err.find("host_window: touch policy=none claims=0x0 pad=hidden(default) emulation=on ") !=
                          std::string::npos;
    EXPECT_EQ(emulated, !c.args.empty() || !c.env.empty()) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Session, WindowTouch,
    testing::Values(TouchCase{"flag_and_setting", {"--touch-emulation"}, {}, kPadShown, true},
                    TouchCase{"variable_and_setting", {}, {{"KELVARUNE_TOUCH_EMULATION", "1"}}, kPadShown, true},
                    TouchCase{"flag_without_setting", {"--touch-emulation"}, {}, "", false},
                    TouchCase{"setting_without_emulation", {}, {}, kPadShown, false}),
    [](const testing::TestParamInfo<TouchCase>& i) { return std::string(i.param.name); });

}  // namespace

// The program run windowed on SDL's dummy drivers with scripted keys (KELVARUNE_TEST_EVENTS):
// the window_keys guest draws what it reads from KEYINPUT and plays a tone. Keys reach the guest,
// the sound handed to the window is stable, presented frames equal a headless run fed the keys
// the windowed run recorded, and the in-game menu opens, changes a setting and closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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

ProgramRun run_windowed(const ScratchDir& dir, int frames, const std::string& script, kvtest::Env env = {}) {
    std::filesystem::create_directories(dir.file("frames"));
    env.insert(env.end(), {{"SDL_VIDEODRIVER", "dummy"},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"KELVARUNE_TEST_EVENTS", script},
                           {"KELVARUNE_FRAMEDUMP_DIR", dir.file("frames")},
                           {"KELVARUNE_FRAMEDUMP_START", "1"},
                           {"KELVARUNE_FRAMEDUMP_COUNT", std::to_string(frames)}});
    return kvtest::run_headless(dir, keys_guest(), kvtest::demo_bios(), {"--window", "--uncapped", "--frames", std::to_string(frames)}, env);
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

}  // namespace

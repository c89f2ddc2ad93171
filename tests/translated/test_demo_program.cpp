// The program scripts/demo.sh builds and runs: the session demo guest translated with the BIOS
// from the project's sources. It runs all of its code natively, headless as the demo does without
// a display (its final frame equal to the interpreted run's) and in a window when there is one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/files/frame_files.h"
#include "support/files/paths.h"
#include "support/session/headless_session.h"

namespace {

// Starts from the call for an ordinary headless session and turns it into one for the demo
// program, keeping the guest, the BIOS and the settings that headless_call adds.
kvtest::ProgramCall demo_call(const kvtest::ScratchDir& dir, const std::vector<std::string>& extra,
                              const kvtest::Env& env) {
    kvtest::ProgramCall call = kvtest::headless_call(dir, kvtest::image_at(kvtest::guest("session_demo")),
                                                     kvtest::demo_bios(), extra, env);
    // The program to start and argv[0] are set together, so the process sees its own path as its
    // name.
    call.program = call.args[0] = std::string(KV_BINARY_DIR) + "/ThornvaleRecomp_demo";
    // The translation names the ROM it was made from.
    const auto digest = std::find(call.args.begin(), call.args.end(), "--rom-sha1");
    // Removes two elements, the option and the digest after it. This relies on headless_call
    // having put both in the arguments.
    call.args.erase(digest, digest + 2);
    return call;
}

TEST(DemoProgram, RunsTranslatedHeadlessAndDrawsWhatTheInterpreterDraws) {
    kvtest::ScratchDir dir;
    const std::vector<std::string> frames = {"--frames", "180", "--dump-png"};
    // --dump-png is the last of the shared arguments and takes the next one as its file, so the
    // name must be appended directly after it.
    auto with_png = [&](const char* name) {
        std::vector<std::string> a = frames;
        a.push_back(dir.file(name));
        return a;
    };
    // Setting the variable to 0 lets the translated code run. The second run passes no override
    // and is interpreted throughout, which its instruction count confirms.
    const kvtest::ProgramRun native =
        kvtest::run_program(demo_call(dir, with_png("native.png"), {{"KELVARUNE_FORCE_INTERP", "0"}}));
    ASSERT_EQ(native.exit_code, 0) << native.err;
    EXPECT_NE(native.err.find("cpu_backend=static-recompiled"), std::string::npos) << native.err;
    EXPECT_NE(native.out.find("self_heal_coverage=FULLY_STATIC dispatch_misses=0 interpreted_insns=0"),
              std::string::npos)
        << native.out;
    const kvtest::ProgramRun interpreted = kvtest::run_program(demo_call(dir, with_png("interpreted.png"), {}));
    ASSERT_EQ(interpreted.exit_code, 0) << interpreted.err;
    const auto counts = kvtest::status_fields(interpreted.out, "self_heal_coverage");
    // Guards the comparison: had this run gone native as well, equal pictures would prove nothing.
    EXPECT_GT(std::stoull(counts.at("interpreted_insns")), 100000u)
        << "the interpreted run counts the instructions the native one ran";
    kvtest::FrameImage a;
    kvtest::FrameImage b;
    ASSERT_TRUE(kvtest::read_png(dir.file("native.png"), a));
    ASSERT_TRUE(kvtest::read_png(dir.file("interpreted.png"), b));
    // Both runs stop after 180 frames, so the dumps show the same moment. The pixels are compared,
    // not the PNG files.
    EXPECT_EQ(kvtest::pixel_digest(a), kvtest::pixel_digest(b));
}

TEST(DemoProgram, OpensItsWindowWhereThereIsADisplay) {
    kvtest::ScratchDir dir;
    // SDL's dummy drivers let the window and audio code run on a machine with neither a display
    // nor a sound device.
    kvtest::ProgramCall call = demo_call(dir, {"--window", "--frames", "30"},
                                         {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"},
                                          {"KELVARUNE_FORCE_INTERP", "0"}});
    // headless_call asks for no window, which would contradict the --window given above.
    call.args.erase(std::find(call.args.begin(), call.args.end(), "--no-window"));
    const kvtest::ProgramRun run = kvtest::run_program(call);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // 720x480 is the console's 240x160 picture at three times its size.
    EXPECT_NE(run.err.find("host_window: presentation drawable=720x480 "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("cpu_backend=static-recompiled"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("interpreted_insns=0"), std::string::npos) << run.out;
}

}  // namespace

// The program's debug-server runs, driven by a client on 127.0.0.1: the headless --tcp run, whose
// core thread runs a guest program on the client's orders, and the observe server beside a
// windowed run. The server picks a free port (KELVARUNE_TCP_ANY_PORT) and names it on its
// listening line.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../guest/session_demo/session_demo.h"
#include "debug/tcp/tcp_client.h"
#include "host/json/json.h"
#include "support/session/headless_session.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kelvarune::json::Value;
using kvtest::ScratchDir;

// Each test starts the program through DebugProgram, sends it one command line at a time over TCP,
// and checks the parsed JSON replies together with the files and output the run leaves. The
// constructor has to read the listening line before it can connect, because the port is known only
// then. Guest state is compared through hash(), and progress through the frame number in
// run_status or the guest's own wait counter. Output and exit code are available once finish() has
// closed the client and collected the run.
constexpr char kListening[] = "native: tcp_debug_server listening on 127.0.0.1:";
// Guest results are 32-bit words, so the index is multiplied by 4 to get the byte address of the
// wait counter.
constexpr uint32_t kWaitsAddress = kvtest::kResultsBase + 4 * R_WAITS;

// A reply that is not valid JSON records a failure with its text but does not stop the test, since
// EXPECT is used in a function that must return a value.
Value parsed(const std::string& reply) {
    Value v;
    std::string error;
    EXPECT_TRUE(kelvarune::json::parse(reply, v, error)) << reply << ": " << error;
    return v;
}

// A reply without an "ok" field counts as a failure instead of dereferencing a null field.
bool ok(const Value& v) { return v.get("ok") && v.get("ok")->boolean; }

// The program with its debug server, and a client connected to it.
class DebugProgram {
public:
    // If the listening line never comes, port_ stays 0 and client_ stays null. The constructor
    // cannot end the test itself, so each test asserts connected() before its first ask().
    DebugProgram(const std::vector<std::string>& args, kvtest::Env env) {
        env.emplace_back("KELVARUNE_TCP_ANY_PORT", "1");
        std::vector<std::string> all = {"--bios-skip-intro", "--state-dir", dir.path()};
        all.insert(all.end(), args.begin(), args.end());
        program_.emplace(kvtest::headless_call(dir, kvtest::image_at(kvtest::guest("session_demo")),
                                               kvtest::demo_bios(), all, env));
        const std::string line = program_->wait_for_line(kListening);
        // Only the text after the fixed prefix is converted, so the digits that follow the colon
        // become the port.
        if (!line.empty()) port_ = std::stoi(line.substr(std::strlen(kListening)));
        if (port_ > 0) client_ = std::make_unique<tcptest::Client>(port_);
    }

    bool connected() const { return client_ && client_->connected(); }
    int port() const { return port_; }
    // Needs a connected client, as client_ is dereferenced without a check; the same goes for
    // ask_text(), which keeps the raw reply for exact comparison.
    Value ask(const std::string& line) { return parsed(client_->ask(line)); }
    std::string ask_text(const std::string& line) { return client_->ask(line); }
    kvtest::RunningProgram& program() { return *program_; }
    // The memory parts of the state hash; guest time starts over at a load.
    std::string hash() {
        const Value v = ask("{\"cmd\":\"state_hash\"}");
        std::string parts;
        // The regions are joined in a fixed order, so one string comparison covers all five. The
        // cycle count is left out, which lets a state compare equal before a save and after its
        // load.
        for (const char* region : {"iwram", "ewram", "vram", "pal", "oam"}) parts += v.str(region, "none") + " ";
        return parts;
    }
    uint32_t guest_waits() {
        const std::string hex = ask("{\"cmd\":\"read_ewram\",\"addr\":" + std::to_string(kWaitsAddress) + ",\"len\":4}")
                                    .str("data", "");
        // The reply holds the bytes in memory order, lowest first, so the pairs are reversed
        // before conversion. A count of 258 (0x102) arrives as "02010000" and is put together as
        // "00000102". A reply of another length gives 0.
        return hex.size() == 8 ? static_cast<uint32_t>(std::stoul(hex.substr(6, 2) + hex.substr(4, 2) +
                                                                  hex.substr(2, 2) + hex.substr(0, 2), nullptr, 16))
                               : 0;
    }
    kvtest::ProgramRun finish() {
        // The connection is closed before the run is collected. After this no ask() is possible,
        // but port() still answers because the number is kept separately.
        client_.reset();
        return program_->finish();
    }

    // Declared before program_, so it is destroyed after it: the working folder outlives the
    // program that writes there.
    ScratchDir dir;

private:
    // Optional because the program can start only after the constructor body has put its arguments
    // and environment together.
    std::optional<kvtest::RunningProgram> program_;
    std::unique_ptr<tcptest::Client> client_;
    int port_ = 0;
};

// The 1 is not the port in use: DebugProgram sets KELVARUNE_TCP_ANY_PORT, and clients take the
// real number from port().
const std::vector<std::string> kHeadless = {"--tcp", "1"};

// The tests read hashes right after this call, so they rely on the reply coming only when all n
// frames have run.
Value frames(DebugProgram& p, int n) { return p.ask("{\"cmd\":\"run_frames\",\"n\":" + std::to_string(n) + "}"); }

TEST(DebugSession, FramesHashesAndStatesRepeat) {
    DebugProgram p(kHeadless, {});
    ASSERT_TRUE(p.connected()) << p.program().out_so_far();
    const Value idle = p.ask("{\"cmd\":\"run_status\"}");
    EXPECT_EQ(idle.str("run", ""), "paused");
    EXPECT_TRUE(idle.get("parked")->boolean) << "the core starts parked";

    const Value ran = frames(p, 10);
    EXPECT_TRUE(ok(ran));
    EXPECT_EQ(ran.num("frames", -1), 10);
    const std::string at10 = p.hash();
    EXPECT_EQ(p.hash(), at10) << "a parked core does not move";
    // The path is relative and is resolved in the program's working folder, which is why the next
    // check finds the file under p.dir.
    EXPECT_TRUE(ok(p.ask("{\"cmd\":\"savestate_save\",\"path\":\"a.state\"}")));
    EXPECT_TRUE(fs::is_regular_file(p.dir.file("a.state")));
    frames(p, 5);
    // This is the reference for the replay: five frames past the save, reached again after the
    // load below.
    const std::string at15 = p.hash();
    EXPECT_NE(at15, at10);

    // Changes memory from outside the guest, to a count that 15 frames could not reach. The load
    // then has to undo more than the frames run since the save.
    EXPECT_TRUE(ok(p.ask("{\"cmd\":\"write_mem\",\"addr\":" + std::to_string(kWaitsAddress) + ",\"hex\":\"ffffffff\"}")));
    EXPECT_EQ(p.guest_waits(), 0xFFFFFFFFu);
    EXPECT_NE(p.hash(), at15);
    const Value loaded = p.ask("{\"cmd\":\"savestate_load\",\"path\":\"a.state\"}");
    EXPECT_TRUE(ok(loaded)) << loaded.str("error", "");
    EXPECT_EQ(p.hash(), at10) << "the load brings back the memory";
    // hash() leaves the cycle count out, so the restart of guest time needs its own check.
    EXPECT_EQ(p.ask("{\"cmd\":\"state_hash\"}").num("cycles", -1), 0) << "and guest time starts over";
    frames(p, 5);
    EXPECT_EQ(p.hash(), at15) << "the same frames from the same state reach the same state";

    const Value bye = p.ask("{\"cmd\":\"quit\"}");
    EXPECT_TRUE(bye.get("bye") && bye.get("bye")->boolean);
    const kvtest::ProgramRun run = p.finish();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(kListening + std::to_string(p.port()) + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("final_pc="), std::string::npos) << "the debug run has no loop report";
}

// A debug run ends with the end-of-run reports too, written from its working folder.
TEST(DebugSession, QuitLeavesTheEndOfRunReports) {
    // The dump name is relative, so the file must appear in the run's scratch folder under just
    // that name.
    DebugProgram p(kHeadless, {{"KELVARUNE_IWRAM_DUMP", "iwram.bin"}});
    ASSERT_TRUE(p.connected()) << p.program().out_so_far();
    EXPECT_TRUE(ok(frames(p, 2)));
    EXPECT_TRUE(p.ask("{\"cmd\":\"quit\"}").get("bye"));
    const kvtest::ProgramRun run = p.finish();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("iwram_dump_saved path=\"iwram.bin\" bytes=32768\n"), std::string::npos) << run.out;
    EXPECT_EQ(fs::file_size(p.dir.file("iwram.bin")), 32768u);
    size_t coverage = 0;
    for (const auto& e : fs::directory_iterator(p.dir.path())) {
        const std::string name = e.path().filename().string();
        // rfind with position 0 is a starts-with test. The middle of the name is not fixed here,
        // so matching files are counted instead of opened by name.
        if (name.rfind("recomp_coverage_", 0) == 0 && e.path().extension() == ".json") ++coverage;
    }
    EXPECT_EQ(coverage, 1u);
}

// The same orders to two programs give the same state.
TEST(DebugSession, TwoProgramsAgreeFrameByFrame) {
    DebugProgram a(kHeadless, {});
    DebugProgram b(kHeadless, {});
    ASSERT_TRUE(a.connected() && b.connected());
    // The counts add up, so the two programs are compared after 1, 8 and 38 frames in total.
    for (const int n : {1, 7, 30}) {
        frames(a, n);
        frames(b, n);
        EXPECT_EQ(a.hash(), b.hash()) << "after " << n << " more frames";
    }
}

// Waits until the running core has shown the guest past `frame`.
double frame_passed(DebugProgram& p, double frame) {
    // Gives up after 20 seconds and returns the last number seen, which is then not above `frame`,
    // so a caller's EXPECT_GT fails instead of hanging. A reply without a frame number reads as -1
    // and keeps the loop waiting.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    double now = frame;
    while (now <= frame && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        now = p.ask("{\"cmd\":\"run_status\"}").num("frame", -1);
    }
    return now;
}

TEST(DebugSession, StepResumePauseAndStateRequestsWhileRunning) {
    DebugProgram p(kHeadless, {});
    ASSERT_TRUE(p.connected());
    frames(p, 3);
    const uint32_t waits = p.guest_waits();
    const Value step = p.ask("{\"cmd\":\"step\"}");
    EXPECT_TRUE(ok(step));
    EXPECT_EQ(p.guest_waits(), waits + 1) << "one step is one guest frame";
    // Taken while the core is parked, so a higher number later can only come from the resumed
    // core.
    const double stepped = p.ask("{\"cmd\":\"run_status\"}").num("frame", -1);

    // Compared as raw text, which pins the exact bytes of the reply, including the order of its
    // fields.
    EXPECT_EQ(p.ask_text("{\"cmd\":\"resume\"}"), "{\"ok\":true,\"run\":\"running\"}");
    EXPECT_GT(frame_passed(p, stepped), stepped) << "a resumed core runs on its own";
    const Value running = p.ask("{\"cmd\":\"run_status\"}");
    EXPECT_EQ(running.str("run", ""), "running");
    EXPECT_FALSE(running.get("parked")->boolean);
    EXPECT_TRUE(ok(p.ask("{\"cmd\":\"registers\"}"))) << "reads park the core for a moment";

    const Value paused = p.ask("{\"cmd\":\"pause\"}");
    EXPECT_EQ(paused.str("run", ""), "paused");
    EXPECT_TRUE(paused.get("parked")->boolean);
    const std::string held = p.hash();
    // About three frames' time at the console's rate of nearly 60 a second, enough for a core that
    // had not really stopped to change the hash.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(p.hash(), held);

    p.ask("{\"cmd\":\"resume\"}");
    // Waits until the core has moved past the paused frame, so the save request below meets a
    // running core and not one still parked.
    frame_passed(p, paused.num("frame", -1));
    const Value saved = p.ask("{\"cmd\":\"savestate_save\",\"path\":\"run.state\"}");
    EXPECT_TRUE(ok(saved)) << saved.str("error", "");
    const Value after = p.ask("{\"cmd\":\"run_status\"}");
    EXPECT_EQ(after.str("run", ""), "paused") << "a state request parks the core and leaves it parked";
    EXPECT_TRUE(after.get("parked")->boolean);
    // Nothing resumes the core between the save and this hash, so it describes the saved moment
    // and can be compared after the load.
    const std::string at_save = p.hash();
    frames(p, 2);
    EXPECT_TRUE(ok(p.ask("{\"cmd\":\"savestate_load\",\"path\":\"run.state\"}")));
    EXPECT_EQ(p.hash(), at_save) << "the state was taken with the core parked";

    p.ask("{\"cmd\":\"resume\"}");
    EXPECT_TRUE(p.ask("{\"cmd\":\"quit\"}").get("bye"));
    EXPECT_EQ(p.finish().exit_code, 0) << "quit ends a running core too";
}

// A windowed run (SDL's dummy drivers) with the observe server beside it.
// KELVARUNE_TCP_IDLE_SECONDS: a client that sends nothing is dropped after that long, and the
// client waiting behind it is served.
TEST(DebugSession, AnIdleClientMakesWayForTheNext) {
    DebugProgram p(kHeadless, {{"KELVARUNE_TCP_IDLE_SECONDS", "1"}});
    ASSERT_TRUE(p.connected()) << p.program().out_so_far();
    // The first client must stay silent here, as it is its silence that frees the server. This
    // second client's first reply can come only after the one-second limit has dropped the other.
    tcptest::Client next(p.port());
    EXPECT_EQ(parsed(next.ask("ping")).str("who", ""), "kelvarune_native");
    // The quit goes through the second client because the first has lost its connection by now.
    EXPECT_TRUE(ok(parsed(next.ask("{\"cmd\":\"quit\"}"))));
    const kvtest::ProgramRun run = p.finish();
    EXPECT_EQ(run.exit_code, 0) << run.err;
}

TEST(ObserveSession, ReadsAndQueuedStatesButNoStepping) {
    // The dummy drivers let the windowed run start on a machine with no display or sound device.
    DebugProgram p({"--window", "--tcp-observe", "1"}, {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_TRUE(p.connected()) << p.program().out_so_far();
    EXPECT_TRUE(ok(p.ask("ping")));
    const Value status = p.ask("{\"cmd\":\"run_status\"}");
    EXPECT_EQ(status.str("run", ""), "windowed");
    EXPECT_FALSE(status.get("parked")->boolean);
    EXPECT_GT(frame_passed(p, status.num("frame", -1)), status.num("frame", -1)) << "the game runs on";
    EXPECT_EQ(p.ask("{\"cmd\":\"step\"}").str("error", ""), "step callback not wired");
    EXPECT_EQ(p.ask("{\"cmd\":\"pause\"}").str("run", ""), "windowed") << "nothing to pause";
    EXPECT_TRUE(ok(p.ask("{\"cmd\":\"registers\"}")));
    EXPECT_TRUE(ok(p.ask("{\"cmd\":\"state_hash\"}")));

    EXPECT_TRUE(ok(p.ask("{\"cmd\":\"savestate_save\",\"path\":\"o.state\"}")));
    EXPECT_TRUE(fs::is_regular_file(p.dir.file("o.state")));
    EXPECT_TRUE(ok(p.ask("{\"cmd\":\"savestate_load\",\"path\":\"o.state\"}")));
    // A failed load is reported twice, in this reply and as an ok=0 line in the program's output,
    // which is checked further down.
    const Value missing = p.ask("{\"cmd\":\"savestate_load\",\"path\":\"none.state\"}");
    EXPECT_FALSE(ok(missing));
    EXPECT_NE(missing.str("error", "").find("snapshot: cannot open for read"), std::string::npos)
        << missing.str("error", "");

    // quit ends the server, not the game.
    EXPECT_TRUE(p.ask("{\"cmd\":\"quit\"}").get("bye"));
    // The reply goes out before the server closes its listening socket.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!tcptest::connection_refused(p.port()) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(tcptest::connection_refused(p.port()));
    // The request named a relative file, but the program logs the full path in its working folder.
    EXPECT_NE(p.program().wait_for_line("observer_savestate_loaded path=\"" + p.dir.file("none.state") + "\" ok=0"),
              "");
    // The game is still running after quit, so a signal has to end it, and that must count as a
    // normal exit with code 0.
    p.program().signal(SIGTERM);
    const kvtest::ProgramRun run = p.finish();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("observer_savestate_saved path=\"" + p.dir.file("o.state") + "\" ok=1\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("observer_savestate_loaded path=\"" + p.dir.file("o.state") + "\" ok=1\n"),
              std::string::npos);
    // This line shows the port from the command line, 1, and not the free port the server picked.
    EXPECT_NE(run.err.find("[kelvarune:runtime] windowed observe TCP on 127.0.0.1:1 (reads, touch_*, game "
                           "commands, queued savestates; no step)\n"),
              std::string::npos)
        << run.err;
}

}  // namespace

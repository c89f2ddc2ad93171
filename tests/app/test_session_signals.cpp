// A session asked to stop by a signal leaves through its normal shutdown: the battery save on
// disk is whole and holds what the game last wrote. The guest keeps changing its save at every
// VBlank, so only the final write can be current.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "debug/tcp/tcp_client.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"
#include "support/session/headless_session.h"

namespace {

namespace fs = std::filesystem;
using kvtest::ScratchDir;

constexpr char kListening[] = "native: tcp_debug_server listening on 127.0.0.1:";
constexpr uint32_t kChipBytes = 32768;
constexpr uint32_t kPatternBytes = 256;
constexpr uint32_t kWritesWord = 3;  // R_WRITES of the guest
constexpr uint32_t kWritesAddress = kvtest::kResultsBase + 4 * kWritesWord;

kvtest::Image busy_guest() { return kvtest::image_at(kvtest::guest("session_sram_busy")); }

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The save holds the guest's pattern and, after it, the low byte of the last count of VBlanks
// its results showed, or of the one after: a run may stop between the guest's save write and
// its result word. No temporary file is left beside it.
void expect_whole_and_current(const std::string& save, uint32_t last) {
    EXPECT_FALSE(fs::exists(save + ".tmp"));
    const std::vector<uint8_t> bytes = kvtest::read_bytes(save);
    ASSERT_EQ(bytes.size(), kChipBytes);
    for (uint32_t i = 0; i < kPatternBytes; ++i) {
        ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7 + 3)) << i;
    }
    const uint8_t saved = bytes[kPatternBytes];
    EXPECT_TRUE(saved == static_cast<uint8_t>(last) || saved == static_cast<uint8_t>(last + 1))
        << "saved " << int(saved) << ", last count " << last;
}

struct StopSignal {
    const char* name;
    int number;
};

void PrintTo(const StopSignal& s, std::ostream* os) { *os << s.name; }

class FramesSessionSignal : public testing::TestWithParam<StopSignal> {};

// A long --frames run: the save is written every 600 frames while the game keeps changing it,
// and once more when the signal stops the run.
TEST_P(FramesSessionSignal, LeavesTheCurrentSave) {
    ScratchDir dir;
    const std::string save = dir.file("busy.sav");
    const std::string trace = dir.file("results.jsonl");
    kvtest::RunningProgram program(kvtest::headless_call(dir, busy_guest(), kvtest::demo_bios(),
                                                         {"--frames", "2000000000", "--save", save},
                                                         kvtest::results_trace_env(trace)));
    // Generous: 600 interpreted frames of a sanitized build on a loaded machine take a while.
    constexpr int kFirstWriteTimeoutMs = 180000;
    ASSERT_NE(program.wait_for_line("save_flushed path=\"" + save + "\"", kFirstWriteTimeoutMs), "")
        << "a periodic write";
    program.signal(GetParam().number);
    const kvtest::ProgramRun run = program.finish();
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("final_pc="), std::string::npos) << "the normal shutdown ran";
    const uint32_t last = kvtest::results_from_trace(trace, kvtest::kResultsBase, kWritesWord + 1)[kWritesWord];
    EXPECT_GE(last, 600u);
    expect_whole_and_current(save, last);
}

INSTANTIATE_TEST_SUITE_P(Signals, FramesSessionSignal,
                         testing::Values(StopSignal{"SIGTERM", SIGTERM}, StopSignal{"SIGINT", SIGINT},
                                         StopSignal{"SIGHUP", SIGHUP}),
                         [](const testing::TestParamInfo<StopSignal>& i) { return std::string(i.param.name); });

struct Backend {
    const char* name;
    const char* force_interp;
};

void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

class KilledFramesRun : public testing::TestWithParam<Backend> {};

// A headless --frames run on any backend writes the save a second of guest time after the game
// stopped changing it, so a kill after that loses nothing: natively the whole budget may run as
// one slice, and the save must not wait for its end.
TEST_P(KilledFramesRun, KeepsTheSaveTheGameWrote) {
    ScratchDir dir;
    const std::string save = dir.file("once.sav");
    const kvtest::Env env = {{"KELVARUNE_FORCE_INTERP", GetParam().force_interp},
                             {"KELVARUNE_HEAL_CACHE", dir.file("heal")},
                             {"KELVARUNE_HEAL_BACKEND", "tcc"}};
    kvtest::RunningProgram program(kvtest::headless_call(dir, kvtest::image_at(kvtest::guest("session_sram")),
                                                         kvtest::demo_bios(), {"--frames", "2000000000", "--save", save},
                                                         env));
    constexpr int kWriteTimeoutMs = 180000;
    ASSERT_NE(program.wait_for_line("save_flushed path=\"" + save + "\"", kWriteTimeoutMs), "")
        << program.out_so_far();
    program.signal(SIGKILL);
    program.finish();
    EXPECT_FALSE(fs::exists(save + ".tmp"));
    const std::vector<uint8_t> bytes = kvtest::read_bytes(save);
    ASSERT_EQ(bytes.size(), kChipBytes);
    for (uint32_t i = 0; i < kPatternBytes; ++i) ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7 + 3)) << i;
}

INSTANTIATE_TEST_SUITE_P(Backends, KilledFramesRun,
                         testing::Values(Backend{"interpreted", "1"}, Backend{"default", "0"}),
                         [](const testing::TestParamInfo<Backend>& i) { return std::string(i.param.name); });

uint32_t guest_writes(tcptest::Client& client) {
    const std::string reply =
        client.ask("{\"cmd\":\"read_ewram\",\"addr\":" + std::to_string(kWritesAddress) + ",\"len\":4}");
    const size_t at = reply.find("\"data\":\"");
    if (at == std::string::npos) return 0;
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(std::stoul(reply.substr(at + 8 + 2 * i, 2), nullptr, 16));
    return le32(bytes);
}

// The headless debug-server run writes the save as the game changes it, and at a signal.
TEST(DebugSessionSignal, LeavesTheCurrentSave) {
    ScratchDir dir;
    const std::string save = dir.file("busy.sav");
    kvtest::RunningProgram program(kvtest::headless_call(dir, busy_guest(), kvtest::demo_bios(),
                                                         {"--tcp", "1", "--save", save},
                                                         {{"KELVARUNE_TCP_ANY_PORT", "1"}}));
    const std::string line = program.wait_for_line(kListening);
    ASSERT_NE(line, "") << program.out_so_far();
    tcptest::Client client(std::stoi(line.substr(std::strlen(kListening))));
    ASSERT_TRUE(client.connected());
    // Generous: a sanitized build on a loaded machine runs these frames slowly.
    constexpr int kRunTimeoutMs = 180000;
    EXPECT_NE(client.ask("{\"cmd\":\"run_frames\",\"n\":700}", kRunTimeoutMs).find("\"frames\":700"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(save)) << "written while the game went on changing it";
    const uint32_t last = guest_writes(client);
    EXPECT_GT(last, 600u);
    program.signal(SIGTERM);
    const kvtest::ProgramRun run = program.finish();
    ASSERT_EQ(run.exit_code, 0) << run.err;
    expect_whole_and_current(save, last);
}

}  // namespace

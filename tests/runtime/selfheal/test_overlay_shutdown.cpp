// Shutdown with a compiler that never finishes: after the bound it is killed with everything it
// started and the rest of the queue is dropped, so the run ends. The stopped build is reported as
// stopped, not failed, and leaves nothing in the cache. A killed compiler stays killed for the
// rest of the process, hence this test has an executable of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "loader_fixture.h"
#include "support/session/guest_symbols.h"
#include "support/files/paths.h"

namespace {

using namespace kvtest;
namespace fs = std::filesystem;

bool any_file_ending(const std::string& folder, const std::string& suffix) {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

using SelfHealShutdown = LoaderTest;

TEST_F(SelfHealShutdown, AStuckCompilerIsKilledAfterTheBoundAndTheQueueDropped) {
    const GuestSymbols symbols("codegen_functions");
    ASSERT_TRUE(symbols.ok()) << "guest program codegen_functions is not built";
    machine_.load(read_bytes(guest("codegen_functions")));
    ScratchDir tools;
    // Like a compiler driver whose linker goes on writing the output after the driver is gone.
    const std::string compiler = tools.write("stuck-tcc",
                                             "#!/bin/sh\n"
                                             "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n"
                                             "(sleep 1; echo late > \"$out\") &\n"
                                             "exec sleep 30\n");
    ASSERT_EQ(chmod(compiler.c_str(), 0755), 0);
    EnvVar tcc("KELVARUNE_HEAL_TCC", compiler.c_str());
    kelvarune::overlay_set_builder(nullptr);
    ::testing::internal::CaptureStdout();
    kelvarune::overlay_loader_init(cache_.path(), "feedfacefeedfacefeedfacefeedfacefeedface", nullptr);
    ::testing::internal::GetCapturedStdout();

    const uint32_t first = symbols["cg_thumb_sum_to"];
    kelvarune::overlay_request_compile(first, true);
    kelvarune::overlay_request_compile(symbols["cg_thumb_double"], true);
    kelvarune::overlay_request_compile(symbols["cg_arm_sum"], false);
    // The compiler has started once its log exists.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!any_file_ending(cache_.path(), ".log") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(any_file_ending(cache_.path(), ".log"));

    ::testing::internal::CaptureStderr();
    const auto began = std::chrono::steady_clock::now();
    kelvarune::overlay_loader_shutdown(std::chrono::milliseconds(200));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_LT(seconds, 15.0) << "shutdown waited for the compiler instead of killing it";
    EXPECT_NE(err.find("self_heal: compiles still running at shutdown; stopping them and dropping 2 queued "
                       "request(s)\n"),
              std::string::npos)
        << err;
    char stopped[80];
    std::snprintf(stopped, sizeof stopped, "self_heal: compile of 0x%08X (thumb) stopped at shutdown\n", first);
    EXPECT_NE(err.find(stopped), std::string::npos) << err;
    EXPECT_EQ(err.find("FAILED"), std::string::npos) << err;
    EXPECT_EQ(counters(), (Counters{0, 0, 2, 0})) << "the dropped requests were never finished";
    EXPECT_FALSE(kelvarune::overlay_enabled());
    // Past the time the compiler's own child would have written its output.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (const char* suffix : {".so", ".so.tmp", ".log", ".c"})
        EXPECT_FALSE(any_file_ending(cache_.path(), suffix)) << suffix;
}

}  // namespace

// The program copied out of its build folder, on a guest program with nothing translated: it
// heals its misses with the overlay headers it carries, through a compiler that refuses every
// path into the source tree, as on a machine that has none.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/files/paths.h"
#include "support/files/scratch_dir.h"
#include "support/session/headless_session.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTreeBlindTcc =
    "#!/bin/sh\n"
    "for a; do case \"$a\" in *\"" KV_SOURCE_DIR "\"*) echo \"no source tree here: $a\" >&2; exit 1;; esac; done\n"
    "exec tcc \"$@\"\n";

TEST(MovedProgram, HealsAMissWithTheHeadersItCarries) {
    if (std::system("command -v tcc >/dev/null 2>&1") != 0) GTEST_SKIP() << "tcc is not installed";
    kvtest::ScratchDir dir;
    const std::string tcc = dir.write("tcc", kTreeBlindTcc);
    chmod(tcc.c_str(), 0755);
    fs::create_directory(dir.file("bin"));
    const std::string program = dir.file("bin/ThornvaleRecomp");
    fs::copy_file(std::string(KV_BINARY_DIR) + "/ThornvaleRecomp", program);
    const std::string cache = dir.file("cache");
    kvtest::ProgramCall call = kvtest::headless_call(
        dir, kvtest::image_at(kvtest::guest("hello")), kvtest::demo_bios(), {"--frames", "30", "--quiet"},
        {{"KELVARUNE_FORCE_INTERP", ""},
         {"KELVARUNE_SELFHEAL_VERBOSE", "1"},
         {"KELVARUNE_HEAL_BACKEND", "tcc"},
         {"KELVARUNE_HEAL_TCC", tcc},
         {"KELVARUNE_HEAL_CACHE", cache}});
    call.program = program;
    call.args[0] = program;
    const kvtest::ProgramRun run = kvtest::run_program(call);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("self_heal: HEALED 0x"), std::string::npos) << "nothing was healed\n" << run.err;
}

}  // namespace

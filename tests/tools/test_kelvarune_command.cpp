// The kelvarune command: what it writes for a good ROM and BIOS, and how it refuses bad input
// with a clear message and without touching the output folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/sha1.h"
#include "support/session/headless_session.h"
#include "support/files/paths.h"
#include "support/session/run_program.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kvtest::ScratchDir;

// The setup puts this text in out/recompiled_000.cpp, a name the tool itself writes. A refused run
// must leave it byte for byte; a good run must replace it.
constexpr char kOldUnit[] = "/* a unit from an earlier translation */\n";

std::string toml(const std::string& rom, const std::string& sha1, const std::string& extra = "") {
    std::string text = "[rom]\npath = \"" + rom + "\"\n";
    if (!sha1.empty()) text += "sha1 = \"" + sha1 + "\"\n";
    return text + extra;
}

// The first argument is the program's own name, as argv[0], and the caller's arguments follow it.
// The time limit is for a run that hangs, as one would that waited on a FIFO without a writer.
kvtest::ProgramRun kelvarune(const ScratchDir& dir, const std::vector<std::string>& args) {
    kvtest::ProgramCall call;
    call.program = KV_KELVARUNE_TOOL;
    call.args = {"kelvarune"};
    call.args.insert(call.args.end(), args.begin(), args.end());
    call.work_dir = dir.path();
    call.timeout_seconds = 120;
    return kvtest::run_program(call);
}

// A directory iterator gives its entries in no set order, so the names are sorted before a test
// compares them with a fixed list. Lists written in the tests must therefore be in sorted order
// too.
std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Every test gets a fresh fixture, so its own scratch folder with an output folder that already
// holds one old unit. The ROM and its digest belong together: a config made from both is good, and
// a case then spoils one thing at a time.
class KelvaruneCommand : public testing::Test {
protected:
    void SetUp() override {
        rom_ = kvtest::guest("translate_calls");
        rom_sha1_ = kvtest::file_sha1(rom_);
        fs::create_directories(dir_.file("out"));
        dir_.write("out/recompiled_000.cpp", kOldUnit);
        // At 100 bytes this is a readable file of the wrong size, so the tool must refuse it by
        // its length and name both sizes.
        dir_.write("short_bios.bin", std::string(100, '\0'));
    }

    // A ROM of `size` zero bytes; its digest, so that only its size can refuse it.
    std::string zero_rom(const std::string& name, uint64_t size) {
        // The file is created empty and then grown; the bytes that resize_file adds read as zero.
        // This spares building a buffer of more than 32 MiB for the largest case.
        const std::string path = dir_.write(name, "");
        fs::resize_file(path, size);
        return path;
    }

    // The command ran with `args` and the output folder, and refused with `message`, leaving the
    // folder as it was.
    void expect_refused(const char* label, std::vector<std::string> args, int exit_code, const std::string& message) {
        // The output folder is the last argument, after all the options. `args` is a copy, so the
        // caller's list stays as it was.
        args.push_back(dir_.file("out"));
        const kvtest::ProgramRun run = kelvarune(dir_, args);
        EXPECT_EQ(run.exit_code, exit_code) << label << "\n" << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << label << "\n" << run.err;
        // rfind with position 0 can match only at the very start, so this is a prefix test: 0 when
        // the message begins with the tool's name, npos otherwise.
        EXPECT_EQ(run.err.rfind("kelvarune: ", 0), 0u) << label << ": the message names the tool";
        // The listing shows that nothing was added or removed, a temporary file included; the read
        // after it shows that the old unit was neither emptied nor rewritten.
        EXPECT_EQ(files_in(dir_.file("out")), std::vector<std::string>{"recompiled_000.cpp"}) << label;
        EXPECT_EQ(dir_.read("out/recompiled_000.cpp"), kOldUnit) << label;
    }

    ScratchDir dir_;
    std::string rom_;
    std::string rom_sha1_;
};

TEST_F(KelvaruneCommand, RefusesBadInputAndLeavesTheOutputAsItWas) {
    // Forty digits have the form of a SHA-1, so a digest case fails on the comparison and not on
    // the way the value is written.
    const std::string zeros(40, '0');
    // One byte short of the 192-byte header.
    const std::string tiny = zero_rom("tiny.gba", 191);
    // 32 × 1,048,576 + 1 = 33,554,433, one byte over the limit and the number the message must
    // give.
    const std::string huge = zero_rom("huge.gba", (32u << 20) + 1);
    // Exit code 1 goes with a config, ROM or BIOS that is refused, and 2 with a command line that
    // is wrong in itself, as in the last two cases and the call without --bios below.
    const struct {
        const char* label;
        std::string config;
        std::string bios;
        std::vector<std::string> extra;
        int exit_code;
        std::string message;
    } kCases[] = {
        {"rom digest", toml(rom_, zeros), kvtest::demo_bios(), {}, 1, "ROM digest mismatch"},
        {"no digest", toml(rom_, ""), kvtest::demo_bios(), {}, 1, "has no [rom] sha1"},
        {"no rom path", "[rom]\nsha1 = \"" + zeros + "\"\n", kvtest::demo_bios(), {}, 1, "has no [rom] path"},
        {"missing rom", toml(dir_.file("absent.gba"), zeros), kvtest::demo_bios(), {}, 1, "absent.gba"},
        {"short bios", toml(rom_, rom_sha1_), dir_.file("short_bios.bin"), {}, 1, "is 100 bytes, not 16384"},
        {"rom shorter than its header", toml(tiny, kvtest::file_sha1(tiny)), kvtest::demo_bios(), {}, 1,
         "ROM " + tiny + " is 191 bytes, shorter than the 192-byte cartridge header"},
        {"rom larger than the cartridge space", toml(huge, kvtest::file_sha1(huge)), kvtest::demo_bios(), {}, 1,
         "ROM " + huge + " is 33554433 bytes, larger than the 32 MiB cartridge space"},
        {"bios digest", toml(rom_, rom_sha1_, "[bios]\nsha1 = \"" + zeros + "\"\n"), kvtest::demo_bios(), {}, 1,
         "BIOS digest mismatch"},
        {"malformed list", toml(rom_, rom_sha1_, "[[jump_table]]\naddr = 0x08000100\n"), kvtest::demo_bios(), {}, 1,
         "game.toml:4: [[jump_table]] needs count"},
        {"list outside the rom", toml(rom_, rom_sha1_, "[[extra_func]]\naddr = 0x09000000\nmode = \"arm\"\n"),
         kvtest::demo_bios(), {}, 1, "[[extra_func]] 0x09000000 lies neither in the ROM nor in a [[code_copy]]"},
        {"unit count", toml(rom_, rom_sha1_), kvtest::demo_bios(), {"--units", "0"}, 2, "--units takes 1 to 999"},
        {"stray argument", toml(rom_, rom_sha1_), kvtest::demo_bios(), {"--fast"}, 2, "unexpected argument --fast"},
    };
    for (const auto& c : kCases) {
        // Each round writes its config over the last one under the same name, which is why the
        // messages can name game.toml.
        const std::string config = dir_.write("game.toml", c.config);
        std::vector<std::string> args = {"--bios", c.bios, "--config", config};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        expect_refused(c.label, args, c.exit_code, c.message);
    }
    // The config left by the last round is a good one, so the absent --bios is the only thing
    // wrong here.
    const kvtest::ProgramRun missing = kelvarune(dir_, {"--config", dir_.file("game.toml"), dir_.file("out")});
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_NE(missing.err.find("usage: kelvarune --bios"), std::string::npos) << missing.err;
}

// A FIFO nobody writes to would block an ordinary open for ever; each input refuses it at once.
TEST_F(KelvaruneCommand, RefusesAFifoForEveryInput) {
    const std::string fifo = dir_.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string config = dir_.write("game.toml", toml(rom_, rom_sha1_));
    // This config is a regular file that names the FIFO as its ROM, so the tool meets the FIFO
    // only after it has read the config.
    const std::string fifo_rom = dir_.write("fifo_rom.toml", toml(fifo, rom_sha1_));
    const std::string not_regular = fifo + " is not a regular file";
    // Each call puts the FIFO in one place and good files in the others, so the message can come
    // only from the input under test.
    expect_refused("rom", {"--bios", kvtest::demo_bios(), "--config", fifo_rom}, 1, not_regular);
    expect_refused("bios", {"--bios", fifo, "--config", config}, 1, not_regular);
    expect_refused("config", {"--bios", kvtest::demo_bios(), "--config", fifo}, 1, not_regular);
}

TEST_F(KelvaruneCommand, WritesEveryUnitAndRewritesOnlyWhatChanged) {
    const std::string config = dir_.write("game.toml", toml(rom_, rom_sha1_));
    // Three units give recompiled_000.cpp to recompiled_002.cpp in the list below. Both runs use
    // these same arguments, so the second has nothing to change.
    const std::vector<std::string> args = {"--bios", kvtest::demo_bios(), "--config", config, "--units", "3",
                                           dir_.file("out")};
    const kvtest::ProgramRun first = kelvarune(dir_, args);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_NE(first.out.find("kelvarune: functions="), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("rom_sha1=" + rom_sha1_), std::string::npos) << first.out;
    const std::vector<std::string> expected = {
        "bios_recompiled.cpp", "dispatch_table.cpp", "native_ram_templates.cpp", "recompiled_000.cpp",
        "recompiled_001.cpp",  "recompiled_002.cpp", "symbol_map.cpp",           "translated_functions.h"};
    EXPECT_EQ(files_in(dir_.file("out")), expected) << "no temporary file is left behind";
    EXPECT_NE(dir_.read("out/recompiled_000.cpp"), kOldUnit);
    // The translation carries the digest of the ROM it was made from, as a quoted string.
    EXPECT_NE(dir_.read("out/dispatch_table.cpp").find("\"" + rom_sha1_ + "\""), std::string::npos);
    EXPECT_NE(dir_.read("out/recompiled_000.cpp").find("void gf_start_vector(void) {"), std::string::npos);
    EXPECT_NE(dir_.read("out/bios_recompiled.cpp").find("void bios_reset_vector(void) {"), std::string::npos);

    // The stamp has to be taken between the two runs. Writing the same bytes again would still
    // move it, so an equal stamp shows that the file was not written, which comparing contents
    // could not.
    const auto stamp = fs::last_write_time(dir_.file("out/dispatch_table.cpp"));
    const kvtest::ProgramRun second = kelvarune(dir_, args);
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(fs::last_write_time(dir_.file("out/dispatch_table.cpp")), stamp) << "an unchanged unit is left alone";
}

}  // namespace

// The digests the session will expect, found as the session finds them, and its start-up checks
// of the ROM and BIOS that Play makes before the launcher closes.
#include "launcher/boot/session_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gba/bios/gba_bios.h"
#include "launcher/thornvale_options.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"
#include "support/session/headless_session.h"

namespace {

using kelvarune::launcher::ExpectedDigest;
using kelvarune::launcher::SessionExpectations;

// Each layer has a digest of its own, so the value found tells which layer supplied it. All are 40
// hex digits long, the length of a SHA-1.
constexpr char kBuildDigest[] = "0123456789abcdef0123456789abcdef01234567";
constexpr char kTomlDigest[] = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr char kOtherToml[] = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
constexpr char kCliDigest[] = "cccccccccccccccccccccccccccccccccccccccc";

// One combination of layers. The expected digests carry their source as well, since the refusal
// message quotes it to the user.
struct ExpectationCase {
    const char* name;
    const char* build;  // the game's own digest; empty in a build without a translation
    bool game_toml;     // the working folder holds a game.toml naming both digests
    std::vector<std::string> arguments;
    ExpectedDigest rom;
    ExpectedDigest bios;
};

// For the ROM the order is build, configuration file, command line; for the BIOS it is retail
// digest, configuration file, command line. The two are settled separately: other.toml names only
// a ROM, so the BIOS stays at the retail digest even though game.toml, which is not read then,
// names one.
TEST(SessionExpectations, TheLastLayerToNameADigestWinsAndIsNamed) {
    const std::string retail = gba::kRetailBiosSha1;
    // Naming absent.toml also keeps the existing game.toml from being read, so that row ends with
    // no ROM digest. Digests given in capitals, on the command line or in the file, come out in
    // lower case.
    const ExpectationCase cases[] = {
        {"the build alone", kBuildDigest, false, {"prog"}, {kBuildDigest, "this build"}, {retail, "the retail BIOS"}},
        {"no digest anywhere", "", true, {"prog", "absent.toml"}, {"", "this build"}, {retail, "the retail BIOS"}},
        {"game.toml over an empty build", "", true, {"prog"}, {kTomlDigest, "game.toml [rom] sha1"},
         {kTomlDigest, "game.toml [bios] sha1"}},
        {"game.toml over the build", kBuildDigest, true, {"prog"}, {kTomlDigest, "game.toml [rom] sha1"},
         {kTomlDigest, "game.toml [bios] sha1"}},
        {"the file the arguments name", "", true, {"prog", "other.toml"}, {kOtherToml, "other.toml [rom] sha1"},
         {retail, "the retail BIOS"}},
        {"the command line over game.toml", "", true,
         {"prog", "--rom-sha1", "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC"},
         {kCliDigest, "--rom-sha1"}, {kTomlDigest, "game.toml [bios] sha1"}},
        {"a BIOS digest given", "", true, {"prog", "--bios-sha1", kCliDigest}, {kTomlDigest, "game.toml [rom] sha1"},
         {kCliDigest, "--bios-sha1"}},
    };
    kvtest::ScratchDir dir;
    // session_expectations receives no folder, so the relative file names are found through the
    // working directory. Declared after `dir`, this object is destroyed before the folder is.
    kvtest::WorkingDir cwd(dir.path());
    for (const ExpectationCase& c : cases) {
        // The rows share one folder, so a game.toml from the previous row has to go first.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(dir.file("game.toml"));
        if (c.game_toml) {
            dir.write("game.toml", std::string("[rom]\nsha1 = \"") + kTomlDigest + "\"\n[bios]\nsha1 = \"" +
                                       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"\n");
        }
        // Present in every row, but it has an effect only in the row whose arguments name it.
        dir.write("other.toml", std::string("[rom]\nsha1 = \"") + kOtherToml + "\"\n");
        const SessionExpectations e =
            kelvarune::launcher::session_expectations(c.arguments, kvtest::thornvale_options(c.build));
        EXPECT_EQ(e.rom.sha1, c.rom.sha1) << c.name;
        EXPECT_EQ(e.rom.source, c.rom.source) << c.name;
        EXPECT_EQ(e.bios.sha1, c.bios.sha1) << c.name;
        EXPECT_EQ(e.bios.source, c.bios.source) << c.name;
    }
}

// Returns an empty string for a pass and the reason for a refusal. The buffer is filled with 'x'
// and holds no terminator, so the check has to write its own. `size` is only what the check is
// told; the buffer stays at 256 bytes.
std::string check(const SessionExpectations& e, const char* rom, const char* bios, int size = 256) {
    char message[256];
    std::fill(std::begin(message), std::end(message), 'x');
    SessionExpectations copy = e;
    const int ok = kelvarune::launcher::session_play_check(&copy, rom, bios, message, size);
    return ok ? "" : std::string(message);
}

// The rows also fix the order of the checks. tiny.gba does not have the expected digest either,
// yet the reason given is its short header, so the image is examined before its digest is
// compared.
TEST(SessionPlayCheck, RefusesWhatTheSessionWouldRefuseAndSaysWhy) {
    kvtest::ScratchDir dir;
    const std::string rom = kvtest::guest("hello");
    const std::string digest = kvtest::file_sha1(rom);
    // Filler bytes are enough to pass here: this image has the required 16384 bytes, while the
    // 8192 bytes of the next one are refused for their size.
    const std::string bios = dir.write("bios.bin", std::string(16384, '\x21'));
    const std::string open_bios = dir.write("open.bin", std::string(8192, '\x21'));
    // 100 bytes fall short of the 0xC0 (192) bytes that a cartridge header needs.
    const std::string tiny = dir.write("tiny.gba", std::string(100, '\0'));
    const SessionExpectations matching{{digest, "game.toml [rom] sha1"}, {"", ""}};
    const SessionExpectations other{{kTomlDigest, "game.toml [rom] sha1"}, {"", ""}};
    const SessionExpectations none{{"", "this build"}, {"", ""}};
    // The rows hold references and raw pointers into the locals above, which must outlive the
    // table. A null ROM means a patched one: it passes even with `other`, whose digest would
    // refuse the guest ROM.
    const struct {
        const char* name;
        const SessionExpectations& expected;
        const char* rom;
        const char* bios;
        std::string reason;  // empty: passes
    } cases[] = {
        {"the expected ROM and a BIOS image", matching, rom.c_str(), bios.c_str(), ""},
        {"a patched ROM is not checked again", other, nullptr, bios.c_str(), ""},
        {"another ROM", other, rom.c_str(), bios.c_str(),
         "ROM SHA-1 " + digest + " does not match " + kTomlDigest + ", expected by game.toml [rom] sha1."},
        {"no digest to check against", none, rom.c_str(), bios.c_str(),
         "No expected ROM SHA-1 is set, and the game does not start without one: add [rom] sha1 to game.toml or "
         "pass --rom-sha1."},
        {"no ROM image", matching, tiny.c_str(), bios.c_str(),
         "The ROM is not a Game Boy Advance image: rom smaller than header (need at least 0xC0 bytes)"},
        {"a missing ROM", matching, "/nonexistent/x.gba", bios.c_str(), "The ROM cannot be read: /nonexistent/x.gba"},
        {"an 8 KiB BIOS", matching, rom.c_str(), open_bios.c_str(),
         "BIOS size mismatch: expected 16384 bytes, got 8192"},
        {"no BIOS", matching, rom.c_str(), "", "No BIOS is selected."},
    };
    for (const auto& c : cases) EXPECT_EQ(check(c.expected, c.rom, c.bios), c.reason) << c.name;
    // A size of 9 leaves room for the eight characters of "ROM SHA-" and the terminator.
    EXPECT_EQ(check(other, rom.c_str(), bios.c_str(), 9), "ROM SHA-") << "cut to the buffer, terminated";
    char unused[4];
    // Without expectations the check refuses instead of letting the ROM through.
    EXPECT_EQ(kelvarune::launcher::session_play_check(nullptr, rom.c_str(), bios.c_str(), unused, 4), 0);
}

}  // namespace

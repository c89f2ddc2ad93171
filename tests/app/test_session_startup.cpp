/*
 * Runs the program with good and bad start-up input and checks its exit code and what it prints.
 * Failing starts are mostly rows of a table: a row's setup puts its files into the session's
 * folder and returns the arguments with the whole error text expected, and one parameterized test
 * runs them. Because that text is compared in full, a row also fixes which check comes first when
 * several would fail. Accepted starts go through one helper that compares the two load lines. Some
 * tests run twice or more in one session, since the files remembered by one run, in rom.cfg and
 * bios.cfg, feed the next.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/files/paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "program_session.h"
#include "support/session/headless_session.h"

namespace {

namespace fs = std::filesystem;
using apptest::ProgramSession;
using kvtest::ScratchDir;

// The bad value stands on the second line, which is where the \":2\" in the expected message comes
// from. The text is 22 bytes long, a size that counts when the file is passed as a ROM.
const std::string kMalformedToml = "[save]\ntype = \"flash\"\n";
// Digest of 192 zero bytes. One row expects it as the digest found; another passes it as the
// expected digest, to get beyond the digest check.
const std::string kZeros192Sha1 = "d7699308c38cd04eeb732577a82d31d04e05a339";
const std::string kZeros64MiBSha1 = "44fac4bedde4df04b9572ac665d3ac2c5cd00c7d";
// 64 * 1048576 = 67108864 bytes, the largest size accepted; the row one byte above it expects
// 67108865 in its message.
constexpr uint64_t k64MiB = 64ull << 20;

const std::string kBiosLoaded = "bios_loaded sha1=" + apptest::kBiosSha1 + " size=16384";
const std::string kSramRomLoaded = "rom_loaded sha1=" + apptest::kSramRomSha1 +
                                   " size=2084 title=\"GBA Tests\" code=1337 entry=0x080000c0 save=SRAM signature=SRAM_V";
// Nothing follows \"signature=\" for a ROM with no known save type. The line is compared whole, so
// stray text after it would fail.
const std::string kArmRomLoaded = "rom_loaded sha1=" + apptest::kArmRomSha1 +
                                  " size=8824 title=\"GBA Tests\" code=1337 entry=0x080000c0 save=unknown signature=";

// Each message carries its own line end, so expected output of several lines is made by joining
// calls.
std::string runtime_line(const std::string& text) { return "[kelvarune:runtime] " + text + "\n"; }

// The folder as the program sees it from inside (the temporary folder may be a link).
std::string real(const ScratchDir& dir, const std::string& name) {
    // Only the folder is resolved, and it must exist, as fs::canonical throws on a missing path.
    // The name is joined on afterwards, so it is not looked up.
    return (fs::canonical(dir.path()) / name).string();
}

std::string invalid_save_type(const std::string& path) {
    return runtime_line("invalid [save].type value \"flash\" in " + path + ":2 (expected sram|eeprom|flash512|flash1m)");
}

std::string zero_file(const ScratchDir& dir, const std::string& name, uint64_t size) {
    // The file is created empty and then stretched; the added bytes read as zeros. This makes even
    // the 64 MiB file without building its content in memory.
    const std::string path = dir.write(name, "");
    fs::resize_file(path, size);
    return path;
}

// A FIFO nobody writes to: an ordinary open of it would wait for ever.
std::string fifo(const ScratchDir& dir, const std::string& name) {
    const std::string path = dir.file(name);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot stand in a
    // function that returns a string.
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}

std::string upper(std::string text) {
    // The unsigned char parameter matters: std::toupper is undefined for negative values, which a
    // plain char can hold. Digits pass through unchanged.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string mismatch(const std::string& got, const std::string& expected) {
    return runtime_line("ROM SHA-1 mismatch: got " + got + " expected " + expected);
}

// Without a display no dialog can be shown, and the messages say so.
const std::string kNoBios =
    runtime_line("BIOS resolution failed: GBA BIOS: no file could be used, and no dialog can be shown to pick one.");
const std::string kNoRom =
    runtime_line("ROM resolution failed: Thornvale: no file could be used, and no dialog can be shown to pick one.");

// A given path that fails is named first, with why; where no dialog can be shown the run ends there.
std::string cannot_use(const char* step, const std::string& path, const std::string& why) {
    // The reason appears twice, once after the path and once in brackets on the closing line. It
    // brings its own full stop, so the second line ends in \".)\".
    return runtime_line("cannot use " + path + ": " + why) +
           runtime_line(std::string(step) + " resolution failed: a given path that cannot be used ends a run that "
                                             "shows no dialog (" + why + ")");
}
const std::string kNotRegular = "file is missing or is not a regular file.";
const std::string kNoRomSha1 =
    runtime_line("missing expected ROM SHA-1; refusing to launch (per-game TOML must set [rom].sha1)");

// The message is all that stderr may hold once without_mods_note has been applied, line ends
// included.
struct Failure {
    std::vector<std::string> args;
    std::string message;
};

// The setup is a plain function pointer, which a lambda without captures converts to. That lets
// the table be constexpr, and the strings a lambda uses are read only when the test calls it,
// after they have been initialized.
struct Row {
    const char* name;
    Failure (*setup)(const ScratchDir& dir);
};

// Puts a usable BIOS in front of the caller's arguments, so that start-up gets past the BIOS and
// the fault under test lies with the ROM. The list is taken by value, so the caller's own is not
// changed.
std::vector<std::string> with_bios(std::vector<std::string> more) {
    more.insert(more.begin(), {"--bios", apptest::replacement_bios()});
    return more;
}

// Rows with a broken configuration or command line give no BIOS either. That their message is the
// only one shows those checks run before the BIOS is looked for.
constexpr Row kFailures[] = {
    {"config_malformed",
     [](const ScratchDir& d) {
         // No argument names this file: game.toml in the working folder is picked up by its name
         // alone.
         d.write("game.toml", kMalformedToml);
         return Failure{{}, invalid_save_type(real(d, "game.toml"))};
     }},
    {"config_is_a_folder",
     [](const ScratchDir& d) {
         fs::create_directory(d.file("game.toml"));
         return Failure{{}, runtime_line("config " + real(d, "game.toml") + " is not a regular file")};
     }},
    {"config_is_a_fifo",
     [](const ScratchDir& d) {
         fifo(d, "game.toml");
         return Failure{{}, runtime_line("config " + real(d, "game.toml") + " is not a regular file")};
     }},
    {"config_after_option_value",
     [](const ScratchDir& d) {
         d.write("bad.toml", kMalformedToml);
         // The 5 belongs to --frames and must not be taken for a file name; the first free
         // argument, bad.toml, is the configuration.
         return Failure{{"--frames", "5", "bad.toml"}, invalid_save_type(real(d, "bad.toml"))};
     }},
    {"command_line_invalid",
     [](const ScratchDir&) { return Failure{{"--scale", "x"}, runtime_line("invalid --scale value")}; }},
    {"bios_not_given", [](const ScratchDir&) { return Failure{{}, kNoBios}; }},
    {"bios_is_a_fifo",
     [](const ScratchDir& d) {
         const std::string bios = fifo(d, "bios.bin");
         return Failure{{"--bios", bios}, cannot_use("BIOS", bios, "GBA BIOS: " + std::string(kNotRegular))};
     }},
    {"bios_wrong_size",
     [](const ScratchDir& d) {
         // An ordinary file, so it passes the file check and fails on its length, 100 bytes
         // against 16384.
         const std::string bios = d.write("short.bin", std::string(100, 'x'));
         return Failure{{"--bios", bios},
                        cannot_use("BIOS", bios, "GBA BIOS size mismatch: got 100 bytes, expected 16384 bytes.")};
     }},
    {"no_expected_rom_sha1",
     [](const ScratchDir&) { return Failure{with_bios({"--rom", apptest::sram_rom(), "--rom-sha1", ""}), kNoRomSha1}; }},
    // Both mistakes at once: the mistyped path is named before the missing digest.
    {"no_expected_rom_sha1_and_rom_not_found",
     [](const ScratchDir& d) {
         // Only the first line of the usual pair appears for the path here; the missing digest
         // then ends the run in place of the \"resolution failed\" line.
         return Failure{with_bios({"--rom", d.file("absent.gba"), "--rom-sha1", ""}),
                        runtime_line("cannot use " + d.file("absent.gba") + ": Thornvale: " + kNotRegular) +
                            kNoRomSha1};
     }},
    {"rom_not_given",
     [](const ScratchDir&) { return Failure{with_bios({"--rom-sha1", apptest::kSramRomSha1}), kNoRom}; }},
    {"rom_not_found",
     [](const ScratchDir& d) {
         return Failure{with_bios({"--rom", d.file("absent.gba"), "--rom-sha1", apptest::kSramRomSha1}),
                        cannot_use("ROM", d.file("absent.gba"), "Thornvale: " + std::string(kNotRegular))};
     }},
    {"rom_is_a_fifo",
     [](const ScratchDir& d) {
         const std::string rom = fifo(d, "r.gba");
         return Failure{with_bios({"--rom", rom, "--rom-sha1", apptest::kSramRomSha1}),
                        cannot_use("ROM", rom, "Thornvale: " + std::string(kNotRegular))};
     }},
    {"rom_191_bytes",
     [](const ScratchDir& d) {
         // One byte under the lower limit of 192. The digest given does not fit either, so the
         // message also shows that size is tested before digest.
         return Failure{with_bios({"--rom", zero_file(d, "r.gba", 191), "--rom-sha1", apptest::kSramRomSha1}),
                        runtime_line("invalid ROM size: 191 bytes")};
     }},
    {"rom_over_64_mib",
     [](const ScratchDir& d) {
         return Failure{with_bios({"--rom", zero_file(d, "r.gba", k64MiB + 1), "--rom-sha1", apptest::kSramRomSha1}),
                        runtime_line("invalid ROM size: 67108865 bytes")};
     }},
    // The two limits pass the size test and stop at the digest.
    {"rom_192_bytes",
     [](const ScratchDir& d) {
         return Failure{with_bios({"--rom", zero_file(d, "r.gba", 192), "--rom-sha1", apptest::kSramRomSha1}),
                        mismatch(kZeros192Sha1, apptest::kSramRomSha1)};
     }},
    {"rom_64_mib",
     [](const ScratchDir& d) {
         return Failure{with_bios({"--rom", zero_file(d, "r.gba", k64MiB), "--rom-sha1", apptest::kSramRomSha1}),
                        mismatch(kZeros64MiBSha1, apptest::kSramRomSha1)};
     }},
    {"rom_digest_differs",
     [](const ScratchDir&) {
         // A ROM that loads under its own digest elsewhere in these tests, so only the comparison
         // with the other ROM's digest can stop it.
         return Failure{with_bios({"--rom", apptest::arm_rom(), "--rom-sha1", apptest::kSramRomSha1}),
                        mismatch(apptest::kArmRomSha1, apptest::kSramRomSha1)};
     }},
    {"rom_header_invalid",
     [](const ScratchDir& d) {
         // The expected digest is that of the zeros themselves, so the file passes both the size
         // and the digest test. Its entry word is 0, whose bits 27 to 25 are 000, where an ARM
         // branch has 101.
         return Failure{with_bios({"--rom", zero_file(d, "r.gba", 192), "--rom-sha1", kZeros192Sha1}),
                        runtime_line("invalid ROM header: entry word is not an ARM B/BL")};
     }},
    // After --rom a file name is the ROM, not the configuration.
    {"rom_path_is_not_config",
     [](const ScratchDir& d) {
         // Read as configuration, this file would give the save type message. Taken as a ROM it is
         // 22 bytes, under the minimum of 192, and the size message proves which way it was read.
         d.write("bad.toml", kMalformedToml);
         return Failure{with_bios({"--rom", "bad.toml", "--rom-sha1", apptest::kSramRomSha1}),
                        runtime_line("invalid ROM size: " + std::to_string(kMalformedToml.size()) + " bytes")};
     }},
};

// Shows the row's name in failure messages instead of the raw bytes of two pointers.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class StartupFailure : public testing::TestWithParam<Row> {};

TEST_P(StartupFailure, PrintsWhatFailedAndExitsOne) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ProgramSession session;
    // Setup has to come before the run: it creates the files that the arguments point at, in the
    // folder the session uses.
    const Failure failure = GetParam().setup(session.dir);
    const kvtest::ProgramRun run = session.run(failure.args);
    EXPECT_EQ(run.exit_code, 1);
    // Holds for the ROM rows too, where the BIOS was fine: no bios_loaded line may appear when the
    // ROM then fails.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(apptest::without_mods_note(run.err), failure.message);
}

INSTANTIATE_TEST_SUITE_P(Session, StartupFailure, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Past the ROM and BIOS, a battery save that could not be written, or a state that is no regular
// file, stops start-up too, before the run.
TEST(Session, ASaveOrStateThatIsNoFileStopsStartUp) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ProgramSession session;
    const ScratchDir& d = session.dir;
    // The other files are made while the table below is filled in; this folder is made here
    // because its row only names it.
    fs::create_directory(d.file("folder.state"));
    const std::vector<std::string> rom = with_bios({"--rom", apptest::sram_rom(), "--rom-sha1", apptest::kSramRomSha1});
    // The fifo and write calls run as the table is built, so every file exists before the first
    // run. The \"plain\" row puts an ordinary file where a parent folder is needed, so plain/more
    // cannot be created.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string line;
    } rows[] = {
        {"save_is_a_fifo", {"--save-path", fifo(d, "game.sav")},
         "cannot use save file " + d.file("game.sav") + ": it is not a regular file"},
        {"save_is_a_folder", {"--save", d.path()}, "cannot use save file " + d.path() + ": it is a folder"},
        {"save_folder_cannot_be_made", {"--save", d.write("plain", "x") + "/more/game.sav"},
         "cannot use save file " + d.file("plain/more/game.sav") + ": its folder cannot be made, as " +
             d.file("plain") + " is not a folder"},
        {"state_is_a_fifo", {"--load-state", fifo(d, "fifo.state")},
         "--load-state \"" + d.file("fifo.state") + "\" failed: snapshot: " + d.file("fifo.state") +
             " is not a regular file"},
        {"state_is_a_folder", {"--load-state", d.file("folder.state")},
         "--load-state \"" + d.file("folder.state") + "\" failed: snapshot: " + d.file("folder.state") +
             " is not a regular file"},
    };
    for (const auto& r : rows) {
        std::vector<std::string> args = rom;
        // Limits the run to one frame, so a start that wrongly succeeds ends by itself instead of
        // playing on.
        args.insert(args.end(), {"--frames", "1"});
        args.insert(args.end(), r.args.begin(), r.args.end());
        const kvtest::ProgramRun run = session.run(args);
        EXPECT_EQ(run.exit_code, 1) << r.name << "\n" << run.err;
        // A search, not a comparison of the whole text, so other lines may stand beside the
        // expected one.
        EXPECT_NE(run.err.find(runtime_line(r.line)), std::string::npos) << r.name << "\n" << run.err;
    }
}

// Compares both load lines whole, so digest, size, title and save type are all checked. A failed
// EXPECT here does not stop the calling test.
void expect_loaded(const kvtest::ProgramRun& run, const std::string& rom_line) {
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(apptest::line_starting(run.out, "bios_loaded"), kBiosLoaded);
    EXPECT_EQ(apptest::line_starting(run.out, "rom_loaded"), rom_line);
}

// A mistyped path never runs the file remembered from an earlier run where no dialog can be shown.
TEST(Session, AMistypedPathEndsARunThatShowsNoDialog) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ProgramSession session;
    const ScratchDir& d = session.dir;
    // Usable remembered files, a path and a line end each, in the form the program itself writes
    // them. They give every row below something to fall back on wrongly.
    d.write("rom.cfg", apptest::sram_rom() + "\n");
    d.write("bios.cfg", apptest::replacement_bios() + "\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string line;
    } rows[] = {
        {"rom", {"--rom", d.file("typo.gba"), "--rom-sha1", apptest::kSramRomSha1, "--frames", "1"},
         "cannot use " + d.file("typo.gba") + ": Thornvale: file is missing or is not a regular file."},
        {"rom without a display", {"--rom", d.file("typo.gba"), "--rom-sha1", apptest::kSramRomSha1},
         "cannot use " + d.file("typo.gba") + ": Thornvale: file is missing or is not a regular file."},
        {"bios", {"--bios", d.file("typo.bin"), "--rom-sha1", apptest::kSramRomSha1, "--frames", "1"},
         "cannot use " + d.file("typo.bin") + ": GBA BIOS: file is missing or is not a regular file."},
    };
    for (const auto& r : rows) {
        const kvtest::ProgramRun run = session.run(r.args);
        EXPECT_EQ(run.exit_code, 1) << r.name << "\n" << run.err;
        // rfind with position 0 matches only at the very start, so the line about the mistyped
        // path must come before any other.
        EXPECT_EQ(apptest::without_mods_note(run.err).rfind(runtime_line(r.line), 0), 0u) << r.name << "\n" << run.err;
        EXPECT_EQ(run.out.find("rom_loaded"), std::string::npos) << r.name;
    }
    // The counterpart: with no path given, the same two remembered files do start the run. Without
    // this, the refusals above could come from unusable .cfg files.
    expect_loaded(session.run({"--rom-sha1", apptest::kSramRomSha1, "--frames", "1"}), kSramRomLoaded);
}

TEST(Session, ReportsTheLoadedBiosAndRom) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ProgramSession session;
    expect_loaded(session.run(with_bios({"--rom", apptest::sram_rom(), "--rom-sha1", apptest::kSramRomSha1})),
                  kSramRomLoaded);
    // The second run names its own ROM and digest, which must win over the ROM used just before in
    // this folder.
    expect_loaded(session.run(with_bios({"--rom", apptest::arm_rom(), "--rom-sha1", apptest::kArmRomSha1})),
                  kArmRomLoaded);
}

TEST(Session, UpperCaseExpectedDigestMatches) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ProgramSession session;
    // The expected line still holds the digest as the constant spells it, so the upper-case
    // letters given must not reach the output.
    expect_loaded(session.run(with_bios({"--rom", apptest::sram_rom(), "--rom-sha1", upper(apptest::kSramRomSha1)})),
                  kSramRomLoaded);
}

TEST(Session, GameTomlSuppliesPathsAndUpperCaseDigest) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ProgramSession session;
    session.dir.write("game.toml", "[bios]\npath = \"" + apptest::replacement_bios() + "\"\n[rom]\npath = \"" +
                                       apptest::sram_rom() + "\"\nsha1 = \"" + upper(apptest::kSramRomSha1) + "\"\n");
    // With no arguments at all, both paths and the digest can come only from game.toml.
    expect_loaded(session.run({}), kSramRomLoaded);
}

TEST(Session, MissingNamedConfigIsSilent) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ProgramSession session;
    expect_loaded(session.run(with_bios({"--config", "absent.toml", "--rom", apptest::sram_rom(), "--rom-sha1",
                                         apptest::kSramRomSha1})),
                  kSramRomLoaded);
}

// The replacement BIOS is not the retail image: the resolver lets it through with a warning only.
TEST(Session, BiosDigestMismatchDoesNotStop) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ProgramSession session;
    // Forty zeros have the form of a SHA-1 digest, so this tests a digest that differs, not one
    // that is badly written.
    expect_loaded(session.run(with_bios({"--bios-sha1", std::string(40, '0'), "--rom", apptest::sram_rom(),
                                         "--rom-sha1", apptest::kSramRomSha1})),
                  kSramRomLoaded);
}

TEST(Session, QuietRunPrintsNoLoadLines) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ProgramSession session;
    const kvtest::ProgramRun run =
        session.run(with_bios({"--quiet", "--rom", apptest::sram_rom(), "--rom-sha1", apptest::kSramRomSha1}));
    EXPECT_EQ(run.exit_code, 0);
    // The closing status lines stay; only the start-up chatter goes.
    EXPECT_EQ(run.out.find("bios_loaded"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("rom_loaded"), std::string::npos) << run.out;
}

TEST(Session, RemembersTheFilesItAccepted) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ProgramSession session;
    expect_loaded(session.run(with_bios({"--rom", apptest::sram_rom(), "--rom-sha1", apptest::kSramRomSha1})),
                  kSramRomLoaded);
    EXPECT_EQ(session.dir.read("bios.cfg"), apptest::replacement_bios() + "\n");
    EXPECT_EQ(session.dir.read("rom.cfg"), apptest::sram_rom() + "\n");
    // Only the paths are remembered. The digest is passed again, since a run without one is
    // refused.
    expect_loaded(session.run({"--rom-sha1", apptest::kSramRomSha1}), kSramRomLoaded);
}

}  // namespace

namespace {

// The program's own guest and BIOS, run with no run mode chosen and no display to go to.
kvtest::ProgramCall unchosen_call(const ScratchDir& dir, const std::vector<std::string>& extra) {
    kvtest::ProgramCall call = kvtest::headless_call(dir, kvtest::image_at(kvtest::guest("hello")),
                                                     kvtest::demo_bios(), extra, {{"SDL_VIDEODRIVER", ""}});
    // headless_call must have put --no-window in the list: erasing at end() is undefined. Only the
    // first match goes, so a caller who passes --no-window in extra keeps one.
    call.args.erase(std::find(call.args.begin(), call.args.end(), "--no-window"));
    return call;
}

// The search moves on by one character, not by the length of the part, so overlapping matches
// count: \"aa\" is found twice in \"aaa\".
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const std::string kNoDisplay = "[kelvarune:runtime] no display found (DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER "
                               "unset): running one frame headless; add --frames N to run N frames headless\n";

// Without a display and without --frames the run shows one frame headless, says so in one line
// with how to run longer, and still ends 0; a run that chose its mode hears nothing of it.
TEST(Session, WithoutADisplayOneHeadlessFrameIsExplained) {
    const struct {
        std::vector<std::string> extra;
        size_t notes;
    } cases[] = {{{}, 1}, {{"--frames", "3"}, 0}, {{"--no-window"}, 0}};
    for (const auto& c : cases) {
        ScratchDir dir;
        const kvtest::ProgramRun run = kvtest::run_program(unchosen_call(dir, c.extra));
        const std::string args = c.extra.empty() ? "(none)" : c.extra[0];
        EXPECT_EQ(run.exit_code, 0) << args << "\n" << run.err;
        EXPECT_EQ(count_of(run.err, kNoDisplay), c.notes) << args << "\n" << run.err;
        // The full note contains these words once, so both counts must agree; a differently worded
        // second note would raise only this one.
        EXPECT_EQ(count_of(run.err, "no display"), c.notes) << args;
    }
}

// The start-up lines name the folders the run writes into: the working folder (self-heal's cache
// and the two reports), the program's folder and the battery save, here none.
TEST(Session, TheStartUpLinesNameTheFoldersItWritesTo) {
    ScratchDir dir;
    const kvtest::ProgramRun run = kvtest::run_program(unchosen_call(dir, {"--frames", "2", "--quiet"}));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto f = kvtest::status_fields(run.err, "[kelvarune:runtime] files working_folder");
    ASSERT_FALSE(f.empty()) << run.err;
    // Cuts off the first and last character without looking at them, so it is meant for quoted
    // values: \"recomp_cache/\" in quotes becomes recomp_cache/. Anything shorter than two
    // characters is returned as it is.
    const auto unquoted = [](const std::string& v) { return v.size() >= 2 ? v.substr(1, v.size() - 2) : v; };
    EXPECT_EQ(fs::path(unquoted(f.at("working_folder"))), fs::canonical(dir.path()));
    EXPECT_EQ(unquoted(f.at("cache")), "recomp_cache/");
    EXPECT_TRUE(fs::is_directory(dir.file("recomp_cache"))) << "the cache is where the line says";
    EXPECT_EQ(fs::path(unquoted(f.at("program_folder"))), fs::canonical(KV_BINARY_DIR));
    EXPECT_EQ(f.at("save"), "none") << "the guest's cartridge has no save chip";
    const std::string line = run.err.substr(run.err.find("files working_folder"));
    EXPECT_TRUE(fs::is_regular_file(dir.file(unquoted(f.at("coverage"))))) << f.at("coverage");
    // Goes by what is really in the folder rather than by a list of known files: a new recomp_
    // report that the start-up line does not name fails here.
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind("recomp_", 0) == 0 && name != "recomp_cache") {
            EXPECT_NE(line.find(name), std::string::npos) << name << " is written but not named: " << line;
        }
    }
}

}  // namespace

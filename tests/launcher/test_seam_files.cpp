// The launcher's one-line path files, the paths game.toml names, and the retail BIOS check on
// synthetic images.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/sha1.h"
#include "launcher/seam/launcher_seam.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct LineCase {
    const char* name;
    const char* file;  // null: no file
    const char* want;
};

// GoogleTest finds this through argument-dependent lookup and shows the case's name in its output
// instead of the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class SingleLine : public testing::TestWithParam<LineCase> {};

TEST_P(SingleLine, ReadsTheFirstLineWithoutTrailingBlanks) {
    kvtest::ScratchDir dir;
    // A null file leaves the path unwritten, so the reader meets a missing file; an empty string
    // creates a file of zero bytes. Both must read as "".
    const std::string path = GetParam().file ? dir.write("rom.cfg", GetParam().file) : dir.file("rom.cfg");
    EXPECT_EQ(kelvarune_seam::read_single_line(path), GetParam().want);
}

// Blanks, tabs and a carriage return are removed from the end only; the leading blanks of "  a
// b.gba" stay. An empty first line gives "" and does not fall through to the second.
INSTANTIATE_TEST_SUITE_P(Launcher, SingleLine,
                         testing::Values(LineCase{"crlf_and_blanks", "/roms/game.gba  \r\n", "/roms/game.gba"},
                                         LineCase{"empty_file", "", ""}, LineCase{"no_file", nullptr, ""},
                                         LineCase{"first_line_only", "  a b.gba\t\nsecond\n", "  a b.gba"},
                                         LineCase{"no_line_end", "c:\\roms\\x.gba", "c:\\roms\\x.gba"},
                                         LineCase{"empty_first_line", "\nsecond\n", ""}));

TEST(SingleLineWrite, WritesOneLineAndLeavesTheFileForAnEmptyText) {
    kvtest::ScratchDir dir;
    const std::string path = dir.write("bios.cfg", "/old/bios.bin\nkept?\n");
    // An empty text means nothing to store, so the old path is kept, second line included.
    kelvarune_seam::write_single_line(path, "");
    EXPECT_EQ(dir.read("bios.cfg"), "/old/bios.bin\nkept?\n");
    kelvarune_seam::write_single_line(path, "/new/gba_bios.bin");
    // The whole file is replaced, not just its first line: the second line is gone and one line
    // end remains.
    EXPECT_EQ(dir.read("bios.cfg"), "/new/gba_bios.bin\n");
    EXPECT_EQ(kelvarune_seam::read_single_line(path), "/new/gba_bios.bin");
    // A missing folder is not created, and the call returns normally without writing.
    kelvarune_seam::write_single_line(dir.file("none/bios.cfg"), "x");
    EXPECT_FALSE(dir.exists("none"));
}

struct TomlCase {
    const char* name;
    const char* toml;
    const char* section;
    const char* want;  // relative to the file's folder; "" for none; a leading '/' is absolute
};

void PrintTo(const TomlCase& c, std::ostream* os) { *os << c.name; }

class TomlPath : public testing::TestWithParam<TomlCase> {};

// The file sits in cfg, below the scratch folder, so a relative value resolved against any other
// folder gives a different path and fails.
TEST_P(TomlPath, TakesOnlyAQuotedValueOfTheSection) {
    kvtest::ScratchDir dir;
    fs::create_directories(dir.file("cfg"));
    const std::string toml = dir.write("cfg/game.toml", GetParam().toml);
    const std::string got = kelvarune_seam::toml_path_value(toml, GetParam().section, "path");
    const std::string want = GetParam().want;
    // An absolute path has to come back exactly as written: "/srv/./roms/game.gba" keeps its dot.
    if (want.empty() || want[0] == '/') {
        EXPECT_EQ(got, want);
    } else {
        // A relative path comes back absolute and normalised: "../bios/gba.bin" becomes
        // bios/gba.bin directly under the scratch folder. weakly_canonical accepts names that do
        // not exist, so no image has to be created.
        EXPECT_EQ(got, fs::weakly_canonical(fs::path(dir.path()) / "cfg" / want).string());
    }
}

// An unquoted value is passed over and the search goes on, so a later quoted line still counts. "[
// rom ]" does not match rom, whereas "[rom]x" does, and "[broken" without its closing bracket
// leaves the current section open. The value runs from the first quote to the last, so inner
// quotes are part of it.
INSTANTIATE_TEST_SUITE_P(
    Launcher, TomlPath,
    testing::Values(
        TomlCase{"quoted_relative", "[rom]\npath = \"roms/game.gba\"\n", "rom", "roms/game.gba"},
        TomlCase{"dot_dot_normalised", "[bios]\n  path\t= \"../bios/gba.bin\" # retail\n", "bios", "../bios/gba.bin"},
        TomlCase{"absolute_unchanged", "[rom]\npath = \"/srv/./roms/game.gba\"\n", "rom", "/srv/./roms/game.gba"},
        TomlCase{"unquoted_ignored", "[rom]\npath = roms/game.gba\n", "rom", ""},
        TomlCase{"later_quoted_line_counts", "[rom]\npath = roms/a.gba\npath = \"b.gba\"\n", "rom", "b.gba"},
        TomlCase{"one_quote_ignored", "[rom]\npath = \"a.gba\n", "rom", ""},
        TomlCase{"other_section", "[bios]\npath = \"gba.bin\"\n", "rom", ""},
        TomlCase{"section_not_trimmed", "[ rom ]\npath = \"a.gba\"\n[rom]x\npath = \"b.gba\"\n", "rom", "b.gba"},
        TomlCase{"open_bracket_keeps_section", "[rom]\n[broken\npath = \"c.gba\"\n", "rom", "c.gba"},
        TomlCase{"comments_and_other_keys", "[rom]\n# path = \"x.gba\"\n; path = \"y.gba\"\npaths = \"z.gba\"\n",
                 "rom", ""},
        TomlCase{"first_and_last_quote", "[rom]\npath = \"a\" \"b.gba\"\n", "rom", "a\" \"b.gba"},
        TomlCase{"empty_value", "[rom]\npath = \"\"\n", "rom", ""}));

TEST(TomlPathFile, MissingFileGivesNothing) {
    kvtest::ScratchDir dir;
    EXPECT_EQ(kelvarune_seam::toml_path_value(dir.file("game.toml"), "rom", "path"), "");
    // The file and key are valid here, so the empty result comes from the null section.
    EXPECT_EQ(kelvarune_seam::toml_path_value(dir.write("game.toml", "[rom]\npath=\"a\"\n"), nullptr, "path"), "");
}

// --- BIOS check -----------------------------------------------------------------------------

constexpr size_t kBiosSize = 16384;

// An image of exactly the accepted size. Every 97th byte is taken from its index, such as 97 >> 3
// = 12 at position 97, so the content is not uniform; a different fill gives a different image and
// digest.
std::string synthetic_bios(char fill) {
    std::string image(kBiosSize, fill);
    for (size_t i = 0; i < image.size(); i += 97) image[i] = static_cast<char>(i >> 3);
    return image;
}

// Lower-case hex text, the form in which the setters take a digest and the messages show it.
std::string sha1_of(const std::string& bytes) { return gba::sha1(bytes.data(), bytes.size()).hex(); }

class BiosCheck : public testing::Test {
protected:
    // Both digests are held outside the fixture and would carry over into the next test. The
    // refusal test depends on this, as it expects the built-in retail digest.
    void TearDown() override {
        kelvarune_seam::set_retail_bios_sha1_for_tests("");
        kelvarune_seam::set_game_bios_sha1("");
    }

    // Filled with garbage first: the check sets every word itself.
    RecompLauncherCBiosVerify check(const char* path) {
        RecompLauncherCBiosVerify out;
        std::memset(&out, 0x5A, sizeof out);
        // The return value says that `out` was filled in, not that the image was accepted; the
        // verdict is out.ok.
        EXPECT_EQ(kelvarune_seam::verify_retail_gba_bios(path, &out), 1);
        EXPECT_EQ(out.info, 0);
        EXPECT_EQ(out.needs_prepare, 0);
        EXPECT_EQ(out.not_required, 0);
        // The tests read message as a C string, so a terminator must lie within the field.
        EXPECT_NE(std::memchr(out.message, '\0', sizeof out.message), nullptr);
        return out;
    }

    // GoogleTest builds a new fixture for each test, so no test sees another's files.
    kvtest::ScratchDir dir_;
};

TEST_F(BiosCheck, AcceptsTheImageWithTheExpectedDigest) {
    const std::string image = synthetic_bios('\x11');
    // The expected digest is swapped for that of the synthetic image, so no real BIOS is needed.
    kelvarune_seam::set_retail_bios_sha1_for_tests(sha1_of(image));
    const RecompLauncherCBiosVerify out = check(dir_.write("gba_bios.bin", image).c_str());
    EXPECT_EQ(out.ok, 1);
    EXPECT_STREQ(out.message, "Retail Game Boy Advance BIOS verified (16 KB).");
}

TEST_F(BiosCheck, TheGamesConfiguredDigestReplacesTheRetailOneAndClearingItRestoresIt) {
    const std::string image = synthetic_bios('\x33');
    const std::string path = dir_.write("game_bios.bin", image);
    // The rom section has a sha1 of its own, placed first, so a lookup that ignored sections would
    // return "aa".
    const std::string toml = dir_.write("game.toml", "[rom]\nsha1 = \"aa\"\n[bios]\npath = \"b.bin\"\nsha1 = \"" +
                                                         sha1_of(image) + "\"\n");
    EXPECT_EQ(kelvarune_seam::toml_text_value(toml, "bios", "sha1"), sha1_of(image));
    EXPECT_EQ(kelvarune_seam::toml_text_value(toml, "bios", "crc32"), "");
    // Nothing is configured yet, so the image is measured against the retail digest and refused.
    EXPECT_EQ(check(path.c_str()).ok, 0);
    const RecompLauncherCBiosVerify retail = check(path.c_str());
    EXPECT_NE(std::string(retail.message).find("(the retail BIOS)"), std::string::npos) << retail.message;
    kelvarune_seam::set_game_bios_sha1(kelvarune_seam::toml_text_value(toml, "bios", "sha1"));
    EXPECT_EQ(check(path.c_str()).ok, 1);
    // The image on disk is still the 0x33 one, so it now mismatches, and the message has to name
    // the label passed here as the source of the expected digest.
    kelvarune_seam::set_game_bios_sha1(sha1_of(synthetic_bios('\x44')), "--bios-sha1");
    const RecompLauncherCBiosVerify other = check(path.c_str());
    EXPECT_NE(std::string(other.message).find(" (--bios-sha1)"), std::string::npos) << other.message;
    kelvarune_seam::set_game_bios_sha1("");
    EXPECT_EQ(check(path.c_str()).ok, 0);
}

TEST_F(BiosCheck, RefusesWithTheLoadersReason) {
    const std::string other = synthetic_bios('\x22');
    const std::string path = dir_.write("other.bin", other);
    // The sizes are one byte either side of 16384. Those cases report the size and not a digest,
    // although their digests would not match either. A folder gets its own reason instead of a
    // failed open.
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {path, "BIOS SHA-1 mismatch: got " + sha1_of(other) +
                   " expected 300c20df6731a33952ded8c436f7f186d25d3492 (the retail BIOS)"},
        {dir_.write("short.bin", std::string(kBiosSize - 1, 'x')),
         "BIOS size mismatch: expected 16384 bytes, got 16383"},
        {dir_.write("long.bin", std::string(kBiosSize + 1, 'x')),
         "BIOS size mismatch: expected 16384 bytes, got 16385"},
        {dir_.file("absent.bin"), "open failed: " + dir_.file("absent.bin")},
        {dir_.path(), dir_.path() + " is not a regular file"},
    };
    for (const auto& c : cases) {
        const RecompLauncherCBiosVerify out = check(c.path.c_str());
        EXPECT_EQ(out.ok, 0) << c.path;
        EXPECT_EQ(out.message, c.message);
    }
}

TEST_F(BiosCheck, WithoutAPathAsksForTheRetailImage) {
    // Null and the empty string both mean that no path was chosen, and get a request for the image
    // rather than an open error.
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        const RecompLauncherCBiosVerify out = check(path);
        EXPECT_EQ(out.ok, 0);
        EXPECT_STREQ(out.message, "Retail Game Boy Advance BIOS required (16 KB).");
    }
    // With nowhere to put a result the call returns 0, unlike a refused image, which returns 1
    // with ok at 0.
    EXPECT_EQ(kelvarune_seam::verify_retail_gba_bios("x", nullptr), 0);
}

// The loader names the path; a long one is cut to the field at a character boundary.
TEST_F(BiosCheck, LongMessagesAreCutBetweenCharacters) {
    // Two-byte characters fill the name, so a cut at a fixed byte count can land inside one.
    std::string name;
    while (name.size() < 200) name += "\xC3\xA9";  // é
    // The file is never created, so the message is the open error with the whole path in it.
    const std::string path = dir_.file(name + ".bin");
    const RecompLauncherCBiosVerify out = check(path.c_str());
    const std::string full = "open failed: " + path;
    const size_t cut = std::strlen(out.message);
    EXPECT_LE(cut, 159u);
    // At most one byte is given up to avoid splitting a two-byte character, hence 158 or 159.
    EXPECT_GE(cut, 158u);
    EXPECT_EQ(std::string(out.message), full.substr(0, cut));
    // Looks at the first byte that was dropped. UTF-8 continuation bytes have the form 10xxxxxx:
    // A9 & C0 is 80 and would mean a split character, while C3 & C0 is C0, the start of a new one.
    EXPECT_NE(static_cast<unsigned char>(full[cut]) & 0xC0, 0x80u) << "cut inside a character";
}

}  // namespace

// The manifest reader: its line helpers, its errors and the line they name, and the checks at
// the end of a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "mods/manifest_fuzz_check.h"
#include "mods/manifest/mod_manifest.h"

namespace {

namespace mods = kelvarune::mods;

// Forty lower-case hexadecimal digits. The reader checks the form alone, so no matching ROM is
// needed.
constexpr char kSha[] = "0123456789abcdef0123456789abcdef01234567";

// Lines 1-10: the smallest manifest that passes; a test's own lines start at line 11.
std::string manifest(const std::string& extra = "", const std::string& version = "\"1.0.0\"") {
    // This first line is 19 bytes long with its line break, and tests drop it with substr(19).
    // `version` is inserted as written, so the caller supplies the quotes. The text ends inside
    // [[feature]], so keys at the start of `extra` belong to the feature "view".
    return "format_version = 1\n"
           "id = \"example.pack\"\n"
           "version = " +
           version +
           "\n"
           "name = \"Example\"\n"
           "[[target]]\n"
           "game_id = \"thornvale-us\"\n"
           "rom_sha1 = \"" +
           kSha +
           "\"\n"
           "[[feature]]\n"
           "id = \"view\"\n"
           "name = \"Wide view\"\n" +
           extra;
}

// Uses EXPECT, since gtest's ASSERT macros need a function that returns void. If the text is
// accepted by mistake, the test is marked as failed and the error text is still returned for
// comparison.
std::string read_error(const std::string& text) {
    mods::Package package;
    std::string error;
    EXPECT_FALSE(mods::parse_manifest(text, package, &error));
    return error;
}

mods::Package read_ok(const std::string& text) {
    mods::Package package;
    std::string error;
    EXPECT_TRUE(mods::parse_manifest(text, package, &error)) << error;
    return package;
}

// Seven lines without `extensions`, which an asset needs; each test adds its own list, valid or
// not. The feature "view" comes from manifest().
constexpr char kAsset[] =
    "[[asset]]\nfeature = \"view\"\nid = \"tiles\"\nname = \"Tiles\"\n"
    "sha1 = \"0123456789abcdef0123456789abcdef01234567\"\nsize = 4\npurpose = \"Needed.\"\n";

TEST(ModManifest, RefusedLinesNameTheirErrorAndLine) {
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"format version 2", "format_version = 2\n" + manifest().substr(19),
         "invalid or unsupported manifest field 'format_version' on line 1"},
        {"plain table header", manifest("\n# note\n[feature.values]\n"), "invalid manifest line 13"},
        {"unclosed table header", manifest("[[asset]\n"), "invalid manifest line 11"},
        {"table the format lacks", manifest("[[features]]\n"), "unsupported manifest section [[features]]"},
        {"choice before option", manifest("[[option.choice]]\n"), "option.choice appears before option"},
        {"top-level key in a table", manifest("author = \"me\"\n"),
         "invalid or unsupported manifest field 'author' on line 11"},
        {"quoted key", manifest("\"group\" = \"x\"\n"), "invalid or unsupported manifest field '\"group\"' on line 11"},
        {"single-quoted string", manifest("group = 'x'\n"), "invalid or unsupported manifest field 'group' on line 11"},
        {"unknown escape", manifest("group = \"a\\qb\"\n"), "invalid or unsupported manifest field 'group' on line 11"},
        {"backslash before closing quote", manifest("group = \"a\\\"\n"),
         "invalid or unsupported manifest field 'group' on line 11"},
        {"other resolver", "resolver = \"imperative\"\n" + manifest(),
         "invalid or unsupported manifest field 'resolver' on line 1"},
        {"boolean written as string", manifest("default_enabled = \"true\"\n"),
         "invalid or unsupported manifest field 'default_enabled' on line 11"},
        {"unknown option type", manifest("[[option]]\ntype = \"float\"\n"),
         "invalid or unsupported manifest field 'type' on line 12"},
        {"bare word default", manifest("[[option]]\ndefault = yes\n"),
         "invalid or unsupported manifest field 'default' on line 12"},
        {"integer with underscore", manifest("[[option]]\nmax = 1_000\n"),
         "invalid or unsupported manifest field 'max' on line 12"},
        {"integer past 64 bits", manifest("[[option]]\nmax = 9223372036854775808\n"),
         "invalid or unsupported manifest field 'max' on line 12"},
        {"size 0", manifest("[[asset]]\nsize = 0\n"), "invalid or unsupported manifest field 'size' on line 12"},
        {"size -1", manifest("[[asset]]\nsize = -1\n"), "invalid or unsupported manifest field 'size' on line 12"},
        {"size in hexadecimal", manifest("[[asset]]\nsize = 0x10\n"),
         "invalid or unsupported manifest field 'size' on line 12"},
        {"extension without quotes", manifest("[[asset]]\nextensions = [png]\n"),
         "invalid or unsupported manifest field 'extensions' on line 12"},
        {"extensions without brackets", manifest("[[asset]]\nextensions = \"png\"\n"),
         "invalid or unsupported manifest field 'extensions' on line 12"},
        {"plugin before its feature, next header", manifest("[[plugin]]\nfeature = \"later\"\nid = \"p\"\n[[target]]\n"),
         "plugin has an invalid feature or id"},
        {"plugin before its feature, end of file", manifest("[[plugin]]\nfeature = \"later\"\nid = \"p\"\n"),
         "plugin has an invalid feature or id"},
        {"plugin of a feature declared after it",
         manifest("[[plugin]]\nfeature = \"later\"\nid = \"p\"\n[[feature]]\nid = \"later\"\nname = \"L\"\n"),
         "plugin has an invalid feature or id"},
        {"plugin with a bad id", manifest("[[plugin]]\nfeature = \"view\"\nid = \"Bad\"\n"),
         "plugin has an invalid feature or id"},
        {"byte-order mark before a key", "\xEF\xBB\xBF" + manifest(),
         "invalid or unsupported manifest field '\xEF\xBB\xBF" "format_version' on line 1"},
        {"byte-order mark before a comment", "\xEF\xBB\xBF# manifest\n" + manifest(), "invalid manifest line 1"},
    };
    // EXPECT lets the remaining cases run after a mismatch, and `what` names the one that failed.
    for (const Case& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.what;
}

TEST(ModManifest, EndChecksRefuseIncompletePackages) {
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // The four top-level lines alone, for a package that has a target but no feature.
    const std::string top = manifest().substr(0, manifest().find("[[target]]"));
    // These texts are well formed line by line and fail once the whole package is looked at, so
    // the errors carry no line number. An option without a type is a boolean: the quoted "yes"
    // passes as a default while being read and is refused here. Errors about a default name the
    // option by its label. With neither min nor max given, an integer default of 4 is already out
    // of range.
    const std::vector<Case> cases = {
        {"no feature", top + "[[target]]\ngame_id = \"g\"\nrom_sha1 = \"" + kSha + "\"\n",
         "manifest is missing required package fields"},
        {"no format version", manifest().substr(19), "manifest is missing required package fields"},
        {"empty version", manifest("", "\"\""), "manifest is missing required package fields"},
        {"upper-case digest", manifest("[[target]]\ngame_id = \"g\"\nrom_sha1 = \"0123456789ABCDEF0123456789abcdef01234567\"\n"),
         "manifest has an invalid target"},
        {"duplicate feature", manifest("[[feature]]\nid = \"view\"\nname = \"Again\"\n"),
         "manifest has an invalid or duplicate feature"},
        {"option of no feature", manifest("[[option]]\nfeature = \"none\"\nid = \"o\"\nlabel = \"O\"\n"),
         "manifest has an invalid option"},
        {"duplicate option",
         manifest("[[option]]\nfeature = \"view\"\nid = \"o\"\nlabel = \"O\"\n"
                  "[[option]]\nfeature = \"view\"\nid = \"o\"\nlabel = \"P\"\n"),
         "manifest has an invalid option"},
        {"boolean default", manifest("[[option]]\nfeature = \"view\"\nid = \"o\"\nlabel = \"Flag\"\ndefault = \"yes\"\n"),
         "Flag must be true or false"},
        {"integer default out of range",
         manifest("[[option]]\nfeature = \"view\"\nid = \"o\"\nlabel = \"Zoom\"\ntype = \"integer\"\ndefault = 4\n"),
         "Zoom is outside its allowed range"},
        {"choice option without choices",
         manifest("[[option]]\nfeature = \"view\"\nid = \"o\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"x\"\n"),
         "Mode has an unknown choice"},
        {"choice without label",
         manifest("[[option]]\nfeature = \"view\"\nid = \"o\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"a\"\n"
                  "[[option.choice]]\nvalue = \"a\"\n"),
         "choice option has no valid choices"},
        {"empty extension list", manifest(std::string(kAsset) + "extensions = []\n"),
         "manifest has an invalid or duplicate required asset"},
        {"extension with a dot", manifest(std::string(kAsset) + "extensions = [\"tar.gz\"]\n"),
         "manifest has an invalid or duplicate required asset"},
        {"duplicate asset", manifest(std::string(kAsset) + "extensions = [\"bin\"]\n" + kAsset + "extensions = [\"bin\"]\n"),
         "manifest has an invalid or duplicate required asset"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.what;
}

TEST(ModManifest, VersionMustBeAFolderName) {
    // The version has to work as a single folder name, so separators, spaces, non-ASCII bytes and
    // the special names "." and ".." are refused. At 32 characters it is too long, while the 31 in
    // the accepted list pass.
    const std::vector<std::string> refused = {".", "..", "../up", "a/b", "a\\b", "v 1", std::string(32, '1'), "1.0\xC3\xA9"};
    for (const std::string& version : refused) {
        // quote_toml escapes the backslash in "a\b", so the text reaches the version rule intact
        // instead of failing earlier as a bad string.
        EXPECT_EQ(read_error(manifest("", mods::quote_toml(version))), "manifest has an invalid version") << version;
    }
    // "..." is accepted: it consists of allowed characters and, unlike "." and "..", has no
    // special meaning as a folder name.
    const std::vector<std::string> accepted = {"1", "1.10.0", "2.0.0-rc.1+build_7", "...", std::string(31, '9')};
    for (const std::string& version : accepted) {
        EXPECT_EQ(read_ok(manifest("", mods::quote_toml(version))).version, version);
    }
}

TEST(ModManifest, ReadsEveryTable) {
    // The keys ahead of the first header here still belong to "view". A choice goes to the option
    // above it, and an extension list may have spaces and a trailing comma.
    const mods::Package p = read_ok(manifest(
        "description = \"Widens the view\"\ngroup = \"Display\"\ndefault_enabled = true\n"
        "[[feature]]\nid = \"music\"\nname = \"Music # one\" # a comment\n"
        "[[plugin]]\nfeature = \"view\"\nid = \"example.adaptive-view\"\n"
        "[[plugin]]\nfeature = \"view\"\nid = \"example.hud\"\n"
        "[[option]]\nfeature = \"view\"\nid = \"width\"\nlabel = \"Width\"\ntype = \"integer\"\n"
        "min = -8\nmax = +64\nstep = 8\ndefault = 24\n"
        "[[option]]\nfeature = \"music\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"b\"\n"
        "[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n[[option.choice]]\nvalue = \"b\"\nlabel = \"B\"\n" +
        std::string(kAsset) + "extensions = [ \"png\" , \"bin\", ]\n"));
    // The sizes are asserted before any indexing, because reading past the end of a vector is
    // undefined behaviour.
    ASSERT_EQ(p.features.size(), 2u);
    EXPECT_EQ(p.features[0].group, "Display");
    EXPECT_TRUE(p.features[0].default_enabled);
    // The plugins of one feature keep the order in which the manifest lists them.
    EXPECT_EQ(p.features[0].plugins, (std::vector<std::string>{"example.adaptive-view", "example.hud"}));
    EXPECT_EQ(p.features[1].name, "Music # one");
    // "music" names no group, so it gets the reader's own default.
    EXPECT_EQ(p.features[1].group, "General");
    ASSERT_EQ(p.options.size(), 2u);
    EXPECT_EQ(p.options[0].type, mods::OptionType::integer);
    EXPECT_EQ(p.options[0].min, -8);
    EXPECT_EQ(p.options[0].max, 64);
    // Defaults are kept as text whatever the option's type, so an integer written as 24 is
    // compared as a string.
    EXPECT_EQ(p.options[0].default_value, "24");
    ASSERT_EQ(p.options[1].choices.size(), 2u);
    EXPECT_EQ(p.options[1].choices[1].label, "B");
    ASSERT_EQ(p.assets.size(), 1u);
    EXPECT_EQ(p.assets[0].size, 4u);
    EXPECT_EQ(p.assets[0].extensions, (std::vector<std::string>{"png", "bin"}));
}

TEST(ModManifest, DefaultsBecomeText) {
    struct Case {
        const char* type;
        const char* written;
        const char* stored;
    };
    // A default may be written bare or in quotes and is stored the same way. An integer is brought
    // to its plain form, so +5 becomes "5".
    constexpr Case kCases[] = {
        {"boolean", "true", "true"},
        {"boolean", "\"false\"", "false"},
        {"integer", "5", "5"},
        {"integer", "\"5\"", "5"},
        {"integer", "+5", "5"},
    };
    for (const Case& c : kCases) {
        // Without `max = 9` the integer default 5 would be out of range. The boolean rows carry
        // the key too, and it is accepted there.
        const mods::Package p = read_ok(manifest(std::string("[[option]]\nfeature = \"view\"\nid = \"o\"\nlabel = \"O\"\n") +
                                                 "type = \"" + c.type + "\"\nmax = 9\ndefault = " + c.written + "\n"));
        ASSERT_EQ(p.options.size(), 1u);
        EXPECT_EQ(p.options[0].default_value, c.stored) << c.written;
    }
}

TEST(ModManifest, CommentsStopOutsideStringsOnly) {
    // The name given here replaces "Wide view" from manifest(): within a table a repeated key is
    // not refused, and the later value wins.
    EXPECT_EQ(read_ok(manifest("name = \"a # b\" # c\n")).features[0].name, "a # b");
    // Escaped quotes do not end the string, so the first '#' is text. The second one follows the
    // closing quote directly and starts a comment without needing a space.
    EXPECT_EQ(read_ok(manifest("name = \"say \\\"#\\\" now\"#\n")).features[0].name, "say \"#\" now");
    // Blanks before the comment are kept, so trimming is left to whoever reads the line.
    EXPECT_EQ(mods::strip_comment("x = 1 # c"), "x = 1 ");
    // The string holds one escaped backslash, so the quote after it does close the string. A scan
    // that only looked at the character before the quote would take it as escaped and keep the
    // comment.
    EXPECT_EQ(mods::strip_comment("x = \"\\\\\" # c"), "x = \"\\\\\" ");
}

TEST(ModManifest, CrLfReadsLikeLf) {
    std::string crlf;
    // Puts a carriage return before each line feed, so the whole text has CR LF line ends.
    for (const char c : manifest(std::string(kAsset) + "extensions = [\"png\"]\n")) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const mods::Package p = read_ok(crlf);
    EXPECT_EQ(p.name, "Example");
    ASSERT_EQ(p.assets.size(), 1u);
    EXPECT_EQ(p.assets[0].purpose, "Needed.");
    EXPECT_EQ(read_error(crlf + "[feature.values]\r\n"), "invalid manifest line 19");
}

TEST(ModManifest, LineHelpers) {
    // The value 7 shows whether a failed parse writes to its output; it is set again before each
    // bad input, and must still be there afterwards.
    int64_t n = 7;
    // The lowest 64-bit value has no positive counterpart, so a parser that read the digits first
    // and negated them afterwards would overflow here.
    EXPECT_TRUE(mods::parse_int(" -9223372036854775808 ", n));
    EXPECT_EQ(n, INT64_MIN);
    for (const char* bad : {"", "+", "-", "+-1", "1.0", "1e3", "0x1", "1_0", "9223372036854775808", "1 2"}) {
        n = 7;
        EXPECT_FALSE(mods::parse_int(bad, n)) << bad;
        EXPECT_EQ(n, 7) << bad;
    }
    bool b = false;
    // Blanks and a trailing carriage return around the word are ignored, which lines ending in CR
    // LF depend on.
    EXPECT_TRUE(mods::parse_bool(" true\r", b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(mods::parse_bool("True", b));
    std::string s;
    // An unescaped quote inside the outer pair is taken as text rather than as the end of the
    // string.
    EXPECT_TRUE(mods::parse_string("\"a\"b\"", s));
    EXPECT_EQ(s, "a\"b");
    EXPECT_TRUE(mods::parse_string("\"\\t\\n\\r\\\\\\\"\"", s));
    EXPECT_EQ(s, "\t\n\r\\\"");
    // A lone quote cannot serve as both opening and closing one, and in the last text the final
    // quote is escaped, so the string never closes.
    for (const char* bad : {"\"", "x", "\"a", "'a'", "\"\\u0041\"", "\"a\\\""}) EXPECT_FALSE(mods::parse_string(bad, s)) << bad;
    EXPECT_EQ(mods::quote_toml("a\tb\"c\\"), "\"a\\tb\\\"c\\\\\"");
}

TEST(ModManifest, QuotedTextReadsBack) {
    // A fixed seed gives the same texts in each run, so the round number in a failure message is
    // enough to find the text again.
    std::mt19937 rng(20261216);
    // The letters n and t are here because, after a backslash, they look like escapes that the
    // writer did not make. The list includes a NUL byte and has no terminator of its own, so
    // sizeof is the exact count.
    constexpr char kSpecial[] = {'"', '\\', '\n', '\r', '\t', '#', ' ', '\0', 'n', 't', '\x7f', '\xff'};
    for (int round = 0; round < 2000; ++round) {
        std::string text(rng() % 40, '\0');
        // About half the bytes come from the list and the others can be any byte value. Lengths
        // run from 0 to 39, so the empty string is tried as well.
        for (char& c : text) c = rng() % 2 ? kSpecial[rng() % sizeof kSpecial] : static_cast<char>(rng());
        std::string back;
        // ASSERT stops at the first failing round instead of reporting up to 2000 of them.
        ASSERT_TRUE(mods::parse_string(mods::quote_toml(text), back)) << round;
        ASSERT_EQ(back, text) << round;
    }
}

// The fuzz target's checks over bounded random edits of a good manifest.
TEST(ModManifest, RandomEditsKeepTheReaderSound) {
    std::mt19937 rng(77);
    const std::string base = manifest(std::string(kAsset) + "extensions = [\"png\"]\n[[plugin]]\nfeature = \"view\"\nid = \"p\"\n");
    // Commas, the minus sign and zero are included so that edits can also damage the extension
    // list and the size.
    constexpr char kBytes[] = {'[', ']', '"', '\\', '=', '#', ',', '\n', '\r', '-', '0', '.', ' '};
    for (int round = 0; round < 3000; ++round) {
        std::string text = base;
        // Makes one to four edits, as the loop also runs for 0. Most results are refused
        // manifests, which is fine: what must hold for either outcome is judged by
        // check_manifest_input.
        for (int edit = static_cast<int>(rng() % 4); edit >= 0; --edit) {
            const size_t at = rng() % (text.size() + 1);
            if (rng() % 2 && at < text.size()) text.erase(at, 1 + rng() % 8);
            else text.insert(at, 1, kBytes[rng() % sizeof kBytes]);
        }
        kvtest::check_manifest_input(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
}

// `count` tables of `kind`, each given a distinct id (and the feature an option needs).
std::string tables(const std::string& kind, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        // Begins with a line break, because it is appended to a header or key that has not ended
        // its line. The running number keeps ids distinct, as duplicates would be refused for
        // another reason.
        const std::string id = "\nid = \"x" + std::to_string(i) + "\"\n";
        // Any kind other than "feature" produces options, which belong to the "view" of
        // manifest().
        out += kind == "feature" ? "[[feature]]" + id + "name = \"N\"\n"
                                 : "[[option]]\nfeature = \"view\"" + id + "label = \"L\"\n";
    }
    return out;
}

std::string repeated(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

TEST(ModManifest, SizeAndCountLimitsAreNamedInTheirRefusal) {
    const std::string too_large = "manifest is larger than 4 MiB (4194304 bytes)";
    const size_t limit = mods::kMaxManifestBytes;
    const std::string base = manifest();
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // empty: accepted
    };
    // The base, the '#' run and one line break add up to exactly the limit in the first case and
    // to one byte more in the second. The base already has one feature, so kMaxManifestEntries - 1
    // more fill the count, while options start from none. An option table takes at most 54 bytes
    // here, so 65536 of them come to about 3.5 million bytes and the size limit does not
    // interfere. The bare headers lack ids, yet the count is what gets reported.
    const std::vector<Case> cases = {
        {"comments up to the limit", base + std::string(limit - base.size() - 1, '#') + "\n", ""},
        {"comments one byte past it", base + std::string(limit - base.size(), '#') + "\n", too_large},
        {"one line past it", base + "description = \"" + std::string(limit, 'd') + "\"\n", too_large},
        {"the most features", base + tables("feature", mods::kMaxManifestEntries - 1), ""},
        {"one feature more", base + tables("feature", mods::kMaxManifestEntries),
         "manifest has more than 65536 features"},
        {"bare feature headers", base + repeated("[[feature]]\n", 70000), "manifest has more than 65536 features"},
        {"the most options", base + tables("option", mods::kMaxManifestEntries), ""},
        {"one option more", base + tables("option", mods::kMaxManifestEntries + 1),
         "manifest has more than 65536 options"},
    };
    for (const Case& c : cases) {
        mods::Package package;
        std::string error;
        EXPECT_EQ(mods::parse_manifest(c.text, package, &error), c.error.empty()) << c.what;
        // For an accepted text this also checks that the error was left empty.
        EXPECT_EQ(error, c.error) << c.what;
    }

    // A file over the limit is refused before it is read whole.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "kv-large-manifest.toml";
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before read_manifest opens it.
    std::ofstream(path, std::ios::binary) << base << std::string(limit, '#') << "\n";
    mods::Package package;
    std::string error;
    EXPECT_FALSE(mods::read_manifest(path, package, &error));
    EXPECT_EQ(error, too_large);
    std::filesystem::remove(path);
}

// Look-ups go through the package's indexes once it is read, and walk a package made by hand.
TEST(ModManifest, FeaturesAndOptionsAreFoundByTheirIds) {
    // Both features have an option "o", which is allowed because an option id needs to be unique
    // only within its feature. A look-up by option id alone would return the wrong label.
    const mods::Package read = read_ok(manifest(
        "[[feature]]\nid = \"music\"\nname = \"M\"\n"
        "[[option]]\nfeature = \"view\"\nid = \"o\"\nlabel = \"V\"\n"
        "[[option]]\nfeature = \"music\"\nid = \"o\"\nlabel = \"M\"\n"));
    mods::Package by_hand;
    // Copies the lists but not the indexes, so look-ups in this package have to walk the vectors.
    by_hand.features = read.features;
    by_hand.options = read.options;
    // The cast gives both pointers one type, without which the element type of the braced list
    // could not be deduced.
    for (const mods::Package* p : {&read, static_cast<const mods::Package*>(&by_hand)}) {
        ASSERT_NE(mods::find_feature(*p, "music"), nullptr);
        EXPECT_EQ(mods::find_feature(*p, "music")->name, "M");
        EXPECT_EQ(mods::find_feature(*p, "none"), nullptr);
        ASSERT_NE(mods::find_option(*p, "music", "o"), nullptr);
        EXPECT_EQ(mods::find_option(*p, "music", "o")->label, "M");
        EXPECT_EQ(mods::find_option(*p, "view", "o")->label, "V");
        // A feature id that runs "view" and "o" together with a line break must not be mistaken
        // for the pair.
        EXPECT_EQ(mods::find_option(*p, "view\no", ""), nullptr);
        EXPECT_EQ(mods::find_option(*p, "none", "o"), nullptr);
    }
    EXPECT_EQ(read.feature_index.size(), 2u);
    // Still empty after the look-ups above, so searching a package does not build its index.
    EXPECT_TRUE(by_hand.feature_index.empty());
}

TEST(ModManifest, FileThatCannotBeOpened) {
    mods::Package package;
    std::string error;
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "kv-no-such-manifest.toml";
    EXPECT_FALSE(mods::read_manifest(missing, package, &error));
    EXPECT_EQ(error, "cannot open manifest: " + missing.string());
    // A directory is refused as well, but the message is not compared.
    EXPECT_FALSE(mods::read_manifest(std::filesystem::temp_directory_path(), package, &error));
}

}  // namespace

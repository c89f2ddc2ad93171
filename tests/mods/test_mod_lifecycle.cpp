// Bringing the mod runtime up from a mods folder: the scan of installed packages, state.toml
// read and written back, and the commit that publishes the selection and its plugins.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/sha1.h"
#include "mods/state_fuzz_check.h"
#include "mods/mod_lifecycle.h"
#include "mods/mod_plugins.h"
#include "mods/mod_runtime.h"
#include "mods/manifest/mod_state_file.h"
#include "mods/manifest/mod_validation.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
namespace mods = kelvarune::mods;

// Goes both into the target of the manifests built here and into initialize(), so the two sides
// must keep sharing this one constant.
constexpr char kGame[] = "thornvale-us";
// rom_sha1() hashes these bytes without the terminating NUL, and SetUp() writes the same text to
// game.gba. The digest in the manifests therefore matches the file that a commit reads.
constexpr char kRomBytes[] = "a stand-in ROM image";
constexpr char kPlugin[] = "test.lifecycle-view";
// Must stay unregistered in this program: a commit is expected to refuse a feature that names it.
constexpr char kUnregistered[] = "test.lifecycle-absent";

// Counts for the whole process, so a test sets it to 0 right before the activation it wants to
// measure.
int g_activations = 0;

int count_activation() {
    ++g_activations;
    return 0;
}

// Registration runs during static initialisation, before any test starts. The result is kept so
// that SetUp() can stop a test at once if the plugin was refused.
const bool kRegistered = gba_mod_register_activation_plugin(kPlugin, count_activation);

std::string rom_sha1() { return gba::sha1(kRomBytes, sizeof kRomBytes - 1).hex(); }

// A package of one feature; `extra` adds lines after the feature's.
std::string manifest(const std::string& id, const std::string& version, const std::string& extra = "") {
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"Example\"\n" +
           "[[target]]\ngame_id = \"" + kGame + "\"\nrom_sha1 = \"" + rom_sha1() + "\"\n" +
           "[[feature]]\nid = \"view\"\nname = \"Wide view\"\n" + extra;
}

// Every selection entry as one line, so two selections compare as text.
std::vector<std::string> dump(const mods::ById<mods::PackageSelection>& selection) {
    std::vector<std::string> lines;
    for (const auto& [id, p] : selection) {
        lines.push_back(id + "@" + p.version);
        for (const auto& [fid, f] : p.features) {
            std::string line = id + "/" + fid + (f.enabled ? " on" : " off") + (f.explicit_choice ? " chosen" : "");
            for (const auto& [key, value] : f.values) line += " " + key + "=" + value;
            lines.push_back(line);
        }
        for (const auto& [aid, path] : p.asset_paths) lines.push_back(id + "#" + aid + "=" + path);
    }
    return lines;
}

// Public, so that the case tables' set-up steps can use the folder.
class ModLifecycle : public testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(kRegistered);
        rom = dir.write("game.gba", kRomBytes);
    }
    // A failed identity check leaves the process-wide runtime uninitialised for the next test.
    void TearDown() override { kelvarune::mod_runtime_initialize("", "", "", nullptr); }

    // Must name the same folder as the "mods/..." paths given to dir.write() and dir.read().
    // SetUp() does not create it, so a test that needs it beforehand makes it itself.
    fs::path root() const { return fs::path(dir.path()) / "mods"; }
    fs::path packages() const { return root() / "packages"; }

    // The folder name is passed apart from the manifest text so that a test can make the two
    // disagree. The returned path is what the scan's error messages are expected to contain.
    std::string install(const std::string& id, const std::string& folder, const std::string& text) const {
        const fs::path at = packages() / id / folder;
        fs::create_directories(at);
        return dir.write("mods/packages/" + id + "/" + folder + "/manifest.toml", text);
    }

    // May be called again within a test: it then reads the folder and state.toml afresh, which is
    // how a test looks at what a commit has saved.
    bool initialize(std::string* error) { return kelvarune::mod_runtime_initialize(root(), kGame, rom_sha1(), error); }

    std::string state() const { return dir.read("mods/state.toml"); }

    kvtest::ScratchDir dir;
    std::string rom;
};

TEST_F(ModLifecycle, ScanTakesWellPlacedPackagesAndStopsAtTheFirstBadManifest) {
    struct Case {
        const char* what;
        std::function<std::string(ModLifecycle&)> setup;  // the expected error, "" for success
        std::vector<std::string> installed;
    };
    // Two outcomes are kept apart. A folder that does not look like a package version, such as
    // "1.0.0 old" with its space or one without a manifest, is skipped and initialisation
    // succeeds. A manifest that is found but is broken or misplaced fails the whole
    // initialisation.
    const std::vector<Case> cases = {
        {"no mods folder", [](ModLifecycle&) { return std::string(); }, {}},
        {"valid package",
         [](ModLifecycle& t) {
             t.install("pack", "1.0.0", manifest("pack", "1.0.0"));
             return std::string();
         },
         {"pack@1.0.0"}},
        {"version folder the version rule refuses",
         [](ModLifecycle& t) {
             t.install("pack", "1.0.0 old", manifest("pack", "1.0.0"));
             return std::string();
         },
         {}},
        {"version folder without manifest and a plain file in packages",
         [](ModLifecycle& t) {
             fs::create_directories(t.packages() / "pack" / "1.0.0");
             t.dir.write("mods/packages/notes.txt", "x");
             return std::string();
         },
         {}},
        {"broken manifest beside a good one",
         [](ModLifecycle& t) {
             t.install("good", "2.0", manifest("good", "2.0"));
             return t.install("pack", "1.0.0", manifest("pack", "1.0.0", "colour\n")) + ": invalid manifest line 11";
         },
         {}},
        {"manifest version differs from its folder",
         [](ModLifecycle& t) {
             return "package directory does not match manifest: " +
                    t.install("pack", "1.0.1", manifest("pack", "1.0.0"));
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the packages of the case before; the set-up step then builds its own tree, and
        // has to do so before initialize() scans it.
        fs::remove_all(root());
        const std::string expected = c.setup(*this);
        std::string error;
        EXPECT_EQ(initialize(&error), expected.empty());
        EXPECT_EQ(error, expected);
        EXPECT_EQ(kelvarune::mod_runtime_initialized(), expected.empty());
        // Holds for failures too, and for the case that starts with no mods folder, so
        // initialisation itself creates the packages folder.
        EXPECT_TRUE(fs::is_directory(packages()));
        std::vector<std::string> installed;
        for (const auto& [id, versions] : mods::state().packages) {
            for (const auto& [version, package] : versions) {
                installed.push_back(id + "@" + version);
                EXPECT_EQ(package.dir, packages() / id / version);
            }
        }
        // After a failure the list is not compared, so the test promises nothing about which
        // packages a stopped scan leaves in the state.
        if (expected.empty()) {
            EXPECT_EQ(installed, c.installed);
        }
    }
}

// An empty game id and an upper-case digest are both refused before the runtime counts as
// initialised. The calls bypass initialize(), which would supply a valid identity.
TEST_F(ModLifecycle, TargetIdentityMustBeAGameIdAndALowerCaseDigest) {
    std::string upper = rom_sha1();
    // std::toupper takes an int that must be in the range of unsigned char, hence the inner cast.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& [game, sha] : std::vector<std::pair<std::string, std::string>>{{"", rom_sha1()}, {kGame, upper}}) {
        std::string error;
        EXPECT_FALSE(kelvarune::mod_runtime_initialize(root(), game, sha, &error));
        EXPECT_EQ(error, "invalid GBA mod target identity");
        EXPECT_FALSE(kelvarune::mod_runtime_initialized());
    }
}

// Compares the text byte for byte, so a change to the order of keys, the blank line before each
// header or the quoting fails here. The Runtime is filled by hand and needs no initialisation.
TEST_F(ModLifecycle, StateTextIsTheFixedLayout) {
    mods::Runtime runtime;
    mods::PackageSelection& p = runtime.selection["gone.pack"];
    p.version = "1.2";
    p.features["view"] = {true, true, {{"speed", "3"}}};
    // An asset with an empty path is left out of the text: "unset" has no table in the expected
    // result.
    p.asset_paths = {{"tiles", "/x/tiles.bin"}, {"unset", ""}};
    EXPECT_EQ(mods::state_text(runtime),
              "format_version = 1\n"
              "\n[[package]]\nid = \"gone.pack\"\nversion = \"1.2\"\n"
              "\n[[feature]]\npackage_id = \"gone.pack\"\nid = \"view\"\nenabled = true\n"
              "\n[feature.values]\nspeed = \"3\"\n"
              "\n[[asset]]\npackage_id = \"gone.pack\"\nid = \"tiles\"\npath = \"/x/tiles.bin\"\n");
}

TEST_F(ModLifecycle, StateOfPackagesNotInstalledSurvivesAWriteAndARead) {
    mods::Runtime runtime;
    mods::PackageSelection& a = runtime.selection["a.pack"];
    a.version = "2.0";
    // Both features are marked as chosen, because that is how the reader hands back a feature
    // whose `enabled` value parses.
    a.features["off"] = {false, true, {}};
    // The value has a quote, a backslash, a line break, a carriage return and a tab. Each has to
    // be escaped, since the file is read line by line and a raw line break would cut the value in
    // two.
    a.features["on"] = {true, true, {{"label", "say \"hi\"\\ then\nbreak\r\t"}, {"n", "7"}}};
    a.asset_paths["tiles"] = "C:\\games\\tiles \"1\".bin";
    runtime.selection["b.pack"].version = "0.1";
    mods::ById<mods::PackageSelection> back;
    mods::parse_state(mods::state_text(runtime), back);
    EXPECT_EQ(dump(back), dump(runtime.selection));
}

TEST_F(ModLifecycle, StateReaderSkipsWhatItDoesNotUnderstand) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> selection;
    };
    // Bad lines are dropped one at a time. `id = p` lacks quotes, so no package is made, and
    // `enabled = yes` leaves q/f off and unchosen. A version ahead of its id has no package to go
    // to and is lost, giving "p@". In [feature.values] the key package_id is an ordinary value,
    // while the unquoted `x = 1` is dropped.
    const std::vector<Case> cases = {
        {"CR LF line ends and comments",
         "format_version = 1\r\n[[package]] # x\r\nid = \"p\"\r\nversion = \"1\" # y\r\n", {"p@1"}},
        {"keys before any header", "id = \"p\"\nversion = \"1\"\n", {}},
        {"line without '=' and unknown key", "[[package]]\nid = \"p\"\njunk\ncolour = \"red\"\n", {"p@"}},
        {"value that does not parse", "[[package]]\nid = p\n[[feature]]\npackage_id = \"q\"\nid = \"f\"\nenabled = yes\n",
         {"q@", "q/f off"}},
        {"version before any id", "[[package]]\nversion = \"1\"\nid = \"p\"\n", {"p@"}},
        {"unknown header keeps the section", "[[package]]\nid = \"p\"\n[[plugins]]\nversion = \"3\"\n", {"p@3"}},
        {"a header forgets the package", "[[feature]]\npackage_id = \"p\"\n[[feature]]\nid = \"f\"\nenabled = true\n",
         {"p@"}},
        {"values keep the feature",
         "[[feature]]\npackage_id = \"p\"\nid = \"f\"\n\n[feature.values]\npackage_id = \"v\"\nx = 1\n",
         {"p@", "p/f off package_id=v"}},
        {"asset id without package", "[[asset]]\nid = \"t\"\npath = \"/t\"\n", {}},
        {"asset path kept", "[[asset]]\npackage_id = \"p\"\nid = \"t\"\npath = \"/t\"\n", {"p@", "p#t=/t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mods::ById<mods::PackageSelection> selection;
        mods::parse_state(c.text, selection);
        EXPECT_EQ(dump(selection), c.selection);
    }
}

TEST_F(ModLifecycle, RandomEditsKeepTheStateReaderSound) {
    // Uses every kind of table, plus a value with '#' and escaped quotes inside a string, so that
    // edits can hit the places where comments and strings meet.
    const std::string base =
        "format_version = 1\n\n[[package]]\nid = \"a.pack\"\nversion = \"1.0\"\n\n[[feature]]\n"
        "package_id = \"a.pack\"\nid = \"view\"\nenabled = true\n\n[feature.values]\nwidth = \"2 # \\\"x\\\"\"\n\n"
        "[[asset]]\npackage_id = \"a.pack\"\nid = \"tiles\"\npath = \"/t.bin\"\n";
    // The fixed seed makes each run produce the same texts, so a failure can be repeated.
    std::mt19937 rng(113);
    // Characters with a meaning for the reader. The brace list adds no terminating NUL, so sizeof
    // gives the number of entries.
    constexpr char kBytes[] = {'[', ']', '"', '\\', '=', '#', '.', '\n', '\r', ' ', 'a'};
    for (int round = 0; round < 3000; ++round) {
        std::string text = base;
        // Counts down to 0 inclusive, so a start value of 3 makes four edits and 0 makes one; no
        // round uses the base text unedited.
        for (int edit = static_cast<int>(rng() % 4); edit >= 0; --edit) {
            // The position may equal the size, which is valid for an insertion at the end. The
            // erase branch therefore asks for at < text.size(); a count that runs past the end is
            // cut short by erase.
            const size_t at = rng() % (text.size() + 1);
            if (rng() % 2 && at < text.size()) text.erase(at, 1 + rng() % 8);
            else text.insert(at, 1, kBytes[rng() % sizeof kBytes]);
        }
        kvtest::check_state_input(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
}

TEST_F(ModLifecycle, UnreadableStateFailsInitialisationAndIsLeftAlone) {
    const std::string path = (root() / "state.toml").string();
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"folder", [&] { fs::create_directories(root() / "state.toml" / "kept"); }},
        {"fifo", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"dangling link", [&] { fs::create_symlink(root() / "elsewhere.toml", path); }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        fs::remove_all(root());
        fs::create_directories(root());
        make();
        // symlink_status does not follow the link, so the later comparison shows that the entry
        // itself was not replaced by a regular file.
        const fs::file_type before = fs::symlink_status(path).type();
        std::string error;
        EXPECT_FALSE(initialize(&error));
        EXPECT_EQ(error, "cannot read mod state");
        EXPECT_EQ(mods::state().last_error, "cannot read mod state");
        EXPECT_FALSE(kelvarune::mod_runtime_initialized());
        EXPECT_EQ(fs::symlink_status(path).type(), before);
    }
}

TEST_F(ModLifecycle, MalformedStateStillInitialises) {
    install("pack", "1.0.0", manifest("pack", "1.0.0"));
    // Only the package and feature ids are usable here. The version in the result comes from the
    // installed package, and `enabled = 2` is no boolean, so the feature stays off and unchosen.
    dir.write("mods/state.toml", "[[feature\n= = =\n[[feature]]\npackage_id = \"pack\"\nid = \"view\"\nenabled = 2\n");
    std::string error;
    ASSERT_TRUE(initialize(&error)) << error;
    EXPECT_EQ(dump(mods::state().selection), (std::vector<std::string>{"pack@1.0.0", "pack/view off"}));
}

TEST_F(ModLifecycle, EmptyFolderCommitsAStateOfOnlyItsFormat) {
    std::string error;
    ASSERT_TRUE(initialize(&error)) << error;
    // With nothing selected an empty ROM path is accepted, whereas a path that names an absent
    // file makes the commit fail.
    ASSERT_TRUE(kelvarune::mod_runtime_commit("", &error)) << error;
    EXPECT_EQ(state(), "format_version = 1\n");
    EXPECT_FALSE(fs::exists(mods::state_temp_path(mods::state())));
}

// Another instance beside the same program may be writing its own copy at that moment.
TEST_F(ModLifecycle, CommitLeavesAnotherWritersTemporaryFileAlone) {
    fs::create_directories(root());
    // The commit must use a temporary name other than this fixed one, otherwise it would overwrite
    // or rename the half-written text.
    dir.write("mods/state.toml.tmp", "format_version = 1\n# half written by another instance");
    std::string error;
    ASSERT_TRUE(initialize(&error)) << error;
    ASSERT_TRUE(kelvarune::mod_runtime_commit(rom, &error)) << error;
    EXPECT_EQ(state(), "format_version = 1\n");
    EXPECT_EQ(dir.read("mods/state.toml.tmp"), "format_version = 1\n# half written by another instance");
}

TEST_F(ModLifecycle, CommitActivatesTheSelectedFeaturesPluginAndKeepsItsDefault) {
    install("pack", "1.0.0",
            manifest("pack", "1.0.0",
                     "default_enabled = true\n[[plugin]]\nfeature = \"view\"\nid = \"" + std::string(kPlugin) +
                         "\"\n[[option]]\nfeature = \"view\"\nid = \"speed\"\nlabel = \"Speed\"\ntype = \"integer\"\n"
                         "default = 3\nmin = 0\nmax = 9\n"));
    std::string error;
    ASSERT_TRUE(initialize(&error)) << error;
    ASSERT_TRUE(kelvarune::mod_runtime_commit(rom, &error)) << error;
    // Reset after the commit, so that the count covers the explicit activation call alone.
    g_activations = 0;
    kelvarune::mod_runtime_activate_plugins();
    EXPECT_EQ(g_activations, 1);
    ASSERT_NE(gba_mod_option_value("pack", "view", "speed"), nullptr);
    // No state file was present, so "3" comes from the option's default in the manifest.
    EXPECT_STREQ(gba_mod_option_value("pack", "view", "speed"), "3");
    EXPECT_NE(state().find("id = \"view\"\nenabled = true\n"), std::string::npos);

    ASSERT_TRUE(initialize(&error)) << error;
    // Reading back the saved `enabled = true` turns the manifest's default into an explicit
    // choice. The dump has no "speed=3", so the option's default was not saved as a value.
    EXPECT_EQ(dump(mods::state().selection), (std::vector<std::string>{"pack@1.0.0", "pack/view on chosen"}));
}

TEST_F(ModLifecycle, RefusedCommitsLeaveTheSavedStateAsItWas) {
    // The comment line is the marker: state_text() does not write it, so any rewrite of the file
    // would show up in the comparison.
    constexpr char kSaved[] = "format_version = 1\n# the user's own\n";
    constexpr char kTiles[] =
        "default_enabled = true\n[[asset]]\nfeature = \"view\"\nid = \"tiles\"\nname = \"Tiles\"\n"
        "sha1 = \"0123456789abcdef0123456789abcdef01234567\"\nsize = 4\nextensions = [\"bin\"]\npurpose = \"Needed.\"\n";
    struct Case {
        const char* what;
        std::function<std::string(ModLifecycle&)> setup;  // returns the ROM path to commit with
        std::string error;                                // a prefix of the error
    };
    const std::vector<Case> cases = {
        {"another ROM",
         [](ModLifecycle& t) { return t.dir.write("other.gba", "another image"); },
         "The selected ROM does not match this mod catalog target."},
        {"ROM that cannot be read", [](ModLifecycle& t) { return t.dir.file("absent.gba"); }, "cannot open "},
        {"required file no longer there",
         [&](ModLifecycle& t) {
             t.install("pack", "1.0.0", manifest("pack", "1.0.0", kTiles));
             // Replaces the state file the loop wrote, hence the repeated kSaved. The path names a
             // file that is never created.
             t.dir.write("mods/state.toml", std::string(kSaved) + "[[asset]]\npackage_id = \"pack\"\nid = \"tiles\"\n"
                                                                 "path = \"" + t.dir.file("gone.bin") + "\"\n");
             return t.rom;
         },
         "Required asset 'Tiles' was not accepted: "},
        {"plugin the program lacks",
         [](ModLifecycle& t) {
             t.install("pack", "1.0.0",
                       manifest("pack", "1.0.0",
                                "default_enabled = true\n[[plugin]]\nfeature = \"view\"\nid = \"" +
                                    std::string(kUnregistered) + "\"\n"));
             return t.rom;
         },
         "Resolve the highlighted mod conflicts before Play."},
        {"temporary file taken by a folder",
         [](ModLifecycle& t) {
             mods::Runtime runtime;
             runtime.root = t.root();
             // The path is worked out from a Runtime with just its root set and must equal the one
             // the commit uses. The folder inside keeps it from being removed as an empty
             // directory.
             fs::create_directories(mods::state_temp_path(runtime) / "kept");
             return t.rom;
         },
         "cannot write mod state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root());
        fs::create_directories(root());
        dir.write("mods/state.toml", kSaved);
        const std::string rom_path = c.setup(*this);
        // Read after the set-up step, because a step may have replaced state.toml.
        const std::string saved = state();
        std::string error;
        // Each set-up must pass initialisation, so that the refusal is the commit's own.
        ASSERT_TRUE(initialize(&error)) << error;
        EXPECT_FALSE(kelvarune::mod_runtime_commit(rom_path, &error));
        // rfind with position 0 tests for a prefix; what follows, such as a path, is left open.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(mods::state().last_error, error);
        EXPECT_EQ(state(), saved);
    }
}

// An uninitialised runtime reports success without opening the ROM, touching the error or creating
// the folder. This relies on TearDown() having reset the process-wide runtime after earlier tests.
TEST_F(ModLifecycle, CommitWithoutInitialisationDoesNothing) {
    std::string error = "untouched";
    EXPECT_TRUE(kelvarune::mod_runtime_commit(dir.file("absent.gba"), &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(gba_mod_runtime_commit_c(nullptr), 1);
    EXPECT_FALSE(fs::exists(root()));
}

}  // namespace

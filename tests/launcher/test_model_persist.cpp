/*
 * Exercises how the launcher remembers its chosen ROM, discs and BIOS in small text files, and the
 * path and file helpers used around that. The fixtures give a test two scratch folders, one as the
 * working folder and one as the executable's folder; a test fills a LauncherModel, calls a commit
 * or persist function, then reads both folders back. The opposite direction goes through
 * lm_try_cached_rom_name, which tries the working folder first and then the executable's. That
 * second folder is set by a call that takes no model, so it outlives a single test and the fixture
 * has to clear it again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files/scratch_dir.h"
#include "launcher/launcher_model_persist.h"
#include "launcher/launcher_text.h"
#include "model_fixture.h"

namespace {

using kvtest::ScratchDir;
using kvtest::WorkingDir;

// A working folder and an executable's folder of their own, so that every sidecar lands in a
// scratch place and the two writes can be told apart.
class Persist : public testing::Test {
protected:
    // Members are built in declaration order, so work_ and exe_ both exist before cwd_ is given a
    // path and before the executable's folder is set.
    Persist() : cwd_(work_.path()) { lm_set_exe_dir(exe_.path().c_str()); }
    // The body runs before the members are destroyed, so the override is gone before exe_, whose
    // path it was given, goes away.
    ~Persist() override { lm_set_exe_dir(nullptr); }

    // Keep cwd_ declared after work_: it is built from work_'s path, and reverse destruction ends
    // it while that folder object is still alive.
    ScratchDir work_;
    ScratchDir exe_;
    WorkingDir cwd_;
};

// Works on the text of the path alone: it prefixes the working folder if the path is relative and
// folds "." and "..", without resolving links or needing the file to exist.
std::string absolute(const std::string& p) { return std::filesystem::absolute(p).lexically_normal().string(); }

// Closing the launcher remembers the ROM only when every configured digest matched.
struct CommitCase {
    const char* name;
    // A plain function pointer is enough because the case lambdas capture nothing; it changes the
    // model after the test has filled in its usual values.
    void (*given)(LauncherModel&);
    bool remembered;
};

// GoogleTest finds this by argument lookup and prints the case name in failure messages, where it
// would otherwise dump the struct's bytes.
void PrintTo(const CommitCase& c, std::ostream* os) { *os << c.name; }

class Commit : public Persist, public testing::WithParamInterface<CommitCase> {};

// The digest lists only have to be present with a count of one. Whether a digest matched is
// decided by the rom_*_ok flags that the cases set by hand.
const char* const kSha1[] = {"0123456789abcdef0123456789abcdef01234567"};
const uint8_t kSha256[1][32] = {};

// Each case starts from a model that would be remembered and changes what its name says. The
// settings must reach the caller's record in either outcome; only the write of rom.cfg depends on
// the verdict.
TEST_P(Commit, RemembersOnlyAVerifiedRom) {
    work_.write("game.gba", "rom");
    // The old line tells a refused commit from one that empties or deletes the file: after a
    // refusal the working folder still reads "old".
    work_.write("rom.cfg", "old\n");
    auto m = model_test::gba_model();
    launcher_text_set(m->media_path, "game.gba");
    m->media_chosen = 1;
    m->settings.volume = 42;
    // Runs last before the commit so that a case can override the values above, such as
    // media_chosen or media_path.
    GetParam().given(*m);
    RecompLauncherCSettings out{};
    launcher_model_commit(m.get(), &out);

    EXPECT_EQ(out.volume, 42);
    // The model was given the bare name game.gba, but the remembered line is the absolute path, so
    // it still holds when a later run starts in another folder.
    const std::string line = absolute(work_.file("game.gba")) + "\n";
    EXPECT_EQ(work_.read("rom.cfg"), GetParam().remembered ? line : "old\n");
    // No rom.cfg was placed beside the executable beforehand, so a refused commit reads back as an
    // empty string here.
    EXPECT_EQ(exe_.read("rom.cfg"), GetParam().remembered ? line : "");
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, Commit,
    testing::Values(CommitCase{"NoDigestConfigured", [](LauncherModel&) {}, true},
                    CommitCase{"Crc32Matched",
                               [](LauncherModel& m) {
                                   // A digest counts as configured through expected_crc32_set and
                                   // as matched through rom_crc_ok. The next case sets the first
                                   // alone and is refused.
                                   m.expected_crc32_set = 1;
                                   m.rom_crc_ok = 1;
                               },
                               true},
                    CommitCase{"Crc32Missed", [](LauncherModel& m) { m.expected_crc32_set = 1; }, false},
                    CommitCase{"Crc32MatchedButNoMediaChosen",
                               [](LauncherModel& m) {
                                   // The digest matches here, so the refusal can come only from
                                   // media_chosen being cleared.
                                   m.expected_crc32_set = 1;
                                   m.rom_crc_ok = 1;
                                   m.media_chosen = 0;
                               },
                               false},
                    CommitCase{"Sha1Missed",
                               [](LauncherModel& m) {
                                   m.expected_sha1 = kSha1;
                                   m.expected_sha1_count = 1;
                                   // Sets the flag of the other digest on purpose: a SHA-256 match
                                   // must not stand in for the configured SHA-1 that was missed.
                                   // The next case does the same the other way round.
                                   m.rom_sha256_ok = 1;
                               },
                               false},
                    CommitCase{"Sha256Missed",
                               [](LauncherModel& m) {
                                   m.expected_sha256 = kSha256;
                                   m.expected_sha256_count = 1;
                                   m.rom_sha1_ok = 1;
                               },
                               false},
                    CommitCase{"SetupMode", [](LauncherModel& m) { m.setup_mode = 1; }, false},
                    CommitCase{"DiscProfile", [](LauncherModel& m) { m.profile = &kSystemProfilePsx; }, false},
                    CommitCase{"MediaGone", [](LauncherModel& m) { launcher_text_set(m.media_path, "gone.gba"); },
                               false}),
    [](const testing::TestParamInfo<CommitCase>& info) { return std::string(info.param.name); });

// Two variations on a commit that succeeds: the model names its own cache file, which replaces
// rom.cfg instead of adding to it, and the caller passes no record to receive the settings.
TEST_F(Persist, CommitWritesTheNamedCacheFileAndLeavesTheSettingsAloneWithoutARecord) {
    work_.write("game.gba", "rom");
    auto m = model_test::gba_model();
    launcher_text_set(m->media_path, "game.gba");
    m->rom_cache_file = "thornvale.cfg";
    launcher_model_commit(m.get(), nullptr);
    EXPECT_EQ(work_.read("thornvale.cfg"), absolute(work_.file("game.gba")) + "\n");
    EXPECT_FALSE(work_.exists("rom.cfg"));
    // A null model must be accepted as well; the call has nothing to check but that it returns.
    launcher_model_commit(nullptr, nullptr);
}

struct CandidateCase {
    const char* folder;
    const char* name;
    // The size the function is told, which may be smaller than the real 64-byte buffer, so
    // truncation can be tested without writing out of bounds.
    size_t size;
    int ok;
    // The text expected in the buffer afterwards, also checked when ok is 0.
    const char* path;
};

// A bare name is joined to the folder with a slash. A name holding either kind of slash, or a
// colon as its second character, already says where it lies and is passed through; so is a bare
// name when the folder is empty or null. In the last row "/exe/rom.cfg" needs 13 bytes with its
// terminator, so 12 bytes keep "/exe/rom.cf" and the call reports failure.
TEST(LauncherCacheCandidate, JoinsOnlyBareNames) {
    const CandidateCase cases[] = {
        {"/exe", "rom.cfg", 64, 1, "/exe/rom.cfg"},
        {"/exe", "ab", 64, 1, "/exe/ab"},  // two characters: no drive letter
        {"/exe", "c:x", 64, 1, "c:x"},
        {"/exe", "sub/rom.cfg", 64, 1, "sub/rom.cfg"},
        {"/exe", "sub\\rom.cfg", 64, 1, "sub\\rom.cfg"},
        {"", "rom.cfg", 64, 1, "rom.cfg"},
        {nullptr, "rom.cfg", 64, 1, "rom.cfg"},
        {"/exe", "", 64, 0, ""},
        {"/exe", "rom.cfg", 12, 0, "/exe/rom.cf"},  // 12 characters do not fit in 12 bytes
    };
    for (const CandidateCase& c : cases) {
        // Zeroed for each row, so the row with an empty name compares against an empty string even
        // if the function writes nothing.
        char out[64] = {};
        EXPECT_EQ(lm_cache_candidate_path(c.folder, c.name, out, c.size), c.ok) << c.name << " in " << c.size;
        EXPECT_STREQ(out, c.path) << c.name;
    }
}

// Follows one sidecar through writing and deletion. A null folder means the working folder, and an
// empty or null value removes the file instead of leaving a blank line in it.
TEST_F(Persist, SidecarInAFolderEndingInASlashAndItsDeletion) {
    // The extra slash must not keep the file from landing directly in exe_, which is where the
    // next check reads it.
    const std::string folder = exe_.path() + "/";
    lm_write_sidecar_in_dir(folder.c_str(), "rom.cfg", "/games/a.gba");
    EXPECT_EQ(exe_.read("rom.cfg"), "/games/a.gba\n");
    lm_write_sidecar_in_dir(nullptr, "rom.cfg", "here");
    EXPECT_EQ(work_.read("rom.cfg"), "here\n");
    lm_write_sidecar_in_dir(folder.c_str(), "rom.cfg", "");
    EXPECT_FALSE(exe_.exists("rom.cfg"));
    lm_write_sidecar_in_dir(nullptr, "rom.cfg", nullptr);
    EXPECT_FALSE(work_.exists("rom.cfg"));
    const std::string deep = exe_.path() + "/" + std::string(1100, 'd');
    lm_write_sidecar_in_dir(deep.c_str(), "rom.cfg", "x");  // past the path limit: nothing, no crash
}

// A three-disc set: its paths on three lines when they open, the media path when none does.
class Sidecars : public Persist {
protected:
    // Gives the model one value for each sidecar: a media path, a BIOS path and three discs. The
    // discs have no paths yet; a test that needs them fills them in.
    void SetUp() override {
        m_ = model_test::gba_model();
        m_->profile = &kSystemProfilePsx;
        m_->disc_list = discs_;
        m_->disc_count = 3;
        m_->bios_used = 1;
        launcher_text_set(m_->media_path, "one.cue");
        launcher_text_set(m_->settings.bios_path, "scph.bin");
    }

    // Only builds the path. A test has to write the file itself if the disc is meant to open.
    std::string disc(int i) { return work_.file("d" + std::to_string(i) + ".cue"); }

    // The model points into this array and does not own it, so m_ is declared last and destroyed
    // first.
    RecompLauncherCDisc discs_[3] = {};
    // Backing store for the default_path pointers in discs_. Assign a string before taking its
    // c_str(), and leave it alone afterwards, or the pointer may dangle.
    std::string defaults_[3];
    std::unique_ptr<LauncherModel> m_;
};

// The default files of all three discs exist, so the user's path for the second disc wins by
// preference and not because its default is absent. The result is disc 0, user.cue, disc 2, in
// that order, the same in both folders.
TEST_F(Sidecars, ThreeDiscsThatOpenGoOnThreeLines) {
    for (int i = 0; i < 3; ++i) {
        defaults_[i] = disc(i);
        discs_[i].default_path = defaults_[i].c_str();
        work_.write("d" + std::to_string(i) + ".cue", "x");
    }
    launcher_text_set(m_->disc_user_path[1], work_.write("user.cue", "x").c_str());
    lm_persist_setup_sidecars(m_.get());
    const std::string lines = disc(0) + "\n" + work_.file("user.cue") + "\n" + disc(2) + "\n";
    for (const ScratchDir* d : {&work_, &exe_}) {
        EXPECT_EQ(d->read("disc.cfg"), lines);
        // one.cue was never created, yet it is written: rom.cfg takes the media path as given,
        // while the lines of disc.cfg depend on files that open.
        EXPECT_EQ(d->read("rom.cfg"), "one.cue\n");
        EXPECT_EQ(d->read("bios.cfg"), "scph.bin\n");
    }
}

// The paths are set as in the test above but no disc file is written, so disc.cfg falls back to
// the single media path.
TEST_F(Sidecars, NoDiscThatOpensLeavesTheMediaPath) {
    for (int i = 0; i < 3; ++i) {
        defaults_[i] = disc(i);
        discs_[i].default_path = defaults_[i].c_str();
    }
    lm_persist_setup_sidecars(m_.get());
    EXPECT_EQ(work_.read("disc.cfg"), "one.cue\n");
}

TEST_F(Sidecars, EmptyValuesDeleteAndThePreparedFolderGetsACopy) {
    ScratchDir out;
    // Stale files in both folders make the deletion visible; without them a call that did nothing
    // would pass too.
    work_.write("bios.cfg", "stale\n");
    exe_.write("bios.cfg", "stale\n");
    m_->disc_count = 0;
    // settings.bios_path still holds scph.bin. Clearing bios_used is what turns the value into an
    // empty one and so deletes bios.cfg.
    m_->bios_used = 0;
    // Only the folder part matters: the sidecars go beside game.bin as a third copy, although that
    // file does not exist.
    launcher_text_set(m_->prepared_path, (out.path() + "/game.bin").c_str());
    lm_persist_setup_sidecars(m_.get());
    for (const ScratchDir* d : {&work_, &exe_, &out}) {
        EXPECT_FALSE(d->exists("bios.cfg"));
        EXPECT_EQ(d->read("disc.cfg"), "one.cue\n");
    }
    // A null model counts as having empty values, so the files left by the call above are deleted
    // from the working and executable's folders.
    lm_persist_setup_sidecars(nullptr);
    for (const ScratchDir* d : {&work_, &exe_}) EXPECT_FALSE(d->exists("rom.cfg") || d->exists("disc.cfg"));
}

// Receives the callbacks' arguments as text. It travels through persist_user because the callbacks
// are plain functions and cannot capture it.
struct HostCalls {
    std::vector<std::string> got;
};

// A host that keeps the media itself gets one callback for each persist call. With three discs it
// is persist_discs with the whole list; with one disc it is persist_media with the media path.
TEST_F(Sidecars, AHostThatPersistsMediaGetsTheValuesAndNoFileIsWritten) {
    HostCalls calls;
    // No d.cue exists in the scratch folder, yet the paths reach the host: the test for files that
    // open applies to disc.cfg and not to this list.
    for (int i = 0; i < 3; ++i) discs_[i].default_path = "d.cue";
    m_->host_persists_media = 1;
    m_->persist_user = &calls;
    m_->persist_media = [](void* user, const char* media, const char* bios) {
        static_cast<HostCalls*>(user)->got.push_back(std::string("media ") + media + " " + bios);
    };
    m_->persist_discs = [](void* user, const char* const* paths, int count, const char* bios) {
        std::string line = "discs " + std::to_string(count);
        for (int i = 0; i < count; ++i) line += std::string(" ") + paths[i];
        static_cast<HostCalls*>(user)->got.push_back(line + " " + bios);
    };
    lm_persist_setup_sidecars(m_.get());
    m_->disc_count = 1;
    lm_persist_setup_sidecars(m_.get());
    EXPECT_EQ(calls.got, (std::vector<std::string>{"discs 3 d.cue d.cue d.cue scph.bin", "media one.cue scph.bin"}));
    EXPECT_FALSE(work_.exists("rom.cfg") || exe_.exists("rom.cfg"));
}

// An entry is used only if it names a file that exists. An unusable one in the working folder does
// not end the search, which goes on to the copy beside the executable.
TEST_F(Persist, CachedNameSkipsAnEmptyLineOrAMissingFileAndTriesBesideTheExecutable) {
    char out[1024] = {};
    const std::string rom = work_.write("game.gba", "rom");
    // Ends in a carriage return and a line feed, and both must be stripped or the path would not
    // open.
    exe_.write("rom.cfg", rom + "\r\n");
    for (const char* first : {"\n", "/no/such.gba\n"}) {
        work_.write("rom.cfg", first);
        // Cleared so that the second pass cannot succeed on the path left by the first.
        out[0] = '\0';
        EXPECT_EQ(lm_try_cached_rom_name("rom.cfg", out, sizeof out), 1) << first;
        EXPECT_EQ(std::string(out), rom);
    }
    work_.write("rom.cfg", rom + "\n");
    // With the executable's copy removed, the hit has to come from the working folder.
    std::filesystem::remove(exe_.file("rom.cfg"));
    EXPECT_EQ(lm_try_cached_rom_name("rom.cfg", out, sizeof out), 1);
    std::filesystem::remove(rom);
    EXPECT_EQ(lm_try_cached_rom_name("rom.cfg", out, sizeof out), 0);  // remembered, but gone
    EXPECT_EQ(lm_try_cached_rom_name("", out, sizeof out), 0);
}

TEST(LauncherPathHelpers, StemsAndNames) {
    const struct {
        const char* path;
        const char* stem;
    } stems[] = {
        {"C:\\Games\\My.Game.GBA", "my.game"}, {"/roms/.hidden", ".hidden"}, {"/roms/Plain", "plain"},
        {"dir.d/Name", "name"},                {"", ""},                     {nullptr, ""},
    };
    for (const auto& c : stems) {
        char out[128];
        EXPECT_EQ(lm_path_stem(c.path, out, sizeof out), std::strlen(c.stem));
        EXPECT_STREQ(out, c.stem) << (c.path ? c.path : "(null)");
    }
    char out[128];
    // 300 letters do not fit in 128 bytes; 127 are kept beside the terminator, and the result is
    // that shortened length, not the full one.
    EXPECT_EQ(lm_path_stem(("/" + std::string(300, 'A') + ".gba").c_str(), out, sizeof out), 127u);

    EXPECT_EQ(lps_streq_ci("ROM.Cfg", "rom.cfg"), 1);
    EXPECT_EQ(lps_streq_ci("rom.cfg", "rom.cf"), 0);
    // Only the last part of each path is compared, ignoring case, so different folders still
    // match. Two empty names do not count as the same.
    EXPECT_EQ(lm_same_cache_name("C:\\a\\ROM.CFG", "/b/rom.cfg"), 1);
    EXPECT_EQ(lm_same_cache_name("/a/rom.cfg", "/a/disc.cfg"), 0);
    EXPECT_EQ(lm_same_cache_name("", ""), 0);

    char small[4];
    // Four bytes hold three characters and the terminator, and the count returned is of characters
    // copied.
    EXPECT_EQ(safe_copy(small, sizeof small, "abcdef"), 3u);
    EXPECT_STREQ(small, "abc");
}

TEST(LauncherFileHelpers, WholeFilesAndBlockCopies) {
    ScratchDir dir;
    // 16389 bytes: two runs of 8192 and a tail of five, so a loop over blocks of that size has to
    // handle full blocks and a short last one.
    std::string big(8192 * 2 + 5, '\0');
    // Multiplying by 7 runs through all 256 byte values, including zero and the line endings, so a
    // text-mode read or write would show.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    const std::string src = dir.write("big.bin", big);
    // Starts filled to prove that a read replaces the contents and does not append to them.
    std::vector<uint8_t> data{1, 2, 3};
    ASSERT_TRUE(lm_read_whole_file(src.c_str(), &data));
    EXPECT_EQ(std::string(data.begin(), data.end()), big);
    // An empty file is a success with no data. A missing one also leaves the vector empty, so
    // callers must look at the return value to tell them apart.
    EXPECT_TRUE(lm_read_whole_file(dir.write("empty", "").c_str(), &data));
    EXPECT_TRUE(data.empty());
    data = {1};
    EXPECT_FALSE(lm_read_whole_file(dir.file("missing").c_str(), &data));
    EXPECT_TRUE(data.empty());

    EXPECT_EQ(lm_copy_file(src.c_str(), dir.file("copy.bin").c_str()), 1);
    EXPECT_EQ(dir.read("copy.bin"), big);
    EXPECT_EQ(lm_copy_file(dir.file("missing").c_str(), dir.file("none.bin").c_str()), 0);
    // A source that cannot be opened must not leave an empty destination behind.
    EXPECT_FALSE(dir.exists("none.bin"));
    EXPECT_EQ(lm_copy_file(src.c_str(), dir.file("no/such/folder").c_str()), 0);
}

}  // namespace

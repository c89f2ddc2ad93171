// Choosing media in the launcher: the name and size shown, which bytes are judged against the
// expected digests, SBI files paired with their disc, and the discs of a set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/sha1.h"
#include "launcher/launcher_text.h"
#include "launcher/tools/rom_tools.h"
#include "model_fixture.h"
#include "support/files/scratch_dir.h"

namespace {

using model_test::gba_model;

// Each 512-byte block is the block before it plus one, because of i >> 9, so removing a 512-byte
// header really changes the digest: byte 0 is 0, while byte 512 is 0 + 1 = 1. The text in start
// overwrites the first bytes and must not be longer than size. It ends at its first zero byte, and
// the default copies nothing.
std::string patterned(size_t size, const char* start = "") {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + (i >> 9)) & 0xFF);
    std::memcpy(bytes.data(), start, std::strlen(start));
    return bytes;
}

std::string sha1_hex(const std::string& b) { return gba::sha1(b.data(), b.size()).hex(); }

// The single row in sha256 lets the array decay to a pointer to 32-byte digests, which is the form
// a list of expected digests takes in the model.
struct Digests {
    std::string sha1;
    uint32_t crc32;
    uint8_t sha256[1][32];
    explicit Digests(const std::string& b) : sha1(sha1_hex(b)), crc32(larkspan_crc32_compute(b.data(), b.size())) {
        larkspan_sha256_compute(b.data(), b.size(), sha256[0]);
    }
};

// The model expects every digest kind of `d`.
struct Expecting {
    // Declared before sha1_list, which takes its pointer from d.sha1 and so needs d built first.
    Digests d;
    const char* sha1_list[1];
    // The model keeps pointers into this object, not copies. The object must therefore stay in
    // place and outlive each launcher_model_set_rom call that compares digests.
    Expecting(LauncherModel& m, const std::string& bytes) : d(bytes), sha1_list{d.sha1.c_str()} {
        m.expected_sha1 = sha1_list;
        m.expected_sha1_count = 1;
        m.expected_crc32 = d.crc32;
        m.expected_crc32_set = 1;
        m.expected_sha256 = d.sha256;
        m.expected_sha256_count = 1;
    }
};

struct RomCase {
    const char* name;
    const LauncherSystemProfile* profile;
    std::string bytes;
    size_t identity_from;  // where the bytes judged against the digests start
    const char* size_text;
};

// googletest finds this by argument lookup and prints the case name on a failure instead of the
// raw bytes of the struct.
void PrintTo(const RomCase& c, std::ostream* os) { *os << c.name; }

class SetRom : public testing::TestWithParam<RomCase> {
protected:
    kvtest::ScratchDir dir_;
};

// The first pass expects digests of the image alone, the second those of the whole file. For the
// SNES case the first must match and the second must not. Where identity_from is 0 both passes
// expect the same digests and both match.
TEST_P(SetRom, JudgesTheImageWithoutItsHeader) {
    const RomCase& c = GetParam();
    const std::string path = dir_.write("game.bin", c.bytes);
    const std::string identity = c.bytes.substr(c.identity_from);
    for (const bool whole : {false, true}) {
        auto m = gba_model();
        m->profile = c.profile;
        Expecting expecting(*m, whole ? c.bytes : identity);
        launcher_model_set_rom(m.get(), path.c_str());
        EXPECT_STREQ(m->rom_file_name, "game.bin");
        EXPECT_STREQ(m->rom_size_text, c.size_text);
        // The digest shown is that of the image even in the pass where it matches nothing in the
        // list.
        EXPECT_EQ(m->rom_sha1_hex, sha1_hex(identity));
        // Digests of the file as a whole match only where the whole file is the image.
        const bool match = !whole || c.identity_from == 0;
        EXPECT_EQ(m->rom_sha1_ok, match) << "whole=" << whole;
        EXPECT_EQ(m->rom_crc_ok, match) << "whole=" << whole;
        EXPECT_EQ(m->rom_sha256_ok, match) << "whole=" << whole;
        EXPECT_EQ(launcher_model_rom_verified(m.get()), match ? 1 : 0);
    }
}

// Sizes are shown in these binary units: 16 * kMiB is 16.00 MB, and times 8 bits that is 128 Mbit.
constexpr size_t kMiB = 1 << 20;

// The NES cases pin the edge of the 16-byte header: a file of 16 bytes would have nothing left and
// is judged whole, while 17 bytes leave an image of one. The file of 1536 bytes has the 512 spare
// bytes of a copier header, yet only 16 are dropped. The size text cannot show whether a header
// was counted, since 512 bytes vanish in the rounding to two decimals.
INSTANTIATE_TEST_SUITE_P(
    Launcher, SetRom,
    testing::Values(RomCase{"gba_16_mib", &kSystemProfileGba, patterned(16 * kMiB), 0, "16.00 MB (128 Mbit)"},
                    RomCase{"snes_copier_header", &kSystemProfileSnes, patterned(kMiB + 512), 512, "1.00 MB (8 Mbit)"},
                    // The session loads a GBA file whole and would refuse this one.
                    RomCase{"gba_copier_sized_judged_whole", &kSystemProfileGba, patterned(kMiB + 512), 0,
                            "1.00 MB (8 Mbit)"},
                    RomCase{"ines_of_16_bytes_whole", &kSystemProfileNes, patterned(16, "NES\x1A"), 0,
                            "0.00 MB (0 Mbit)"},
                    RomCase{"ines_of_17_bytes", &kSystemProfileNes, patterned(17, "NES\x1A"), 16, "0.00 MB (0 Mbit)"},
                    RomCase{"ines_of_copier_size", &kSystemProfileNes, patterned(1024 + 512, "NES\x1A"), 16,
                            "0.00 MB (0 Mbit)"}),
    [](const testing::TestParamInfo<RomCase>& info) { return std::string(info.param.name); });

TEST(SetRomSha1, ListedTextsMatchInAnyCaseAtExactlyFortyDigits) {
    kvtest::ScratchDir dir;
    const std::string bytes = patterned(4096);
    const std::string path = dir.write("rom.gba", bytes);
    std::string upper = sha1_hex(bytes);
    // The cast keeps toupper defined, as a negative char is outside its domain.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const struct {
        std::string listed;
        bool matches;
    } cases[] = {
        {upper, true},
        {upper.substr(0, 39), false},
        {upper + "0", false},
        {"0123456789abcdef0123456789abcdef01234567", false},
    };
    for (const auto& c : cases) {
        // The null entry comes first, so the search has to step over it and still reach the listed
        // text. The count of 2 includes it.
        const char* list[] = {nullptr, c.listed.c_str()};
        auto m = gba_model();
        m->expected_sha1 = list;
        m->expected_sha1_count = 2;
        launcher_model_set_rom(m.get(), path.c_str());
        EXPECT_EQ(m->rom_sha1_ok, c.matches) << c.listed;
        EXPECT_EQ(m->rom_sha1_hex, sha1_hex(bytes));
    }
}

TEST(SetRomSha1, WithoutExpectedDigestsNothingMatches) {
    kvtest::ScratchDir dir;
    auto m = gba_model();
    launcher_model_set_rom(m.get(), dir.write("rom.gba", patterned(4096)).c_str());
    // 4096 bytes are about 0.004 MB, which rounds to 0.00. A readable small file still gets a size
    // and not the dashes.
    EXPECT_STREQ(m->rom_size_text, "0.00 MB (0 Mbit)");
    EXPECT_EQ(m->rom_crc_ok + m->rom_sha1_ok + m->rom_sha256_ok, 0);
    EXPECT_STREQ(m->rom_sha1_hex, "");  // computed only for a listed SHA-1
    EXPECT_EQ(launcher_model_rom_verified(m.get()), 0);
}

// Unreadable media is no error: it shows "--" and matches nothing, and what the previous media
// left (a prepared patch, an SBI notice, the digest text) is gone.
TEST(SetRomUnreadable, ShowsDashesAndForgetsThePreviousMedia) {
    kvtest::ScratchDir dir;
    const std::string good = dir.write("good.gba", patterned(2048));
    // An empty path means that nothing is chosen, whereas a missing or empty file still counts as
    // chosen and keeps its path and name. The last case shows that a backslash ends the folder
    // part just as a slash does.
    const struct {
        const char* name;
        std::string path;
        uint8_t chosen;
        const char* file_name;
    } cases[] = {
        {"empty_path", "", 0, "(none)"},
        {"missing_file", dir.file("gone.gba"), 1, "gone.gba"},
        {"empty_file", dir.write("empty.gba", ""), 1, "empty.gba"},
        {"folder_separator_of_windows", dir.path() + "\\win.gba", 1, "win.gba"},
    };
    for (const auto& c : cases) {
        auto m = gba_model();
        Expecting expecting(*m, patterned(2048));
        launcher_model_set_rom(m.get(), good.c_str());
        // Stops the test if the first file did not match, since the zeros expected below would
        // then prove nothing about forgetting.
        ASSERT_EQ(m->rom_sha1_ok, 1);
        // No patch is prepared here, so these fields are filled by hand to give the second call
        // something to clear.
        launcher_text_set(m->patched_rom_path, "/cache/patched.gba");
        launcher_text_set(m->patched_rom_sha1, "ffff");
        launcher_text_set(m->error_text, "old notice");
        launcher_model_set_rom(m.get(), c.path.c_str());
        EXPECT_EQ(m->media_chosen, c.chosen) << c.name;
        EXPECT_EQ(m->media_path, c.path) << c.name;
        EXPECT_STREQ(m->rom_file_name, c.file_name) << c.name;
        EXPECT_STREQ(m->rom_size_text, "--") << c.name;
        EXPECT_EQ(m->rom_crc_ok + m->rom_sha1_ok + m->rom_sha256_ok, 0) << c.name;
        EXPECT_STREQ(m->rom_sha1_hex, "") << c.name;
        EXPECT_STREQ(m->patched_rom_path, "") << c.name;
        EXPECT_STREQ(m->patched_rom_sha1, "") << c.name;
        EXPECT_STREQ(m->error_text, "") << c.name;
    }
    auto m = gba_model();
    // A null path acts like the empty one.
    launcher_model_set_rom(m.get(), nullptr);
    EXPECT_STREQ(m->rom_file_name, "(none)");
    EXPECT_STREQ(m->rom_size_text, "--");
}

TEST(SetRomPaths, AreCutToTheirFields) {
    auto m = gba_model();
    const std::string name(200, 'n');
    // The path has 1 + 600 + 1 + 200 = 802 characters. Its first 511 are the slash and 510 times
    // 'd', so the separator before the real name is lost and the name becomes a run of 'd', itself
    // cut to 127.
    const std::string path = "/" + std::string(600, 'd') + "/" + name;
    launcher_model_set_rom(m.get(), path.c_str());
    EXPECT_EQ(m->media_path, path.substr(0, 511));
    EXPECT_EQ(m->rom_file_name, std::string(127, 'd'));  // the name of the path as it was cut
    launcher_model_set_rom(m.get(), ("/roms/" + name).c_str());
    EXPECT_EQ(m->rom_file_name, name.substr(0, 127));
}

// --- SBI pairing ---

std::string g_pair_args;
// The callback type has no context argument, so the call is recorded in a global for the test to
// read. The two sizes are recorded as well, because they are the limits the host has to write
// within.
int pair_into_cue(const char* disc, const char* sbi, char* out, int out_size, char* message, int message_size) {
    g_pair_args = std::string(disc) + "|" + sbi + "|" + std::to_string(out_size) + "|" + std::to_string(message_size);
    std::snprintf(out, out_size, "%s", "/discs/paired.cue");
    message[0] = '\0';
    return 1;
}
// Leaves out untouched and gives a reason. The model must then keep its current disc and show this
// message unchanged.
int refuse_pair(const char*, const char*, char*, int, char* message, int message_size) {
    std::snprintf(message, message_size, "%s", "host: SBI does not fit this disc");
    return 0;
}

struct SbiCase {
    const char* name;
    const char* media;  // chosen first; null: none
    RecompLauncherCSbiPair pair;
    const char* media_after;
    const char* error_after;
};

void PrintTo(const SbiCase& c, std::ostream* os) { *os << c.name; }

class SbiPairing : public testing::TestWithParam<SbiCase> {};

// The paths name no real files. That is enough, because the model keeps the path of media it
// cannot read, and the SBI is recognised by its extension in capitals.
TEST_P(SbiPairing, IsNotMediaButPairedWithTheCurrentDisc) {
    const SbiCase& c = GetParam();
    auto m = gba_model();
    m->profile = &kSystemProfilePsx;
    m->sbi_pair = c.pair;
    if (c.media) launcher_model_set_rom(m.get(), c.media);
    // A record left by an earlier case would otherwise pass for the call made here.
    g_pair_args.clear();
    launcher_model_set_rom(m.get(), "/discs/game.SBI");
    EXPECT_STREQ(m->media_path, c.media_after);
    EXPECT_STREQ(m->error_text, c.error_after);
    // Only in the paired case does the host receive both a disc and this callback. It must get the
    // disc path first, then the SBI, with room for 512 bytes of path and 256 of message.
    if (c.pair == pair_into_cue && c.media) {
        EXPECT_EQ(g_pair_args, std::string(c.media) + "|/discs/game.SBI|512|256");
    }
}

// The same text covers a missing disc and a host without a pairing callback.
constexpr char kNeedsDisc[] = "Select a supported disc first, then select its matching SBI file.";

INSTANTIATE_TEST_SUITE_P(
    Launcher, SbiPairing,
    testing::Values(SbiCase{"no_disc_chosen", nullptr, pair_into_cue, "", kNeedsDisc},
                    SbiCase{"no_host_support", "/discs/game.cue", nullptr, "/discs/game.cue", kNeedsDisc},
                    SbiCase{"paired", "/discs/game.cue", pair_into_cue, "/discs/paired.cue", ""},
                    SbiCase{"host_refuses", "/discs/game.cue", refuse_pair, "/discs/game.cue",
                            "host: SBI does not fit this disc"}),
    [](const testing::TestParamInfo<SbiCase>& info) { return std::string(info.param.name); });

// --- Disc sets ---

class DiscSet : public testing::Test {
protected:
    DiscSet() {
        m->profile = &kSystemProfilePsx;
        // The model points at the fixture's array, so a test that rewrites an entry of discs_
        // later changes what the model sees.
        m->disc_list = discs_;
        m->disc_count = 3;
        m->disc_selected = 0;
    }
    // The members from here on depend on their order: the paths need the directory, and discs_
    // needs the strings its pointers refer to.
    kvtest::ScratchDir dir_;
    const std::string disc1_ = dir_.write("Game (Disc 1).cue", "FILE one");
    // Only the name is formed here; no such file is written.
    const std::string default2_ = dir_.file("game (disc 2).CUE");
    // The first value is the disc number, where 0 means position plus one: index 2 gives disc 3,
    // while index 1 gives the stated 7.
    RecompLauncherCDisc discs_[3] = {{0, "First", disc1_.c_str()}, {7, nullptr, default2_.c_str()}, {0, nullptr, ""}};
    std::unique_ptr<LauncherModel> m = gba_model();
};

// Letter case and extension are ignored: "Game (Disc 2).bin" finds "game (disc 2).CUE" at index 1
// and moves the selection there from 0.
TEST_F(DiscSet, AFileWithTheStemOfADiscSelectsIt) {
    const std::string chosen = dir_.write("Game (Disc 2).bin", "x");
    launcher_model_set_rom(m.get(), chosen.c_str());
    EXPECT_EQ(m->disc_selected, 1);
    EXPECT_EQ(m->settings.disc_number, 7);
    EXPECT_STREQ(m->disc_user_path[1], "");  // found by its default path, nothing to remember
}

TEST_F(DiscSet, AnUnknownFileBecomesTheSelectedDiscsUserPath) {
    launcher_model_select_disc(m.get(), 2);
    EXPECT_EQ(m->disc_selected, 2);
    EXPECT_EQ(m->settings.disc_number, 3);
    EXPECT_STREQ(m->media_path, "");  // disc 3 has no path yet
    // The stem "other" belongs to no disc, so the selection stays and the path goes to the
    // selected disc, where it takes precedence over the default.
    launcher_model_set_rom(m.get(), "/elsewhere/other.cue");
    EXPECT_EQ(m->disc_selected, 2);
    EXPECT_STREQ(m->disc_user_path[2], "/elsewhere/other.cue");
    EXPECT_STREQ(launcher_model_disc_path(m.get(), 2), "/elsewhere/other.cue");
}

TEST_F(DiscSet, SelectAndSetPathFollowTheSelectedDisc) {
    launcher_model_select_disc(m.get(), 0);  // already selected: nothing happens
    EXPECT_STREQ(m->media_path, "");
    // With three discs, 3 is the first index past the end. It and -1 are ignored and leave the
    // selection alone.
    launcher_model_select_disc(m.get(), 3);
    launcher_model_select_disc(m.get(), -1);
    EXPECT_EQ(m->disc_selected, 0);
    launcher_model_select_disc(m.get(), 1);
    EXPECT_EQ(m->media_path, default2_);
    launcher_model_set_disc_path(m.get(), 0, "/other/one.cue");  // not the selected disc
    EXPECT_EQ(m->media_path, default2_);
    // Changing the path of the selected disc also changes the current media at once, unlike the
    // call for disc 0 above.
    launcher_model_set_disc_path(m.get(), 1, "/other/two.cue");
    EXPECT_STREQ(m->media_path, "/other/two.cue");
    launcher_model_set_disc_path(m.get(), 1, nullptr);  // back to the default path
    EXPECT_EQ(m->media_path, default2_);
    // An index outside the set is dropped without a message.
    launcher_model_set_disc_path(m.get(), 5, "/nowhere.cue");
    EXPECT_STREQ(m->error_text, "");
}

TEST_F(DiscSet, AnSbiForADiscIsPairedBeforeItIsStored) {
    launcher_model_set_disc_path(m.get(), 2, "/discs/three.sbi");  // disc 3 has no path
    EXPECT_STREQ(m->error_text, kNeedsDisc);
    EXPECT_STREQ(m->disc_user_path[2], "");
    m->sbi_pair = pair_into_cue;
    // Disc 1 is not the selected one, so the host must be given that disc's own path and not the
    // current media. Success also clears the message left by the refusal above.
    launcher_model_set_disc_path(m.get(), 1, "/discs/two.sbi");
    EXPECT_EQ(g_pair_args, default2_ + "|/discs/two.sbi|512|256");
    EXPECT_STREQ(m->disc_user_path[1], "/discs/paired.cue");
    EXPECT_STREQ(m->error_text, "");
}

TEST_F(DiscSet, MissingDiscsAreFoundBesideALocatedOne) {
    const std::string two = dir_.write("Game (Disc 2).cue", "FILE two");
    const std::string three = dir_.write("Game (Disc 3).cue", "FILE three");
    const std::string missing = dir_.file("missing.cue");
    // default2_ would name the file just written wherever file names ignore case, and the disc
    // would then not be missing.
    discs_[1] = {0, nullptr, missing.c_str()};
    EXPECT_EQ(launcher_model_autofill_sibling_discs(m.get()), 2);
    EXPECT_EQ(m->disc_user_path[1], two);
    EXPECT_EQ(m->disc_user_path[2], three);
    EXPECT_EQ(launcher_model_discs_ready_count(m.get()), 3);
    // The result counts discs newly filled, so a second run with none missing gives 0.
    EXPECT_EQ(launcher_model_autofill_sibling_discs(m.get()), 0);
}

// Swapping the 1 in "Disc 10" for a 2 would give "Disc 20", a file that exists but belongs to
// another disc. The digit after the 1 has to prevent that.
TEST_F(DiscSet, ANumberFollowedByADigitIsNotRenamed) {
    const std::string ten = dir_.write("Game (Disc 10).cue", "FILE ten");
    dir_.write("Game (Disc 20).cue", "FILE twenty");
    const std::string absent = dir_.file("absent.cue");
    discs_[0] = {1, nullptr, ten.c_str()};
    discs_[1] = {2, nullptr, absent.c_str()};
    EXPECT_EQ(launcher_model_autofill_sibling_discs(m.get()), 0);
    EXPECT_STREQ(m->disc_user_path[1], "");
}

TEST_F(DiscSet, CdWithoutASpaceAndTheSourcesOwnLetters) {
    const std::string source = dir_.write("Quest-CD1.iso", "one");
    const std::string sibling = dir_.write("Quest-CD2.iso", "two");
    discs_[0] = {0, nullptr, source.c_str()};
    discs_[1] = {0, nullptr, ""};
    // Leaves the third entry, which has no path either, out of the search.
    m->disc_count = 2;
    EXPECT_EQ(launcher_model_autofill_sibling_discs(m.get()), 1);
    EXPECT_EQ(m->disc_user_path[1], sibling);
}

// --- Disc identity ---

int identify_as_verified(const char* path, RecompLauncherCDiscInfo* out) {
    std::memset(out->serial, 'S', sizeof out->serial);  // unterminated: cut to the field
    std::snprintf(out->region, sizeof out->region, "PAL");
    // A value other than 0 or 1, so the test can see it reduced to 1.
    out->header_ok = 5;
    out->verdict = 2;
    out->tracks = 3;
    out->netplay_ready = 1;
    std::snprintf(out->title, sizeof out->title, "%s", path);
    std::snprintf(out->note, sizeof out->note, "note");
    out->sbi_state = 2;
    return 1;
}
// The verdict written here must be ignored because the call returns 0; the model falls back to its
// own verdict 1.
int cannot_identify(const char*, RecompLauncherCDiscInfo* out) {
    out->verdict = 3;
    return 0;
}

TEST(DiscIdentity, OnlyDiscsNeedTheNetplayCheck) {
    auto m = gba_model();
    EXPECT_EQ(launcher_model_netplay_disc_ok(m.get()), 0);  // netplay off
    m->netplay_enabled = 1;
    EXPECT_EQ(launcher_model_netplay_disc_ok(m.get()), 1);  // a cartridge profile
    m->profile = &kSystemProfilePsx;
    EXPECT_EQ(launcher_model_netplay_disc_ok(m.get()), 0);  // no disc chosen
}

TEST(DiscIdentity, TheHostsCheckElseTheBuiltInVerdict) {
    auto m = gba_model();
    m->profile = &kSystemProfilePsx;
    m->disc_check = identify_as_verified;
    launcher_model_set_rom(m.get(), "/discs/a.cue");
    // A reference into the model, so the checks further down read the identity left by the latest
    // call.
    const LauncherDiscIdentity& id = m->disc_identity;
    EXPECT_EQ(std::string(id.serial), std::string(15, 'S'));
    EXPECT_STREQ(id.region, "PAL");
    EXPECT_EQ(id.header_ok, 1);
    EXPECT_EQ(id.verdict, 2);
    EXPECT_EQ(id.tracks, 3);
    EXPECT_STREQ(id.title, "/discs/a.cue");
    EXPECT_EQ(id.sbi_state, 2);
    m->netplay_enabled = 1;
    EXPECT_EQ(launcher_model_netplay_disc_ok(m.get()), 0);  // verified with warnings only

    m->disc_check = cannot_identify;
    m->subtitle = "NTSC-J region";
    launcher_model_set_rom(m.get(), "/discs/b.cue");
    EXPECT_EQ(std::strlen(id.serial), 10u);
    // "NTSC-J region" is cut to seven characters, which keeps the space after the J.
    EXPECT_STREQ(id.region, "NTSC-J ");
    EXPECT_EQ(id.verdict, 1);
    EXPECT_EQ(id.netplay_ready, 0);
    m->subtitle = "";
    launcher_model_set_rom(m.get(), "/discs/c.cue");
    EXPECT_STREQ(id.region, "NTSC-U");
    // Choosing nothing clears the identity of the disc before it.
    launcher_model_set_rom(m.get(), "");
    EXPECT_EQ(id.verdict, 0);
    EXPECT_STREQ(id.serial, "");
}

// The callback would report verdict 2, so a 0 shows that its answer was not used.
TEST(DiscIdentity, ACartridgeProfileIsNeverReadAsADisc) {
    auto m = gba_model();
    m->disc_check = identify_as_verified;
    launcher_model_set_rom(m.get(), "/roms/a.gba");
    EXPECT_EQ(m->disc_identity.verdict, 0);
}

TEST(Msu1Offer, NeedsAMatchingCrcAndAPatchNotYetHandled) {
    kvtest::ScratchDir dir;
    const std::string bytes = patterned(1024);
    const std::string path = dir.write("rom.sfc", bytes);
    auto m = gba_model();
    m->profile = &kSystemProfileSnes;
    m->msu1_offered = 1;
    m->msu1_patch_path = "/msu/patch.bps";
    m->expected_crc32_set = 1;
    // 1024 bytes leave no room for a 512-byte copier header, so the CRC of the whole file is that
    // of the image.
    m->expected_crc32 = larkspan_crc32_compute(bytes.data(), bytes.size());
    launcher_model_set_rom(m.get(), path.c_str());
    EXPECT_EQ(m->msu1_patch_prompt, 1);
    m->msu1_patch_handled = 1;
    launcher_model_set_rom(m.get(), path.c_str());
    EXPECT_EQ(m->msu1_patch_prompt, 0);
    m->msu1_patch_handled = 0;
    // Flipping one bit guarantees a mismatch. The handled flag is back at 0, so only the CRC can
    // withhold the prompt.
    m->expected_crc32 ^= 1;
    launcher_model_set_rom(m.get(), path.c_str());
    EXPECT_EQ(m->msu1_patch_prompt, 0);
}

}  // namespace

/*
 * Tests the parts of LauncherModel that answer questions about its own record: the disc list, the
 * ROM's verdict, the current view, the restored defaults and the game password. A test takes a
 * fresh model from gba_model, sets fields directly, calls a launcher_model function and checks the
 * result or the fields it changed. The model keeps raw pointers to digests, discs and file paths,
 * so these have to live as long as it is used. View notices are gathered in a global list, which
 * the Views fixture empties before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "launcher/launcher_text.h"
#include "launcher/tools/launcher_password.h"
#include "model_fixture.h"
#include "support/files/scratch_dir.h"

namespace {

using model_test::gba_model;

// --- Discs ---

struct DiscSet : testing::Test {
    // The first and third entries leave things out in different ways: numbers 0 and -1, a null and
    // an empty label, and a null path. The second mixes both kinds of slash.
    const RecompLauncherCDisc discs[3] = {{0, nullptr, "/discs/game (Disc 1).cue"},
                                          {2, "Second", "C:\\games\\set/d2.cue"},
                                          {-1, "", nullptr}};
    // Declared after the discs it points to, so the model is destroyed first.
    std::unique_ptr<LauncherModel> m = gba_model();
    DiscSet() {
        m->profile = &kSystemProfilePsx;
        m->disc_list = discs;
        m->disc_count = 3;
        m->disc_selected = 0;
    }
};

// A number of zero or below is replaced by the position counted from one, and a null or empty
// label by "Disc" and that number: the third entry, with -1 and "", becomes 3 and "Disc 3".
TEST_F(DiscSet, NumbersAndLabelsFallBackToThePosition) {
    const std::vector<std::pair<int, std::string>> expected = {{1, "Disc 1"}, {2, "Second"}, {3, "Disc 3"}, {0, ""}, {0, ""}};
    for (int i = 0; i < 5; ++i) {
        // The five passes use the indexes 0, 1, 2, 3 and -1; the last two lie outside the list and
        // give 0 and an empty label.
        const int index = i < 4 ? i : -1;
        EXPECT_EQ(launcher_model_disc_number(m.get(), index), expected[i].first) << index;
        EXPECT_EQ(launcher_model_disc_label(m.get(), index), expected[i].second) << index;
    }
}

// A path chosen by the user replaces the default for that disc alone. A disc with neither gives an
// empty string, never null, which is what lets these string comparisons run.
TEST_F(DiscSet, PathsPreferTheUsersChoiceAndNameTheLastPart) {
    launcher_text_set(m->disc_user_path[1], "/mine/d2.cue");
    EXPECT_STREQ(launcher_model_disc_path(m.get(), 0), "/discs/game (Disc 1).cue");
    EXPECT_STREQ(launcher_model_disc_path(m.get(), 1), "/mine/d2.cue");
    EXPECT_STREQ(launcher_model_disc_path(m.get(), 2), "");
    EXPECT_STREQ(launcher_model_disc_suggested_name(m.get(), 0), "game (Disc 1).cue");
    EXPECT_STREQ(launcher_model_disc_suggested_name(m.get(), 1), "d2.cue");  // the later of '/' and '\'
    EXPECT_STREQ(launcher_model_disc_suggested_name(m.get(), 2), "");
    EXPECT_STREQ(launcher_model_disc_suggested_name(m.get(), 3), "");
}

TEST_F(DiscSet, ReadyMeansThePathOpens) {
    kvtest::ScratchDir dir;
    launcher_text_set(m->disc_user_path[2], dir.write("d3.cue", "FILE").c_str());
    // The path is set but no file is written, so having a path is not enough to be ready.
    launcher_text_set(m->disc_user_path[1], dir.file("absent.cue").c_str());
    EXPECT_EQ(launcher_model_disc_ready(m.get(), 1), 0);
    EXPECT_EQ(launcher_model_disc_ready(m.get(), 2), 1);
    // Index 3 is one past the end and simply counts as not ready.
    EXPECT_EQ(launcher_model_disc_ready(m.get(), 3), 0);
    EXPECT_EQ(launcher_model_discs_ready_count(m.get()), 1);
}

// With three discs, 7 becomes 2 and -3 becomes 0. An empty list has no valid index to clamp to, so
// the answer is -1 and callers must check for it before indexing.
TEST_F(DiscSet, SelectionIsClampedAndAbsentWithoutDiscs) {
    m->disc_selected = 7;
    EXPECT_EQ(launcher_model_disc_selected(m.get()), 2);
    m->disc_selected = -3;
    EXPECT_EQ(launcher_model_disc_selected(m.get()), 0);
    m->disc_count = 0;
    EXPECT_EQ(launcher_model_disc_selected(m.get()), -1);
}

// --- ROM identity ---

struct Verdict {
    const char* name;
    // For each digest, the first flag says whether one is expected and the second whether the ROM
    // matched it. The two are set independently so that a match without an expectation can be
    // tested.
    bool chosen, crc_set, crc_ok, sha1_given, sha1_ok, sha256_given, sha256_ok;
    int verified;
};

// Makes failure messages show the row's name.
void PrintTo(const Verdict& v, std::ostream* os) { *os << v.name; }

class RomVerified : public testing::TestWithParam<Verdict> {};

// Verified means that media is chosen, at least one digest is expected, and each expected digest
// matched. This is stricter than the commit that remembers a ROM, which also accepts a model with
// no digest configured.
TEST_P(RomVerified, NeedsMediaAndEveryGivenDigest) {
    // Static storage, because the model only keeps pointers to these lists. Their contents play no
    // part here; the ok flags carry the outcome.
    static const char* const kSha1[] = {"0123456789abcdef0123456789abcdef01234567"};
    static const uint8_t kSha256[1][32] = {};
    const Verdict& v = GetParam();
    auto m = gba_model();
    m->media_chosen = v.chosen;
    m->expected_crc32_set = v.crc_set;
    m->rom_crc_ok = v.crc_ok;
    // The comma joins both assignments under the one condition, so the list and its count are set
    // together or not at all.
    if (v.sha1_given) m->expected_sha1 = kSha1, m->expected_sha1_count = 1;
    m->rom_sha1_ok = v.sha1_ok;
    if (v.sha256_given) m->expected_sha256 = kSha256, m->expected_sha256_count = 1;
    m->rom_sha256_ok = v.sha256_ok;
    EXPECT_EQ(launcher_model_rom_verified(m.get()), v.verified);
}

// In no_digest_given all three ok flags are set, yet the verdict is 0 because nothing was
// expected. In crc_failed_beside_sha1 a good SHA-1 does not make up for the failed CRC, and in
// sha256_only_failed the matches of the two digests not asked for do not help.
INSTANTIATE_TEST_SUITE_P(
    Launcher, RomVerified,
    testing::Values(Verdict{"sha1_matched", true, false, false, true, true, false, false, 1},
                    Verdict{"no_media", false, false, false, true, true, false, false, 0},
                    Verdict{"no_digest_given", true, false, true, false, true, false, true, 0},
                    Verdict{"sha1_failed", true, false, false, true, false, false, false, 0},
                    Verdict{"crc_failed_beside_sha1", true, true, false, true, true, false, false, 0},
                    Verdict{"all_three", true, true, true, true, true, true, true, 1},
                    Verdict{"sha256_only_failed", true, false, true, false, true, true, false, 0}),
    [](const testing::TestParamInfo<Verdict>& info) { return std::string(info.param.name); });

// The patched copy changes only the effective path, the one meant for playing.
// launcher_model_rom_path goes on naming the file the user chose.
TEST(RomPath, ThePreparedPatchedCopyWins) {
    auto m = gba_model();
    launcher_text_set(m->media_path, "/roms/thornvale.gba");
    EXPECT_STREQ(launcher_model_effective_rom_path(m.get()), "/roms/thornvale.gba");
    launcher_text_set(m->patched_rom_path, "/cache/patched.gba");
    EXPECT_STREQ(launcher_model_effective_rom_path(m.get()), "/cache/patched.gba");
    EXPECT_STREQ(launcher_model_rom_path(m.get()), "/roms/thornvale.gba");
}

// --- Views ---

std::vector<std::pair<int, int>> g_notices;
// The callback receives no user pointer, so it has to record into a global.
void record_notice(int open, int view) { g_notices.emplace_back(open, view); }

struct Views : testing::Test {
    std::unique_ptr<LauncherModel> m = gba_model();
    Views() {
        // The list outlives each test, and notices from an earlier one would otherwise break the
        // exact comparisons.
        g_notices.clear();
        m->netplay_view_notify = record_notice;
    }
};

// Follows the views 3, 7, 1, 0, 0. Entering Netplay gives the notice {1, 3}; the Lobby and
// Settings give none, since the session stays open through them; the first return to the Dashboard
// gives {0, 0} and the second nothing.
TEST_F(Views, NetplayViewsAreAnnouncedOnceAndClosedOnTheDashboard) {
    m->netplay_enabled = 1;
    launcher_model_set_view(m.get(), 3);
    m->list_requested = 1;
    launcher_model_set_view(m.get(), 7);
    EXPECT_EQ(m->list_requested, 0);  // leaving the browser ends its session
    launcher_model_set_view(m.get(), 1);
    launcher_model_set_view(m.get(), 0);
    launcher_model_set_view(m.get(), 0);
    EXPECT_EQ(g_notices, (std::vector<std::pair<int, int>>{{1, 3}, {0, 0}}));
    EXPECT_EQ(m->view, 0);
}

// Without netplay_enabled no notice is sent, but list_requested is still cleared on leaving view
// 3. View 9 is accepted, while 10 and -1 are ignored, so the view stays at 9.
TEST_F(Views, WithoutNetplayOnlyTheViewChanges) {
    m->list_requested = 1;
    launcher_model_set_view(m.get(), 3);
    EXPECT_EQ(m->list_requested, 1);
    launcher_model_set_view(m.get(), 9);
    launcher_model_set_view(m.get(), 10);
    launcher_model_set_view(m.get(), -1);
    EXPECT_EQ(m->view, 9);
    EXPECT_EQ(m->list_requested, 0);
    EXPECT_TRUE(g_notices.empty());
}

// Opens view 2, the Controller screen, and holds the player index within 0 to 7: 12 becomes 7 and
// -2 becomes 0.
TEST_F(Views, OpenConfigClampsThePlayer) {
    launcher_model_open_config(m.get(), 12);
    EXPECT_EQ(m->view, 2);
    EXPECT_EQ(m->config_player, 7);
    launcher_model_open_config(m.get(), -2);
    EXPECT_EQ(m->config_player, 0);
}

TEST(ViewName, NamesTheEightScreensAndNothingElse) {
    std::string names;
    // Runs one step past each end, so the joined text shows the order of the names as well as the
    // "?" for -1 and 8.
    for (int i = -1; i <= 8; ++i) names += std::string(launcher_view_name(i)) + ",";
    EXPECT_EQ(names, "?,Dashboard,Settings,Controller,Netplay,Mods,Assist Tools,Credits,Lobby,?,");
}

// --- Restore Defaults ---

struct Repair {
    // The defaults as supplied, followed by what the settings must hold once they are restored.
    int32_t depth, interval, run_ahead;
    int32_t want_depth, want_interval, want_run_ahead;
};

// The rows have no names, so a failure is identified by its three inputs, such as 75/13/5.
void PrintTo(const Repair& r, std::ostream* os) { *os << r.depth << '/' << r.interval << '/' << r.run_ahead; }

class RestoreDefaults : public testing::TestWithParam<Repair> {};

// Restoring takes two steps, a request that opens the confirmation and the restore that copies and
// closes it. The copy is not exact: rewind and run-ahead values that are not accepted are replaced
// on the way, while the volume and BIOS path come over as they are.
TEST_P(RestoreDefaults, CopiesTheDefaultsAndRepairsWhatRewindAndRunAheadCannotTake) {
    const Repair& r = GetParam();
    auto m = gba_model();
    m->defaults_available = 1;
    m->defaults.rewind_depth = r.depth;
    m->defaults.rewind_interval = r.interval;
    m->defaults.run_ahead = r.run_ahead;
    m->defaults.volume = 40;
    launcher_text_set(m->defaults.bios_path, "/bios/gba.bin");
    m->settings.volume = 90;
    launcher_model_request_restore_defaults(m.get());
    // Stops here on failure, because the check after the restore would mean nothing if the prompt
    // had never opened.
    ASSERT_EQ(m->restore_confirm_open, 1);
    launcher_model_restore_defaults(m.get());
    EXPECT_EQ(m->restore_confirm_open, 0);
    EXPECT_EQ(m->settings.volume, 40);
    EXPECT_STREQ(m->settings.bios_path, "/bios/gba.bin");
    EXPECT_EQ(m->settings.rewind_depth, r.want_depth);
    EXPECT_EQ(m->settings.rewind_interval, r.want_interval);
    EXPECT_EQ(m->settings.run_ahead, r.want_run_ahead);
}

// Depths 75 and 0 both become 50, and intervals 13 and 0 both become 15. Run-ahead is held between
// 0 and 4, so 5 gives 4 and -1 gives 0. The first and last rows are accepted unchanged.
INSTANTIATE_TEST_SUITE_P(Launcher, RestoreDefaults,
                         testing::Values(Repair{200, 30, 4, 200, 30, 4}, Repair{75, 13, 5, 50, 15, 4},
                                         Repair{0, 0, -1, 50, 15, 0}, Repair{100, 1, 0, 100, 1, 0}));

// defaults_available guards both steps: without it the request opens nothing, and a direct restore
// leaves the volume at 90 although the defaults hold 40.
TEST(RestoreDefaultsPrompt, WithoutDefaultsNothingOpensOrChanges) {
    auto m = gba_model();
    m->defaults.volume = 40;
    m->settings.volume = 90;
    launcher_model_request_restore_defaults(m.get());
    EXPECT_EQ(m->restore_confirm_open, 0);
    launcher_model_restore_defaults(m.get());
    EXPECT_EQ(m->settings.volume, 90);
    EXPECT_FALSE(launcher_model_can_restore_defaults(m.get()));
    m->defaults_available = 1;
    launcher_model_request_restore_defaults(m.get());
    // Cancelling closes the prompt without copying, even though defaults are now available.
    launcher_model_cancel_restore_defaults(m.get());
    EXPECT_EQ(m->restore_confirm_open, 0);
    EXPECT_EQ(m->settings.volume, 90);
}

// --- Game password ---

std::string record(std::vector<uint8_t> digits, int check_delta = 0, const char* magic = "ZEVPASS", uint8_t version = 1) {
    LauncherPasswordRecord r{};
    // Copies the terminator too, so a replacement magic has to be as long as the usual one to stay
    // in its place.
    std::memcpy(r.magic, magic, std::strlen(magic) + 1);
    r.version = version;
    // Reads exactly kPasswordDigits bytes, so the vector must hold at least that many.
    std::memcpy(r.digits, digits.data(), kPasswordDigits);
    // The check byte is worked out from the digits as given, so a record with a bad digit still
    // has a matching check and is refused for the digit alone. A nonzero delta spoils the check by
    // itself.
    r.check = static_cast<uint8_t>(launcher_password_check(r.digits) + check_delta);
    // Passes the length explicitly, since the record may contain zero bytes that would end a C
    // string early.
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// Uses the lowest and the highest digit allowed, 1 and 8. The cases replace one of them with 0 or
// 9.
const std::vector<uint8_t> kDigits = {1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5};

struct PasswordFile {
    const char* name;
    std::string bytes;
    int32_t offset;
    // The text expected in the model: the twelve digits in groups of four, or empty when the
    // record is refused.
    const char* shown;
};

void PrintTo(const PasswordFile& p, std::ostream* os) { *os << p.name; }

class PasswordRecord : public testing::TestWithParam<PasswordFile> {};

TEST_P(PasswordRecord, ShowsOnlyARecordThatPassesEveryCheck) {
    kvtest::ScratchDir dir;
    const std::string path = dir.write("save.bin", GetParam().bytes);
    auto m = gba_model();
    // The model keeps this pointer, so path must stay alive until the reload has run.
    m->password_record_path = path.c_str();
    m->password_record_offset = GetParam().offset;
    // The old text shows that a refused record clears the field and does not merely leave it as it
    // was.
    launcher_text_set(m->password_text, "stale");
    launcher_model_password_reload(m.get());
    EXPECT_STREQ(m->password_text, GetParam().shown);
}

// Works on a copy, so kDigits stays valid for the other cases.
std::vector<uint8_t> with_digit(size_t at, uint8_t d) {
    std::vector<uint8_t> v = kDigits;
    v[at] = d;
    return v;
}

// Each refused row spoils one thing in a record that is otherwise right. With an offset of 4,
// reading starts inside the magic and too few bytes remain; "short" cuts the record to 21 bytes.
// The 40 filler bytes in the second row must be skipped without being looked at.
INSTANTIATE_TEST_SUITE_P(
    Launcher, PasswordRecord,
    testing::Values(PasswordFile{"valid", record(kDigits), 0, "1234-5678-8765"},
                    PasswordFile{"after_an_offset", std::string(40, '\xFF') + record(kDigits), 40, "1234-5678-8765"},
                    PasswordFile{"offset_past_the_record", record(kDigits), 4, ""},
                    PasswordFile{"digit_9", record(with_digit(3, 9)), 0, ""},
                    PasswordFile{"digit_0", record(with_digit(11, 0)), 0, ""},
                    PasswordFile{"wrong_check", record(kDigits, 1), 0, ""},
                    PasswordFile{"wrong_magic", record(kDigits, 0, "ZEVPASX"), 0, ""},
                    PasswordFile{"version_2", record(kDigits, 0, "ZEVPASS", 2), 0, ""},
                    PasswordFile{"short", record(kDigits).substr(0, 21), 0, ""}),
    [](const testing::TestParamInfo<PasswordFile>& info) { return std::string(info.param.name); });

// The two sets differ only in the order of their first two digits, which a plain sum would not
// notice.
TEST(PasswordRecord, TheCheckByteDependsOnEveryDigitAndItsPlace) {
    uint8_t a[kPasswordDigits] = {1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5};
    uint8_t b[kPasswordDigits] = {2, 1, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5};
    EXPECT_NE(launcher_password_check(a), launcher_password_check(b));
}

// With a text path alone, the first line is shown as it stands, without the digit checks that a
// record has to pass.
TEST(PasswordText, ReadsTheFirstLineWithoutItsEnding) {
    kvtest::ScratchDir dir;
    const std::string text = dir.write("password.txt", "ABCD-EFGH\r\nsecond line\n");
    auto m = gba_model();
    m->password_text_path = text.c_str();
    launcher_model_password_reload(m.get());
    EXPECT_STREQ(m->password_text, "ABCD-EFGH");

    const std::string missing = dir.file("none.bin");
    m->password_record_path = missing.c_str();  // a record path rules even when its file is missing
    launcher_model_password_reload(m.get());
    EXPECT_STREQ(m->password_text, "");
}

TEST(PasswordText, KeepsAtMost127Characters) {
    kvtest::ScratchDir dir;
    // 300 characters without a line ending: the text is cut to 127, and the end of the file ends
    // the line.
    const std::string text = dir.write("password.txt", std::string(300, 'x'));
    auto m = gba_model();
    m->password_text_path = text.c_str();
    launcher_model_password_reload(m.get());
    EXPECT_EQ(std::strlen(m->password_text), 127u);
}

}  // namespace

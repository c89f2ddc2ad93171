// The ignore and block list: moderation.ini as people may write it by hand, the table's rules,
// and the file written back byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "launcher/netplay/moderation.h"
#include "support/files/scratch_dir.h"

namespace {

// The exact text a save puts first. The tests compare whole files, so changing one character here
// fails them. With an empty table it is all of the file; otherwise a blank line comes before each
// section that has entries.
constexpr char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n#\n# The key on the left is an opaque account id "
    "from the lobby server.\n# The name on the right is only a LABEL, so this file is readable --\n# it is never "
    "matched on, and it is whatever the player was last\n# called. Renaming does not escape this list, and nobody "
    "inherits an\n# entry by taking a name.\n#\n#   [ignored]  their chat is hidden\n#   [blocked]  hidden "
    "everywhere, and the matchmaker is asked not to\n#              pair you\n#\n# Written by the launcher; safe to "
    "edit by hand while it is closed.\n";

struct Listed {
    std::string id;
    std::string label;
    int level;
    bool operator==(const Listed& o) const { return id == o.id && label == o.label && level == o.level; }
};

// Reads the table back in its own order, which is not always the order in the file, since removals
// move entries.
std::vector<Listed> listed() {
    std::vector<Listed> out;
    for (int i = 0; i < recomp_moderation_count(); ++i) {
        // Forty bytes hold the longest id the table keeps, 39 characters, and its terminating
        // null.
        char id[40], label[64];
        int level = -1;
        EXPECT_EQ(recomp_moderation_get(i, id, sizeof id, label, sizeof label, &level), 1);
        out.push_back({id, label, level});
    }
    return out;
}

// GoogleTest finds this by argument-dependent lookup and prints a failed entry as id=label@level.
void PrintTo(const Listed& l, std::ostream* os) { *os << l.id << "=" << l.label << "@" << l.level; }

class Moderation : public testing::Test {
protected:
    // The table belongs to the launcher code and outlives the fixture, so a test starts with a
    // load to drop what an earlier one left. The load also fixes the folder that later changes are
    // saved to.
    void load(const std::string& text) {
        dir_.write("moderation.ini", text);
        ASSERT_EQ(recomp_moderation_load(dir_.path().c_str()), 0);
    }
    std::string saved() const { return dir_.read("moderation.ini"); }
    kvtest::ScratchDir dir_;
};

TEST_F(Moderation, HandWrittenFilesAreReadByTheirSections) {
    const std::string id40(40, 'x');
    const std::string id39(39, 'y');
    // Section names are case-sensitive, so "[Ignored]" opens nothing and "skipped" is dropped;
    // "[other]" likewise ends the ignored section before d4. A line splits at its first '=', which
    // leaves c3 the label "x = y", and blanks, tabs and the carriage return are trimmed. A line
    // without a key or with a 40-character id is dropped, while the 39-character id is kept even
    // without '='.
    load("  # comment\n; also a comment\n[Ignored]\nskipped = Capital I\n[ignored]\n  a1 =  First one \t\r\n"
         "b2=\n=no key\nc3 = x = y\n" + id40 + " = too long\n" + id39 + "\n[other]\nd4 = no section\n[blocked]\n"
         "a1 = Again\n\n");
    // Both a1 lines stay in the table. Only the lookup by id settles on the first, level 1.
    EXPECT_EQ(listed(), (std::vector<Listed>{{"a1", "First one", 1},
                                             {"b2", "", 1},
                                             {"c3", "x = y", 1},
                                             {id39, "", 1},
                                             {"a1", "Again", 2}}));
    EXPECT_EQ(recomp_moderation_level("a1"), 1) << "the first entry of an id counts";
    EXPECT_EQ(recomp_moderation_is_ignored("a1"), 1);
    EXPECT_EQ(recomp_moderation_is_blocked("a1"), 0);
    EXPECT_EQ(recomp_moderation_level(""), 0);
    EXPECT_EQ(recomp_moderation_level(nullptr), 0);
    EXPECT_EQ(recomp_moderation_level("skipped"), 0);
}

TEST_F(Moderation, ChangesKeepTheOrderRulesAndSaveAtOnce) {
    load("[ignored]\nfirst = 1\nsecond = 2\nthird = 3\n");
    // Level 0 removes the entry, and the last one moves into its place: first, second, third
    // becomes third, second.
    recomp_moderation_set("first", nullptr, 0);
    EXPECT_EQ(listed(), (std::vector<Listed>{{"third", "3", 1}, {"second", "2", 1}}));
    EXPECT_EQ(saved(), std::string(kHeader) + "\n[ignored]\nthird = 3\nsecond = 2\n");
    // An empty label keeps the old one, so "second" is still called "2" after its level rises to
    // 2. A new id longer than 39 characters is cut to 39 here, whereas a load drops such a line.
    recomp_moderation_set("second", "", 2);
    recomp_moderation_set("third", "Renamed", 1);
    recomp_moderation_set(std::string(40, 'z').c_str(), "Long id", 2);
    EXPECT_EQ(listed(), (std::vector<Listed>{{"third", "Renamed", 1},
                                             {"second", "2", 2},
                                             {std::string(39, 'z'), "Long id", 2}}));
    EXPECT_EQ(saved(), std::string(kHeader) + "\n[ignored]\nthird = Renamed\n\n[blocked]\nsecond = 2\n" +
                           std::string(39, 'z') + " = Long id\n");
    EXPECT_EQ(recomp_moderation_is_ignored("second"), 1) << "blocked counts as ignored";
    EXPECT_EQ(recomp_moderation_is_blocked("second"), 1);
}

TEST_F(Moderation, CallsThatChangeNothingWriteNothing) {
    load("# only comments\n");
    // Removing an id that is not listed and setting an empty or null id must leave the file alone;
    // the surviving hand-written comment proves that no save happened. An explicit save does
    // write, and replaces that comment with the header.
    recomp_moderation_set("absent", "x", 0);
    recomp_moderation_set("", "x", 1);
    recomp_moderation_set(nullptr, "x", 1);
    EXPECT_EQ(saved(), "# only comments\n");
    EXPECT_EQ(recomp_moderation_save(), 0);
    EXPECT_EQ(saved(), kHeader);
}

TEST_F(Moderation, WrittenLinesCannotBeSplitByTheirTexts) {
    load("");
    // A line break or '=' inside an id would be read back as a different entry, so such ids are
    // refused outright.
    recomp_moderation_set("victim\n[blocked]\nother", "x", 1);
    recomp_moderation_set("a=b", "x", 1);
    EXPECT_EQ(recomp_moderation_count(), 0) << "ids that could not be read back as themselves";
    // In a label the line breaks become spaces, and the '=' may stay because only the first one on
    // a line splits it. Loading again shows one entry and no blocked p2.
    recomp_moderation_set("p1", "Name\n[blocked]\np2 = forged", 1);
    ASSERT_EQ(recomp_moderation_load(dir_.path().c_str()), 0);
    EXPECT_EQ(listed(), (std::vector<Listed>{{"p1", "Name [blocked] p2 = forged", 1}}));
    EXPECT_EQ(recomp_moderation_is_blocked("p2"), 0);
}

TEST_F(Moderation, BlockedIdsAreJoinedAsFarAsTheyFit) {
    load("[blocked]\nabc = 1\n[ignored]\nzz = 2\n[blocked]\ndefg = 3\n");
    char buffer[5] = {'?', '?', '?', '?', '?'};
    // The result is the full length without the null, 3 + 1 + 4 = 8, whatever the buffer holds, so
    // a caller can ask for the size first.
    EXPECT_EQ(recomp_moderation_blocked_list(nullptr, 0), 8);
    // Five bytes take "abc" and its null. Adding ";defg" would need nine, so that id is left out
    // whole, not cut short.
    EXPECT_EQ(recomp_moderation_blocked_list(buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "abc");
    char exact[9];
    EXPECT_EQ(recomp_moderation_blocked_list(exact, sizeof exact), 8);
    EXPECT_STREQ(exact, "abc;defg");
    char none[1] = {'?'};
    // With size 0 not even a terminating null is written.
    EXPECT_EQ(recomp_moderation_blocked_list(none, 0), 8);
    EXPECT_EQ(none[0], '?');
}

TEST_F(Moderation, WithoutALoadSavingFailsAndAMissingFileLoadsEmpty) {
    // The load succeeds with an empty table and still takes on the folder, which is why the save
    // then fails there.
    EXPECT_EQ(recomp_moderation_load((dir_.path() + "/absent").c_str()), 0);
    EXPECT_EQ(recomp_moderation_count(), 0);
    EXPECT_EQ(recomp_moderation_save(), -1) << "its folder does not exist";
}

}  // namespace

/*
 * Checks how a finished temporary file replaces a target without losing the old contents when a
 * step fails. The expectations trace one sequence: rename the temporary over the target, and if
 * that is refused, move the target to the backup name, rename the temporary in, and move the
 * backup back if that fails too. The earlier tests provoke failures with real directories and
 * missing files, while the later ones pass in a scripted rename step to reach failures at a chosen
 * call. File contents serve as markers: "new", "old" and "stale" show which copy ended up under
 * which name.
 */
#include "base/file_replace.h"

#include "support/files/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kelvarune::debug::replace_file_preserving;

// Member order matters: the path initializers call dir.file(), so dir has to be constructed before
// them.
struct Files {
    kvtest::ScratchDir dir;
    std::string tmp = dir.file("state.sav.tmp");
    std::string target = dir.file("state.sav");
    std::string backup = dir.file("state.sav.bak");

    // The inner file makes the directory non-empty, so a rename onto it fails and a plain remove
    // cannot clear it.
    void nonempty_dir(const std::string& name) const {
        fs::create_directory(dir.file(name));
        dir.write(name + "/inside", "kept");
    }
};

TEST(FileReplace, TargetAbsentTakesTheNewFile) {
    Files f;
    f.dir.write("state.sav.tmp", "new");
    // A preset value rather than an empty string, so the last check can tell that success leaves
    // the caller's string unwritten.
    std::string error = "untouched";
    ASSERT_TRUE(replace_file_preserving(f.tmp, f.target, &error));
    EXPECT_EQ(f.dir.read("state.sav"), "new");
    EXPECT_FALSE(f.dir.exists("state.sav.tmp"));
    EXPECT_FALSE(f.dir.exists("state.sav.bak"));
    EXPECT_EQ(error, "untouched");
}

TEST(FileReplace, DirectRenameLeavesAnyOldBackupAlone) {
    Files f;
    f.dir.write("state.sav.tmp", "new");
    f.dir.write("state.sav", "old");
    // The first rename succeeds here, so the backup name is not touched and the stale copy has to
    // survive.
    f.dir.write("state.sav.bak", "stale");
    ASSERT_TRUE(replace_file_preserving(f.tmp, f.target, nullptr));
    EXPECT_EQ(f.dir.read("state.sav"), "new");
    EXPECT_EQ(f.dir.read("state.sav.bak"), "stale");
}

// A directory cannot be renamed over, so the previous entry is moved aside and survives
// in the backup (a non-empty folder is not removed afterwards).
TEST(FileReplace, RefusedDirectRenameMovesTheTargetAside) {
    Files f;
    f.dir.write("state.sav.tmp", "new");
    f.nonempty_dir("state.sav");
    ASSERT_TRUE(replace_file_preserving(f.tmp, f.target, nullptr));
    EXPECT_EQ(f.dir.read("state.sav"), "new");
    EXPECT_FALSE(f.dir.exists("state.sav.tmp"));
    EXPECT_EQ(f.dir.read("state.sav.bak/inside"), "kept");
}

TEST(FileReplace, ImmovableTargetNamesTheFirstErrorAndChangesNothing) {
    // Runs with and without an error string, since failure must also work with a null pointer;
    // each pass builds a fresh directory.
    for (const bool want_error : {true, false}) {
        Files f;
        f.dir.write("state.sav.tmp", "new");
        f.nonempty_dir("state.sav");
        f.nonempty_dir("state.sav.bak");  // the target cannot be renamed onto it
        std::string error;
        EXPECT_FALSE(replace_file_preserving(f.tmp, f.target, want_error ? &error : nullptr));
        // The reason quoted is that of the first rename, not of the failed move aside. The text
        // must match the system's own error wording exactly.
        EXPECT_EQ(error, want_error ? "cannot replace " + f.target + " (Is a directory); new data kept in " + f.tmp : "");
        EXPECT_EQ(f.dir.read("state.sav.tmp"), "new");
        EXPECT_EQ(f.dir.read("state.sav/inside"), "kept");
    }
}

TEST(FileReplace, FailedSecondRenameRestoresThePreviousFile) {
    Files f;
    f.dir.write("state.sav", "old");
    // This copy is gone at the end: the old target takes over the backup name and is then renamed
    // back, leaving no backup.
    f.dir.write("state.sav.bak", "stale");
    std::string error;
    EXPECT_FALSE(replace_file_preserving(f.tmp, f.target, &error));  // no temporary file at all
    EXPECT_EQ(error, "cannot replace " + f.target + " (No such file or directory); new data kept in " + f.tmp);
    EXPECT_EQ(f.dir.read("state.sav"), "old");
    EXPECT_FALSE(f.dir.exists("state.sav.bak"));
}

TEST(FileReplace, NothingToRestoreIsReportedAsTheBackupName) {
    // With neither file present there is nothing to move back, so the message gains the backup
    // suffix that the restored case above lacks.
    Files f;
    std::string error;
    EXPECT_FALSE(replace_file_preserving(f.tmp, f.target, &error));
    EXPECT_EQ(error, "cannot replace " + f.target + " (No such file or directory); new data kept in " + f.tmp +
                         ", previous copy in " + f.backup);
}

// Renames that fail on cue; calls without a scripted failure do the real rename.
struct ScriptedRenames {
    std::vector<std::errc> failures;  // per call; errc{} means "really rename"
    std::vector<std::pair<std::string, std::string>> calls;

    kelvarune::debug::RenameStep step() {
        // The lambda holds a pointer to this object, so the object must stay in place and outlive
        // the returned step.
        return [this](const fs::path& from, const fs::path& to, std::error_code& ec) {
            // Taken before the call is logged, so the first rename reads failures[0]. Refused
            // calls are logged too and count towards the totals.
            const size_t n = calls.size();
            calls.emplace_back(from.filename().string(), to.filename().string());
            if (n < failures.size() && failures[n] != std::errc{}) {
                ec = std::make_error_code(failures[n]);
                // Returns with only the error set, leaving the files as they were.
                return;
            }
            fs::rename(from, to, ec);
        };
    }
};

struct SeamCase {
    const char* name;
    std::vector<std::errc> failures;
    bool ok;
    const char* message_tail;  // after "cannot replace <target> "
    // Null means no entry may remain under the target name.
    const char* target_after;
    const char* backup_after;  // nullptr: no backup left
    size_t renames;
};

TEST(FileReplace, StagedFailuresKeepBothCopies) {
    const std::errc real{};
    // In "second rename fails", call 1 is refused, call 2 really moves "old" to the backup, call 3
    // is refused and call 4 runs past the script, so it really moves "old" back: four renames. In
    // "locked target" both calls are refused, yet the stale backup must be gone, so its removal
    // cannot depend on the move aside succeeding.
    const SeamCase cases[] = {
        {"replace refused", {std::errc::file_exists}, true, "", "new", nullptr, 3},
        {"locked target", {std::errc::text_file_busy, std::errc::permission_denied}, false,
         "(Text file busy); new data kept in ", "old", nullptr, 2},
        {"second rename fails", {std::errc::file_exists, real, std::errc::permission_denied}, false,
         "(Permission denied); new data kept in ", "old", nullptr, 4},
        {"restore fails too",
         {std::errc::file_exists, real, std::errc::permission_denied, std::errc::device_or_resource_busy}, false,
         "(Permission denied); new data kept in ", nullptr, "old", 4},
    };
    for (const SeamCase& c : cases) {
        SCOPED_TRACE(c.name);
        Files f;
        f.dir.write("state.sav.tmp", "new");
        f.dir.write("state.sav", "old");
        f.dir.write("state.sav.bak", "stale");
        ScriptedRenames renames{c.failures, {}};
        std::string error;
        EXPECT_EQ(replace_file_preserving(f.tmp, f.target, &error, renames.step()), c.ok);
        std::string expected;
        if (!c.ok) expected = "cannot replace " + f.target + " " + c.message_tail + f.tmp;
        // Only a failed restore leaves the old data under the backup name, and then the message
        // must say where it is.
        if (!c.target_after && !c.ok) expected += ", previous copy in " + f.backup;
        EXPECT_EQ(error, expected);
        EXPECT_EQ(f.dir.exists("state.sav"), c.target_after != nullptr);
        if (c.target_after) {
            EXPECT_EQ(f.dir.read("state.sav"), c.target_after);
        }
        EXPECT_EQ(f.dir.exists("state.sav.bak"), c.backup_after != nullptr);
        if (c.backup_after) {
            EXPECT_EQ(f.dir.read("state.sav.bak"), c.backup_after);
        }
        if (!c.ok) {
            // After a failure the new data must still be in the temporary file, as the message
            // promises.
            EXPECT_EQ(f.dir.read("state.sav.tmp"), "new");
        }
        EXPECT_EQ(renames.calls.size(), c.renames);
    }
}

TEST(FileReplace, StagedRenamesGoTargetAsideThenTemporaryIn) {
    Files f;
    f.dir.write("state.sav.tmp", "new");
    f.dir.write("state.sav", "old");
    // The third failure forces the restore, so the log covers all four steps; the last one lies
    // beyond the script and is a real rename.
    ScriptedRenames renames{{std::errc::file_exists, std::errc{}, std::errc::permission_denied}, {}};
    EXPECT_FALSE(replace_file_preserving(f.tmp, f.target, nullptr, renames.step()));
    const std::vector<std::pair<std::string, std::string>> expected = {{"state.sav.tmp", "state.sav"},
                                                                       {"state.sav", "state.sav.bak"},
                                                                       {"state.sav.tmp", "state.sav"},
                                                                       {"state.sav.bak", "state.sav"}};
    EXPECT_EQ(renames.calls, expected);
}

}  // namespace

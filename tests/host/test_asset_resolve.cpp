/*
 * Checks how a single path is validated and in which order candidates are tried: the given path,
 * the remembered one, then a dialog, which cannot be shown here. The two table tests give each row
 * a fresh scratch folder, so no row sees files left by another. File contents are mainly "abc" or
 * a near miss of it, which fixes the expected size and digests. The failure texts depend on the
 * display variables being cleared before the first test runs.
 */
#include "host/asset_picker.h"

#include "support/files/scratch_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Without a display every dialog answers "cancelled", so no case can open a real one.
class Headless : public testing::Environment {
public:
    void SetUp() override {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
};

// The initialiser registers the environment before main starts, and the pointer exists only to
// make that call happen. googletest owns the object and deletes it, so nothing here may.
const testing::Environment* const kHeadless = testing::AddGlobalTestEnvironment(new Headless);

using kelvarune::AssetResult;
using kelvarune::AssetSpec;

// Published vectors for "abc".
constexpr char kAbcSha1[] = "a9993e364706816aba3e25717850c26c9cd0d89d";
constexpr uint32_t kAbcCrc = 0x352441C2;
// Only the start of the failure text: " Last tried: " with a path and a reason can follow it.
constexpr char kNoDialog[] = "GBA BIOS: no file could be used, and no dialog can be shown to pick one.";
// Follows the hash report when the file is accepted all the same; with require_match the report
// alone is the error.
constexpr char kProceed[] = "\n\nThis is not the recompiled-against image. Behavior is undefined; proceeding anyway.";

// A size of 0, a null or empty sha1 and a crc of 0 each switch off their own check, so require has
// no effect when no digest is given.
AssetSpec spec_for(uint64_t size, const char* sha1, uint32_t crc, bool require, bool remember) {
    AssetSpec spec;
    spec.display_name = "GBA BIOS";
    spec.remember_file = "bios.cfg";
    spec.expected_size = size;
    spec.expected_sha1 = sha1;
    spec.expected_crc32 = crc;
    spec.require_match = require ? 1 : 0;
    spec.remember_choice = remember ? 1 : 0;
    return spec;
}

struct CheckCase {
    const char* name;
    const char* content;  // nullptr: no file
    AssetSpec spec;
    bool ok;
    std::string error;  // "$" stands for the file's path
    std::string warning;
};

// Replaces the first "$" only and does not search the inserted path, so a "$" inside that path
// does no harm.
std::string with_path(std::string text, const std::string& path) {
    const size_t at = text.find('$');
    return at == std::string::npos ? text : text.replace(at, 1, path);
}

// A wrong size refuses the file even when require_match is off, while a digest mismatch refuses it
// only when require_match is on. SHA-1 text is compared without regard to case.
TEST(AssetCheck, SizeAndDigestRules) {
    // An "expected" line appears under each digest the spec names, even one that matched: here the
    // SHA-1 agrees apart from case and only the CRC differs.
    const std::string crc_report = "GBA BIOS hash mismatch:\n  SHA-1 got " + std::string(kAbcSha1) +
                                   "\n        expected A9993E364706816ABA3E25717850C26C9CD0D89D\n  CRC32 got 352441C2"
                                   "\n        expected 12345678";
    // Six characters can never equal a 40-character digest, so this counts as a mismatch and not
    // as an absent digest. The CRC has no "expected" line because the spec gives 0.
    const std::string short_sha_report = "GBA BIOS hash mismatch:\n  SHA-1 got " + std::string(kAbcSha1) +
                                         "\n        expected a9993e\n  CRC32 got 352441C2";
    const std::string crc_only_report =
        "GBA BIOS hash mismatch:\n  SHA-1 got " + std::string(kAbcSha1) + "\n  CRC32 got 352441C2\n        expected 00000001";
    const CheckCase cases[] = {
        {"empty file, any size", "", spec_for(0, nullptr, 0, false, false), false, "read failed: $", ""},
        {"wrong size, warn only", "abc", spec_for(16384, kAbcSha1, 0, false, false), false,
         "GBA BIOS size mismatch: got 3 bytes, expected 16384 bytes.", ""},
        {"no digests", "abc", spec_for(0, "", 0, true, false), true, "", ""},
        {"upper-case sha1", "abc", spec_for(3, "A9993E364706816ABA3E25717850C26C9CD0D89D", kAbcCrc, true, false), true,
         "", ""},
        {"sha1 ok, crc differs, required", "abc",
         spec_for(3, "A9993E364706816ABA3E25717850C26C9CD0D89D", 0x12345678, true, false), false, crc_report, ""},
        {"sha1 of another length, warn only", "abc", spec_for(0, "a9993e", 0, false, false), true, "",
         short_sha_report + kProceed},
        {"crc only, warn only", "abc", spec_for(0, nullptr, 1, false, false), true, "", crc_only_report + kProceed},
        {"missing file", nullptr, spec_for(0, nullptr, 0, false, false), false,
         "GBA BIOS: file is missing or is not a regular file.", ""},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::ScratchDir dir;
        const std::string path = c.content ? dir.write("bios.bin", c.content) : dir.file("bios.bin");
        const AssetResult r = kelvarune::validate_asset_path(path, c.spec);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.path, path);
        EXPECT_EQ(r.error, with_path(c.error, path));
        EXPECT_EQ(r.warning, c.warning);
        // Digests exist only for a file that was read, so it must be non-empty and pass the size
        // check. "abc" against 16384 stops at the size and leaves sha1 empty and crc32 at 0,
        // whereas a file refused for its digest still carries both and its bytes. The null test
        // must come first, as the missing-file row has no content to look at.
        const bool hashed = c.content && *c.content && (c.spec.expected_size == 0 || c.spec.expected_size == 3);
        EXPECT_EQ(r.sha1, hashed ? kAbcSha1 : "");
        EXPECT_EQ(r.crc32, hashed ? kAbcCrc : 0u);
        if (hashed) {
            EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), "abc");
        }
    }
}

TEST(AssetCheck, EmptyPathAndFolderAreRefusedBeforeReading) {
    kvtest::ScratchDir dir;
    const AssetSpec spec = spec_for(0, nullptr, 0, false, false);
    const AssetResult none = kelvarune::validate_asset_path("", spec);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.path, "");
    EXPECT_EQ(none.error, "GBA BIOS: no file selected.");
    const AssetResult folder = kelvarune::validate_asset_path(dir.path(), spec);
    EXPECT_EQ(folder.error, "GBA BIOS: file is missing or is not a regular file.");
    // A file of the wrong size is refused by its size alone; this one would take a gigabyte.
    const std::string huge = dir.file("huge.bin");
    // 1ull << 30 is the 1073741824 in the message below. Growing the file by resizing writes no
    // data, so where sparse files are supported it takes hardly any disk space.
    std::filesystem::resize_file(dir.write("huge.bin", ""), 1ull << 30);
    const AssetResult big = kelvarune::validate_asset_path(huge, spec_for(16384, nullptr, 0, true, false));
    EXPECT_EQ(big.error, "GBA BIOS size mismatch: got 1073741824 bytes, expected 16384 bytes.");
    EXPECT_TRUE(big.bytes.empty());
}

// wrong_size and mismatch differ in what they trip: "abcd" fails the size check, while "abd"
// passes it and fails only on the digest.
enum class Given { none, good, wrong_size, mismatch, folder, missing };

// Paths are known only once a row has its scratch folder, so the table uses the placeholders "$",
// "#given" and "#gone", which expand() fills in, and names the winner by role.
struct ResolveCase {
    const char* name;
    Given given;
    const char* cache;  // remembered-path file text, "$" = the good file's path; nullptr: no file
    bool require_match;
    bool remember;
    const char* winner;        // "given", "remembered" or nullptr when nothing could be used
    const char* cache_after;   // nullptr: the file must not exist
    bool warned;
    const char* tried = nullptr;  // the candidate the failure names last, as in `cache`
};

// Writes a file only for good, wrong_size and mismatch; missing returns a path at which nothing is
// created.
std::string given_path(Given g, const kvtest::ScratchDir& dir) {
    switch (g) {
        case Given::none: return "";
        case Given::good: return dir.write("given.bin", "abc");
        case Given::wrong_size: return dir.write("given.bin", "abcd");
        case Given::mismatch: return dir.write("given.bin", "abd");
        case Given::folder: return dir.path();
        case Given::missing: return dir.file("gone.bin");
    }
    return "";
}

// Only the first line of the remembered file counts, with or without a line ending, CRLF included.
// Take the wrong-size row: "abcd" is refused for its 4 bytes, "$\r\n" yields the path of
// remembered.bin, and that file wins. The cache keeps its CRLF, because it is rewritten only when
// a given file is accepted with remembering on.
TEST(AssetResolve, CandidatesInOrder) {
    const ResolveCase cases[] = {
        {"given accepted and remembered", Given::good, nullptr, false, true, "given", "#given\n", false},
        {"given accepted, nothing remembered", Given::good, nullptr, false, false, "given", nullptr, false},
        {"given accepted, stale memory replaced", Given::good, "$\r\n", false, true, "given", "#given\n", false},
        {"wrong size falls through to a CRLF memory", Given::wrong_size, "$\r\n", false, true, "remembered",
         "$\r\n", false},
        {"missing given falls through", Given::missing, "$\n", false, true, "remembered", "$\n", false},
        {"folder given falls through", Given::folder, "$", false, true, "remembered", "$", false},
        {"required digest falls through", Given::mismatch, "$\n", true, true, "remembered", "$\n", false},
        {"mismatch accepted with a warning", Given::mismatch, "$\n", false, true, "given", "#given\n", true},
        {"no memory file, no dialog", Given::missing, nullptr, false, true, nullptr, nullptr, false, "#gone"},
        {"empty first line skips to the dialog", Given::none, "\r\n$\r\n", false, true, nullptr, "\r\n$\r\n", false},
        {"remembered file is gone", Given::none, "#gone\n", false, true, nullptr, "#gone\n", false},
        {"memory unused when not remembering", Given::none, "$\n", false, false, nullptr, "$\n", false},
        {"rejected everywhere", Given::wrong_size, "#given\n", false, true, nullptr, "#given\n", false, "#given"},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::ScratchDir dir;
        // Present in each row, so the rows that expect a failure also show that it is not used
        // unless bios.cfg names it and remembering is on.
        const std::string good = dir.write("remembered.bin", "abc");
        const std::string given = given_path(c.given, dir);
        // Each loop searches from the start again after a replacement, so an inserted path must
        // not contain the placeholder it replaces, or the loop would not end.
        const auto expand = [&](std::string text) {
            for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, good);
            for (size_t at; (at = text.find("#given")) != std::string::npos;) text.replace(at, 6, given);
            for (size_t at; (at = text.find("#gone")) != std::string::npos;) text.replace(at, 5, dir.file("gone.bin"));
            return text;
        };
        if (c.cache) dir.write("bios.cfg", expand(c.cache));
        const AssetSpec spec = spec_for(3, kAbcSha1, 0, c.require_match, c.remember);

        testing::internal::CaptureStderr();
        const AssetResult r = kelvarune::resolve_asset(given, spec, dir.file("ThornvaleRecomp"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no candidate but a picked one is reported

        const std::string winner = !c.winner ? "" : std::string(c.winner) == "given" ? given : good;
        EXPECT_EQ(r.ok, c.winner != nullptr);
        EXPECT_EQ(r.path, winner);
        // The reason after the last tried path is not spelled out, so only this prefix is
        // compared. On success the prefix is empty and matches anything, which is why the check
        // for an empty error follows.
        const std::string failure =
            !c.winner ? std::string(kNoDialog) + (c.tried ? " Last tried: " + expand(c.tried) + ": " : "") : "";
        EXPECT_EQ(r.error.substr(0, failure.size()), failure);
        EXPECT_EQ(r.error.empty(), c.winner != nullptr);
        EXPECT_EQ(r.warning.empty(), !c.warned);
        // The size check lets only 3-byte files through, so this holds for the accepted mismatch
        // as well; a failed run must return no bytes.
        EXPECT_EQ(r.bytes.size(), c.winner ? 3u : 0u);
        // Catches a remembered file created by a failed run or by one with remembering off.
        EXPECT_EQ(dir.exists("bios.cfg"), c.cache_after != nullptr);
        if (c.cache_after) {
            EXPECT_EQ(dir.read("bios.cfg"), expand(c.cache_after));
        }
    }
}

// The callback is a free function that receives only the failed result, so it collects into a
// global, which the test clears before each run.
std::vector<std::string> g_given_failures;
void note_given_failure(const AssetResult& failed) { g_given_failures.push_back(failed.path + ": " + failed.error); }

// A given path that fails is told first; a run without dialogs then stops there instead of
// taking the remembered file.
TEST(AssetResolve, AGivenPathThatFailsIsToldAndEndsARunWithoutDialogs) {
    for (const bool may_ask : {true, false}) {
        SCOPED_TRACE(may_ask ? "may ask" : "shows no dialog");
        kvtest::ScratchDir dir;
        const std::string good = dir.write("remembered.bin", "abc");
        dir.write("bios.cfg", good + "\n");
        const std::string typo = dir.file("typo.bin");
        kelvarune::ResolveRules rules;
        rules.may_ask = may_ask;
        rules.given_failed = note_given_failure;
        g_given_failures.clear();
        const AssetResult r =
            kelvarune::resolve_asset(typo, spec_for(3, kAbcSha1, 0, false, true), dir.file("ThornvaleRecomp"), rules);
        // One entry in both runs: the remembered file that is then used succeeds, and so adds
        // none.
        EXPECT_EQ(g_given_failures,
                  std::vector<std::string>{typo + ": GBA BIOS: file is missing or is not a regular file."});
        EXPECT_EQ(r.ok, may_ask);
        // Without dialogs the result keeps the path that failed, although bios.cfg names a usable
        // file.
        EXPECT_EQ(r.path, may_ask ? good : typo);
        if (!may_ask) {
            EXPECT_EQ(r.error, "a given path that cannot be used ends a run that shows no dialog (GBA BIOS: file is "
                               "missing or is not a regular file.)");
        }
        EXPECT_EQ(dir.read("bios.cfg"), good + "\n");
    }
}

// Each case runs in a test process of its own, so changing the working folder is contained.
TEST(AssetResolve, RememberedFileLivesBesideTheAnchor) {
    kvtest::ScratchDir dir;
    const std::string good = dir.write("bios.bin", "abc");
    std::filesystem::create_directory(dir.file("sub"));
    // The anchors below are relative, so the working folder must be the scratch folder for
    // bios.cfg to land where dir looks for it.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const AssetSpec spec = spec_for(3, nullptr, 0, false, true);
    // Only the folder part of the anchor matters: "sub/ThornvaleRecomp" leads to sub/bios.cfg,
    // while a bare name and an empty anchor both lead to the working folder. No file exists at the
    // anchor itself.
    const struct {
        const char* anchor;
        const char* cache;
    } anchors[] = {{"sub/ThornvaleRecomp", "sub/bios.cfg"}, {"ThornvaleRecomp", "bios.cfg"}, {"", "bios.cfg"}};
    for (const auto& a : anchors) {
        SCOPED_TRACE(a.anchor);
        // The last two rows share bios.cfg; without this removal the empty anchor could pass on
        // what the row before it wrote.
        std::filesystem::remove(dir.file(a.cache));
        EXPECT_TRUE(kelvarune::resolve_asset(good, spec, a.anchor).ok);
        EXPECT_EQ(dir.read(a.cache), good + "\n");
    }
}

}  // namespace

// The dialog layer against stand-in dialog programs: PATH holds only a script that answers
// from a list of picks and records each argument vector it was started with.
#include "host/asset_picker.h"
#include "host/dialogs.h"

#include "support/files/recorded_calls.h"
#include "support/files/scratch_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kelvarune::AssetResult;
using kelvarune::AssetSpec;
using Args = std::vector<std::string>;

// Digest of the three bytes "abc": a file holding "abd" has the expected size but not this digest.
constexpr char kAbcSha1[] = "a9993e364706816aba3e25717850c26c9cd0d89d";
// Label and pattern alternate, each ended by a NUL; the literal's implicit terminator follows the
// last written one and gives the double NUL that closes the list.
constexpr char kBiosFilter[] = "GBA BIOS (*.bin;*.BIN)\0*.bin;*.BIN\0All Files (*.*)\0*.*\0";

// Picks are answered in order, one per line; past the last pick the dialog is cancelled.
constexpr char kStandIn[] = R"sh(#!/bin/sh
PATH=/usr/bin:/bin
dir=$(dirname "$0")/..
n=$(cat "$dir/calls" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "$dir/calls"
printf '%s\0' "$(basename "$0")" "$@" > "$dir/call.$n"
case "$*" in
  *--file-selection*|*--getopenfilename*)
    p=$(cat "$dir/picked" 2>/dev/null || echo 0); p=$((p+1)); echo $p > "$dir/picked"
    line=$(sed -n "${p}p" "$dir/picks")
    [ -n "$line" ] || exit 1
    printf '%s\n' "$line";;
esac
exit 0
)sh";

// install() puts the script in bin and makes that folder the whole PATH, resolve() runs the
// picker, and calls() reads back what was started. The script counts each start in calls but only
// pick dialogs in picked, so message boxes use up no pick.
class DialogTest : public testing::Test {
protected:
    kvtest::ScratchDir dir;

    void install(const char* program, const std::string& picks) {
        fs::create_directory(dir.file("bin"));
        const std::string script = dir.write("bin/" + std::string(program), kStandIn);
        fs::permissions(script, fs::perms::owner_all);
        dir.write("picks", picks);
        setenv("PATH", dir.file("bin").c_str(), 1);
        // The script never connects to this display; the variable only has to be set for a dialog
        // to count as possible.
        setenv("DISPLAY", ":kvtest", 1);
        unsetenv("WAYLAND_DISPLAY");
    }

    std::vector<Args> calls() const { return kvtest::recorded_calls(dir); }

    // require_match is left at its default, under which a digest mismatch is accepted with a
    // warning while a wrong size is refused.
    AssetSpec bios_spec() const {
        AssetSpec spec;
        spec.display_name = "GBA BIOS";
        spec.dialog_filter = kBiosFilter;
        spec.dialog_title = "Select your GBA BIOS dump (gba_bios.bin)";
        spec.remember_file = "bios.cfg";
        spec.expected_size = 3;
        spec.expected_sha1 = kAbcSha1;
        spec.remember_choice = 1;
        return spec;
    }

    // The given path is empty, so without a bios.cfg the dialog comes first. The anchor lies in
    // the scratch folder so that the remembered file lands there too.
    AssetResult resolve(const AssetSpec& spec) { return kelvarune::resolve_asset("", spec, dir.file("ThornvaleRecomp")); }
};

// The semicolon between patterns becomes a space, and *.* becomes *, since as a glob *.* would
// leave out names without a dot.
const Args kZenityPick = {"zenity", "--file-selection", "--title=Select your GBA BIOS dump (gba_bios.bin)",
                          "--file-filter=GBA BIOS (*.bin;*.BIN) | *.bin *.BIN", "--file-filter=All Files (*.*) | *"};

// wrong.bin has 4 bytes instead of 3, which brings an error box and a second pick; other.bin has
// the right size but another digest, so it is taken with a warning box. Only the accepted path is
// remembered.
TEST_F(DialogTest, AsksAgainAfterEachRejectedPickAndWarnsOnce) {
    const std::string wrong = dir.write("wrong.bin", "abcd");
    const std::string other = dir.write("other.bin", "abd");
    install("zenity", wrong + "\n" + other + "\n");
    const AssetResult r = resolve(bios_spec());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.path, other);
    ASSERT_FALSE(r.warning.empty());
    EXPECT_EQ(dir.read("bios.cfg"), other + "\n");
    const std::vector<Args> expected = {
        kZenityPick,
        {"zenity", "--error", "--no-markup", "--title=GBA BIOS",
         "--text=GBA BIOS size mismatch: got 4 bytes, expected 3 bytes.\n\nPlease pick a different file."},
        kZenityPick,
        {"zenity", "--warning", "--no-markup", "--title=GBA BIOS", "--text=" + r.warning},
    };
    EXPECT_EQ(calls(), expected);
}

// The second pick finds no line left and the script exits with 1. The final error is then the
// cancel, not the earlier read failure.
TEST_F(DialogTest, CancelAfterARejectionGivesUp) {
    const std::string empty = dir.write("empty.bin", "");
    install("zenity", empty + "\n");
    const AssetResult r = resolve(bios_spec());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.path, "");
    EXPECT_EQ(r.error, "GBA BIOS: no file selected (dialog cancelled).");
    EXPECT_FALSE(dir.exists("bios.cfg"));
    const std::vector<Args> got = calls();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].back(), "--text=read failed: " + empty + "\n\nPlease pick a different file.");
    EXPECT_EQ(got[2], kZenityPick);
}

// The chosen name and the texts travel as single arguments; nothing is parsed by a shell.
TEST_F(DialogTest, NamesWithShellCharactersPassVerbatim) {
    const std::string odd = dir.write("it's $(touch pwned); a b.bin", "abc");
    install("zenity", odd + "\n");
    AssetSpec spec = bios_spec();
    spec.dialog_title = "pick `touch pwned2` | ; \"x\"";
    const AssetResult r = resolve(spec);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.path, odd);
    EXPECT_EQ(r.warning, "");
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0][2], "--title=pick `touch pwned2` | ; \"x\"");
    EXPECT_FALSE(dir.exists("pwned"));
    EXPECT_FALSE(dir.exists("bin/pwned2"));
}

// The empty list of picks cancels at once. A missing title drops the --title argument instead of
// sending an empty one.
TEST_F(DialogTest, DefaultFilterAndTitle) {
    install("zenity", "");
    AssetSpec spec = bios_spec();
    spec.dialog_filter = nullptr;
    spec.dialog_title = nullptr;
    EXPECT_FALSE(resolve(spec).ok);
    const std::vector<Args> expected = {{"zenity", "--file-selection", "--file-filter=All Files | *"}};
    EXPECT_EQ(calls(), expected);
}

// Here the patterns stand before the label and a newline separates the entries. The first
// resolve() consumes the blank line and fails, the second gets the good path, so two identical
// starts are recorded.
TEST_F(DialogTest, KdialogWhenZenityIsAbsent) {
    const std::string good = dir.write("good.bin", "abc");
    install("kdialog", "\n" + good + "\n");  // an empty answer counts as a cancel
    EXPECT_FALSE(resolve(bios_spec()).ok);
    const AssetResult r = resolve(bios_spec());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.path, good);
    const Args pick = {"kdialog", "--title=Select your GBA BIOS dump (gba_bios.bin)", "--getopenfilename", ".",
                       "*.bin *.BIN|GBA BIOS (*.bin;*.BIN)\n*|All Files (*.*)"};
    EXPECT_EQ(calls(), std::vector<Args>({pick, pick}));
}

// "abd" earns the same digest warning as a picked file would, but for a path from the caller it
// stays in the result.
TEST_F(DialogTest, WarningOfAGivenFileShowsNoBox) {
    const std::string mismatch = dir.write("given.bin", "abd");
    install("zenity", "");
    const AssetResult r = kelvarune::resolve_asset(mismatch, bios_spec(), dir.file("ThornvaleRecomp"));
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.warning.empty());
    EXPECT_TRUE(calls().empty());
}

TEST_F(DialogTest, NoDisplayMeansNoDialogEvenWithADialogProgram) {
    // A usable pick is ready, so a dialog started in spite of the missing display would succeed
    // and show up in calls().
    install("zenity", dir.write("good.bin", "abc") + "\n");
    unsetenv("DISPLAY");
    EXPECT_FALSE(kelvarune::file_dialog_available());
    EXPECT_EQ(resolve(bios_spec()).error, "GBA BIOS: no file could be used, and no dialog can be shown to pick one.");
    testing::internal::CaptureStderr();
    kelvarune::message_box("text\nmore", "Caption", kelvarune::MessageIcon::error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caption: text\nmore\n");
    EXPECT_TRUE(calls().empty());
}

}  // namespace

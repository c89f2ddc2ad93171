// The PlayStation and N64 gamepad files: their first-open files byte for byte, the PlayStation
// layout probe, the N64 d-pad repair and each system's dead zone for a new pad.
#include <gtest/gtest.h>

#include <string>

#include "launcher/binds/stores/console_pad_binds.h"
#include "support/files/golden_file.h"
#include "support/files/scratch_dir.h"

namespace {

// The pad stores are handed a file path on each call, so a test prepares input.ini, calls one of
// them and looks at both the answer and the file. Both systems use that same file name, so tests
// that run the two give each its own scratch folder.
class ConsolePadBinds : public testing::Test {
protected:
    std::string path() const { return dir.file("input.ini"); }
    kvtest::ScratchDir dir;
};

TEST_F(ConsolePadBinds, FirstOpensWriteTheSeedsAndEveryInput) {
    const struct {
        void (*init)(const char*);
        const char* golden;
    } cases[] = {
        {lks_psx_pad_binds_init, "launcher/binds/golden/psx_input_default.ini"},
        {lks_n64_pad_binds_init, "launcher/binds/golden/n64_input_default.ini"},
    };
    for (const auto& c : cases) {
        // A folder per case, since a file left by the first system would make the second open no
        // first open.
        kvtest::ScratchDir fresh;
        c.init(fresh.file("input.ini").c_str());
        const std::string text = fresh.read("input.ini");
        const std::string diff = kvtest::compare_with_golden(text, c.golden);
        EXPECT_TRUE(diff.empty()) << diff;
        // The newlines on both sides match a section header on its own line, so a comment that
        // mentions the section does not count. No pad has been remembered yet.
        EXPECT_EQ(text.find("\n[gamepads]\n"), std::string::npos);
    }
}

// A single line starting with `ls_` or `rs_` marks the file as having the stick layout, even when
// indented or set to none, and the file then stays byte for byte. The same letters inside a
// comment do not count, so that file is completed.
TEST_F(ConsolePadBinds, PlayStationFilesWithoutStickLinesAreCompleted) {
    const struct {
        const char* text;
        bool rewritten;
    } cases[] = {
        {"[mapping]\nup = dpup\ncross = a\n", true},
        {"[mapping]\nup = dpup\n  rs_up = none\n", false},
        {"[mapping]\nls_left = leftx-\n", false},
        {"; ls_ in a comment is no line of the layout\n", true},
    };
    for (const auto& c : cases) {
        dir.write("input.ini", c.text);
        lks_psx_pad_binds_init(path().c_str());
        const std::string text = dir.read("input.ini");
        EXPECT_EQ(text != c.text, c.rewritten) << c.text;
        if (c.rewritten) {
            EXPECT_NE(text.find("rs_right  = rightx+\n"), std::string::npos) << text;
        }
    }
}

// The seed binds three pairs twice: a and b, d-pad up and down, stick up and down. Only d-pad up
// is moved, back to dpup; the other doubles may be the user's choice and stay. Input 17 reads
// leftx+, which the seed never mentions, so it comes from the store's defaults.
TEST_F(ConsolePadBinds, N64RepairsOnlyItsFourDpadInputs) {
    dir.write("input.ini", "[mapping]\na = b\nb = b\ndpad_up = dpdown\ndpad_down = dpdown\nz = lefttrigger\n"
                           "stick_up = lefty+\nstick_down = lefty+\n");
    lks_n64_pad_binds_init(path().c_str());
    const struct {
        int input;
        const char* source;
    } cases[] = {{0, "b"}, {1, "b"}, {2, "lefttrigger"}, {4, "dpup"}, {5, "dpdown"},
                 {14, "lefty+"}, {15, "lefty+"}, {17, "leftx+"}, {18, "(unbound)"}};
    for (const auto& c : cases) {
        char out[48];
        // A null pad asks for the file's general mapping, not that of one remembered pad.
        lks_n64_pad_binds_source(path().c_str(), nullptr, c.input, out, sizeof out);
        EXPECT_STREQ(out, c.source) << c.input;
    }
    // The answers above could come from a repair made on each read, so the file is checked as
    // well.
    EXPECT_NE(dir.read("input.ini").find("dpad_up     = dpup\n"), std::string::npos) << "the repair is written";
}

TEST_F(ConsolePadBinds, NewPadsTakeTheirSystemsDeadZone) {
    const struct {
        int (*remember)(const char*, const char*, const char*, int);
        int (*deadzone)(const char*, const char*);
        int expected;
        const char* line;  // in each system's key width
    } cases[] = {
        {lks_psx_pad_binds_remember, lks_psx_pad_binds_deadzone, 10, "deadzone  = 10\n"},
        {lks_n64_pad_binds_remember, lks_n64_pad_binds_deadzone, 15, "deadzone    = 15\n"},
    };
    for (const auto& c : cases) {
        kvtest::ScratchDir fresh;
        const std::string p = fresh.file("input.ini");
        // The pad is new to an empty folder, so it is added and takes its system's dead zone, 10
        // or 15. Reading the line from the file too shows that the value was stored, not just
        // answered as a default.
        EXPECT_EQ(c.remember(p.c_str(), "030000005e0400008e02000010010000", "Pad", -1), 1);
        EXPECT_EQ(c.deadzone(p.c_str(), "030000005e0400008e02000010010000"), c.expected);
        EXPECT_NE(fresh.read("input.ini").find(c.line), std::string::npos);
    }
}

// Both systems use the same pad id and file name, so anything shared between them would show as a
// bind, a custom name or a key turning up on the wrong side.
TEST_F(ConsolePadBinds, TheSystemsKeepApartInTheirOwnFiles) {
    kvtest::ScratchDir psx, n64;
    const std::string pp = psx.file("input.ini"), np = n64.file("input.ini");
    lks_psx_pad_binds_set(pp.c_str(), "pad", 6, 1, 1, 0);   // cross on b
    lks_n64_pad_binds_set(np.c_str(), "pad", 2, 2, 4, 1);   // z on the left trigger
    lks_n64_pad_binds_rename(np.c_str(), "pad", "Mine");
    char out[48];
    lks_psx_pad_binds_label(pp.c_str(), "pad", 6, out, sizeof out);
    EXPECT_STREQ(out, "b");
    lks_n64_pad_binds_source(np.c_str(), "pad", 2, out, sizeof out);
    // Set through the call, the trigger reads back with a plus; a bare `lefttrigger` in a file
    // reads back without one.
    EXPECT_STREQ(out, "lefttrigger+");
    EXPECT_EQ(lks_n64_pad_binds_name_is_custom(np.c_str(), "pad"), 1);
    EXPECT_EQ(lks_psx_pad_binds_name_is_custom(pp.c_str(), "pad"), 0);
    // Nothing called remember for this pad: setting one bind was enough to make it known.
    EXPECT_EQ(lks_psx_pad_binds_known_count(pp.c_str()), 1);
    EXPECT_EQ(n64.read("input.ini").find("cross"), std::string::npos);
}

// Only the last part of the path changes, so the folder is kept; a null path gives the bare file
// name.
TEST(ConsolePadBindsPath, TheN64PadFileLiesBesideInputCfg) {
    const struct {
        const char* cfg;
        const char* ini;
    } cases[] = {{"input.cfg", "input.ini"}, {"/games/n64/input.cfg", "/games/n64/input.ini"}, {nullptr, "input.ini"}};
    for (const auto& c : cases) {
        char out[64];
        lks_n64_pad_binds_path(c.cfg, out, sizeof out);
        EXPECT_STREQ(out, c.ini);
    }
}

}  // namespace

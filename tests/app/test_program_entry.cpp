/*
 * Runs the program with many command lines and compares its exit code, standard output and
 * standard error with exact texts. The command lines end in one of three ways: the help, an
 * argument error, or a session that starts and stops because it finds no BIOS. That last message
 * therefore serves as proof that the arguments were accepted. One test also feeds the flags listed
 * in the help straight to the parser, so that the two cannot drift apart.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string_view>

#include "program_session.h"
#include "runtime/config/session_args.h"

namespace {

using apptest::ProgramSession;

const std::string kNoBios =
    "[kelvarune:runtime] BIOS resolution failed: GBA BIOS: no file could be used, and no dialog can be shown to pick one.\n";

// One command line, without the program's name. The name becomes part of the test's name, so it
// has to be unique in its suite and made of letters, digits and underscores.
struct Case {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HelpRequest : public testing::TestWithParam<Case> {};

TEST_P(HelpRequest, PrintsUsageAndRunsNothingElse) {
    ProgramSession session;
    const kvtest::ProgramRun run = session.run(GetParam().args);
    EXPECT_EQ(run.exit_code, 0);
    // The usage line first, then the rest of the help, the same whatever else is on the line.
    EXPECT_EQ(run.out.substr(0, apptest::kUsage.size()), apptest::kUsage);
    // The reference comes from a second session given --help alone, so other arguments on the line
    // must not change a byte of the output.
    EXPECT_EQ(run.out, ProgramSession().run({"--help"}).out);
    EXPECT_EQ(run.err, "");
    // The session would have remembered the files it looked for.
    EXPECT_FALSE(session.dir.exists("bios.cfg"));
}

// A help flag wins even where another option expects its value, and even after a value that is
// itself wrong.
INSTANTIATE_TEST_SUITE_P(
    Program, HelpRequest,
    testing::Values(Case{"long", {"--help"}}, Case{"short", {"-h"}}, Case{"after_rom_path", {"--rom", "game.gba", "-h"}},
                    Case{"as_rom_value", {"--rom", "--help"}}, Case{"as_bios_value", {"--bios", "-h"}},
                    Case{"after_bad_option", {"--scale", "bogus", "--help"}},
                    Case{"after_config_path", {"other.toml", "-h"}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The help's option lines come from the parser's tables: every flag it lists is one the parser
// takes (with a value of the kind it names), and every flag that takes a value is listed. Keys,
// files and the exit codes follow.
std::string sample_value(const std::string& placeholder) {
    // Placeholders are matched by their whole text. One that is not listed, such as a path, gets
    // "x", so a new numeric placeholder needs a row here if the parser checks its value.
    const struct {
        const char* placeholder;
        const char* value;
    } samples[] = {{"<n>", "240"},  {"<port>", "4000"}, {"<0..100>", "50"}, {"<0|1>", "1"},
                   {"<0.25..4.00>", "1.5"}, {"<0..2>", "2"}};
    for (const auto& s : samples) {
        if (placeholder == s.placeholder) return s.value;
    }
    return "x";
}

std::vector<std::string> section(const std::string& help, const std::string& heading) {
    std::vector<std::string> lines;
    // The order of the three checks matters: an empty line closes the section before it could be
    // added, and the heading opens it only after its own line has been passed over. A heading that
    // is not found gives an empty list.
    bool in = false;
    for (const std::string& line : kvtest::lines_of(help)) {
        if (line.empty()) in = false;
        if (in) lines.push_back(line);
        if (line.rfind(heading, 0) == 0) in = true;
    }
    return lines;
}

TEST(HelpRequest, ListsEveryOptionTheParserTakesOneLineEach) {
    const std::string help = ProgramSession().run({"--help"}).out;
    const std::vector<std::string> options = section(help, "Options:");
    ASSERT_GT(options.size(), 40u) << help;
    // Each flag is stored with a space after it, so that a search for "--rom " is not satisfied by
    // "--rom-sha1 ".
    std::string flags;
    for (const std::string& line : options) {
        ASSERT_EQ(line.rfind("  ", 0), 0u) << line;
        // Past the two-space indent, the first word is the flag and the second is either its
        // placeholder or the start of its description.
        std::istringstream words(line.substr(2));
        std::string flag;
        std::string value;
        words >> flag >> value;
        flags += flag + " ";
        // The positional path, and the launcher's flags, which its pre-boot step takes first.
        if (flag == "game.toml" || flag == "--launcher" || flag == "--no-launcher") continue;
        std::vector<std::string> argv = {"ThornvaleRecomp"};
        // A value can be joined to its flag or follow it. For a form like --name=<n>, the text up
        // to and including the equals sign is kept and the sample appended, giving --name=240 as
        // one argument.
        const size_t joined = flag.find('=');
        if (joined != std::string::npos) {
            argv.push_back(flag.substr(0, joined + 1) + sample_value(flag.substr(joined + 1)));
        } else {
            argv.push_back(flag);
            if (value.front() == '<') argv.push_back(sample_value(value));
        }
        // The pointers refer to the strings in argv, which must not grow once they are taken.
        std::vector<const char*> pointers;
        for (const std::string& a : argv) pointers.push_back(a.c_str());
        kelvarune::Args args;
        std::string error;
        EXPECT_TRUE(kelvarune::parse_cli(static_cast<int>(pointers.size()), pointers.data(), args, &error))
            << line << ": " << error;
    }
    // The opposite direction: a flag the parser takes with a value has to appear among the
    // collected help flags.
    for (std::string_view flag : kelvarune::kCliValueFlags) {
        EXPECT_NE(flags.find(std::string(flag) + " "), std::string::npos) << flag << " is not in the help";
    }
    for (const char* flag : {"--rom-sha1 ", "--launcher ", "--no-launcher "}) {
        EXPECT_NE(flags.find(flag), std::string::npos) << flag;
    }
    EXPECT_GE(section(help, "Keys").size(), 10u) << "one line per console button at least";
    const std::vector<std::string> files = section(help, "Files:");
    ASSERT_EQ(files.size(), 3u) << help;
    EXPECT_NE(files[0].find("recomp_cache/"), std::string::npos) << files[0];
    const std::vector<std::string> codes = section(help, "Exit codes:");
    ASSERT_EQ(codes.size(), 5u) << help;
    // Line i must start with code i, so the five codes run from 0 to 4 in order.
    for (size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(codes[i].rfind("  " + std::to_string(i) + " ", 0), 0u) << codes[i];
    }
}

class NotHelp : public testing::TestWithParam<Case> {};

// Only the exact texts ask for help; everything else reaches the session, which rejects it.
TEST_P(NotHelp, IsAnUnknownArgument) {
    // Each case holds a single argument, so back() is the one that the message has to quote.
    ProgramSession session;
    const kvtest::ProgramRun run = session.run(GetParam().args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "[kelvarune:runtime] unknown argument " + GetParam().args.back() + "\n");
}

INSTANTIATE_TEST_SUITE_P(Program, NotHelp,
                         testing::Values(Case{"dash_help", {"-help"}}, Case{"h_and_more", {"-hx"}},
                                         Case{"upper_h", {"-H"}}, Case{"upper_help", {"--HELP"}},
                                         Case{"joined_value", {"--help=1"}}, Case{"three_dashes", {"---help"}},
                                         Case{"double_dash_h", {"--h"}}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// After --rom, -help is taken as the path, unlike the exact --help and -h. The run gets as far as
// the BIOS search instead of reporting an unknown argument.
TEST(Program, NearMissInValuePositionIsTheValue) {
    ProgramSession session;
    const kvtest::ProgramRun run = session.run({"--rom", "-help"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(apptest::without_mods_note(run.err), kNoBios);
}

// Without a launcher window the game starts as if the launcher could not open.
TEST(Program, NoArgumentsStartTheSession) {
    ProgramSession session;
    const kvtest::ProgramRun run = session.run({});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(apptest::without_mods_note(run.err), kNoBios);
}

TEST(Program, LauncherSwitchesNeverReachTheSession) {
    ProgramSession session;
    const kvtest::ProgramRun alone = session.run({"--no-launcher", "--launcher"});
    EXPECT_EQ(apptest::without_mods_note(alone.err), kNoBios);
    // --launcher stands before --bogus, yet the error names --bogus, so the switch did not count
    // as unknown.
    const kvtest::ProgramRun with_other = session.run({"--launcher", "--bogus", "--no-launcher"});
    EXPECT_EQ(with_other.err, "[kelvarune:runtime] unknown argument --bogus\n");
}

}  // namespace

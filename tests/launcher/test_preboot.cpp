/*
 * Calls the pre-boot step on whole argument vectors and checks that it returns false and takes out
 * just the two launcher switches. Each case pairs a given vector with the expected one, and the
 * test works on a copy because the call edits the vector in place.
 */
#include <gtest/gtest.h>

#include "launcher/preboot.h"

namespace {

using Arguments = std::vector<std::string>;

struct Case {
    Arguments given;
    Arguments expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    for (const std::string& a : c.given) *os << '[' << a << ']';
}

class Preboot : public testing::TestWithParam<Case> {};

TEST_P(Preboot, StartsTheGameWithoutTheLauncherSwitches) {
    Arguments arguments = GetParam().given;
    EXPECT_FALSE(game_launcher_preboot(arguments, kelvarune::RunOptions{}));
    EXPECT_EQ(arguments, GetParam().expected);
}

// The vector may be empty, so the step cannot count on a program path being there.
INSTANTIATE_TEST_SUITE_P(
    Launcher, Preboot,
    testing::Values(Case{{}, {}}, Case{{"prog"}, {"prog"}},
                    Case{{"prog", "--launcher", "--rom", "a.gba", "--no-launcher", "x"}, {"prog", "--rom", "a.gba", "x"}},
                    // The program path is copied unchecked; joined forms are ordinary arguments.
                    Case{{"--launcher", "--launcher=1", "--tcp", "9000"}, {"--launcher", "--launcher=1", "--tcp", "9000"}}));

}  // namespace

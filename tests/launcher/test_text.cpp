/*
 * Checks launcher_text_set, which copies a C string into a fixed char array: a null source gives
 * an empty string, and a long one is cut so that the terminator fits and no UTF-8 character is
 * split.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/launcher_text.h"

namespace {

struct Cut {
    const char* text;
    const char* expected;  // in a field of 6 bytes
};

void PrintTo(const Cut& c, std::ostream* os) { *os << '"' << (c.text ? c.text : "(null)") << '"'; }

class LauncherText : public testing::TestWithParam<Cut> {};

TEST_P(LauncherText, CutsAtACharacterBoundaryAndTerminates) {
    char field[6];
    // The x bytes leave no zero in the field, so a string compare can only end at a terminator the
    // call itself wrote.
    std::memset(field, 'x', sizeof field);
    launcher_text_set(field, GetParam().text);
    EXPECT_STREQ(field, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, LauncherText,
    testing::Values(Cut{nullptr, ""}, Cut{"", ""}, Cut{"abcde", "abcde"}, Cut{"abcdefgh", "abcde"},
                    Cut{"abcd\xC3\xA9", "abcd"},              // é would need bytes 4 and 5
                    Cut{"ab\xE2\x82\xAC" "d", "ab\xE2\x82\xAC"},  // € fits whole
                    Cut{"abc\xE2\x82\xAC", "abc"},            // € cut after two of its bytes
                    Cut{"a\xF0\x9F\x98\x80z", "a\xF0\x9F\x98\x80"}, Cut{"ab\xF0\x9F\x98\x80", "ab"}));

TEST(LauncherText, LeavesAZeroSizedFieldAlone) {
    char field[1] = {'x'};
    launcher_text_set(field, 0, "abc");
    EXPECT_EQ(field[0], 'x');
    // The size now comes from the array, and one byte has room for the terminator alone.
    launcher_text_set(field, "abc");
    EXPECT_EQ(field[0], '\0');
}

TEST(LauncherText, ReadsNoFurtherThanTheFieldInAnUnterminatedSource) {
    const char source[4] = {'a', 'b', 'c', 'd'};  // no terminator: only size bytes may be read
    char field[3];
    launcher_text_set(field, source);
    EXPECT_STREQ(field, "ab");
}

}  // namespace

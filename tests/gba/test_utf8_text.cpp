// Fixed-size text fields of the flat records: cut to fit with their terminator, never inside a
// character.
#include "base/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CutCase {
    std::string text;
    std::string want;  // in a field of 6 bytes
};

TEST(Utf8Text, CutsAtACharacterBoundary) {
    const CutCase cases[] = {
        {"", ""},
        {"abcde", "abcde"},
        {"abcdef", "abcde"},
        {"abcd\xC3\xA9", "abcd"},                    // a two-byte character would end at byte 6
        {"abc\xC3\xA9x", "abc\xC3\xA9"},             // it ends at byte 5
        {"a\xE2\x80\x94\xE2\x80\x94", "a\xE2\x80\x94"},  // em dashes
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const CutCase& c : cases) {
        char field[6];
        std::memset(field, 'Z', sizeof field);
        kelvarune::copy_text(field, c.text);
        EXPECT_EQ(std::string(field), c.want) << c.text;
    }
}

}  // namespace

#include "base/text_parse.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

TEST(TextParse, ParseIntAcceptsWholeIntegersInAnyBase) {
    const struct {
        std::string text;
        int32_t value;
    } accepted[] = {
        {"0", 0},
        {" 12", 12},
        {"-7", -7},
        {"+9", 9},
        {"010", 8},
        {"0x1f", 31},
        {"0X1F", 31},
        {"-0x10", -16},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483649", -2147483647 - 1},
        {"99999999999999999999999", 2147483647},
    };
    for (const auto& c : accepted) {
        int32_t out = 12345;
        EXPECT_TRUE(kelvarune::parse_int(c.text, out)) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
}

TEST(TextParse, ParseIntRefusesPartialTextAndLeavesTheTarget) {
    for (const std::string& text : {""s, " "s, "12 "s, "1x"s, "0x"s, "08"s, "abc"s, "1.5"s, "--1"s, "1\0 2"s}) {
        int32_t out = 12345;
        EXPECT_FALSE(kelvarune::parse_int(text, out)) << text;
        EXPECT_EQ(out, 12345) << text;
    }
}

TEST(TextParse, ParseHexU32) {
    const struct {
        std::string text;
        uint32_t value;
    } cases[] = {
        {"", 0},           {"0X1f", 31},        {"1f", 31},         {"0x1F", 31},      {"ffffffff", 0xFFFFFFFF},
        {"100000000", 0},  {"0x100000000", 0},  {"zz", 0},          {"1f ", 0},        {" 1f", 31},
        {"0x", 0},         {"DEADBEEF", 0xDEADBEEF}, {"-1", 0},     {"12g", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(kelvarune::parse_hex_u32(c.text), c.value) << c.text;
}

TEST(TextParse, TrimAndLower) {
    EXPECT_EQ(kelvarune::trim(" \t\r\n\v\fa b\f\v\n\r\t "), "a b");
    EXPECT_EQ(kelvarune::trim("   "), "");
    EXPECT_EQ(kelvarune::trim(""), "");
    EXPECT_EQ(kelvarune::trim("x"), "x");
    EXPECT_EQ(kelvarune::lower_ascii("AbC-Z_az09\xC3\x89"), "abc-z_az09\xC3\x89");
}

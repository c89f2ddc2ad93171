// The JSON reader: accepted documents, refused ones with their messages and offsets, the
// member accessors and the error reply.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/json/json.h"

namespace {

using kelvarune::json::Kind;
using kelvarune::json::Value;
using kelvarune::json::parse;

struct RefusedCase {
    const char* name;
    // A std::string and not a literal, since some inputs are built at run time: the nested arrays
    // and the document one byte over the size limit.
    std::string text;
    // The full message with its offset, counted in bytes from zero, so a reader that stops at the
    // wrong place fails even with the right wording.
    const char* error;
};

// The innermost text begins at offset count and sits count levels below the outermost value, so 65
// brackets around "1" put the 1 at offset 65.
std::string nested_arrays(int count, const std::string& innermost) {
    return std::string(count, '[') + innermost + std::string(count, ']');
}

TEST(JsonReader, RefusesBadDocumentsWithMessageAndOffset) {
    const RefusedCase cases[] = {
        {"empty", "", "unexpected end at offset 0"},
        {"only blanks", "  ", "unexpected end at offset 2"},
        {"short literal", "tru", "bad literal at offset 0"},
        {"wrong literal", "[nul]", "bad literal at offset 1"},
        {"array trailing comma", "[1,]", "expected value at offset 3"},
        {"object trailing comma", "{\"a\":1,}", "expected key at offset 7"},
        {"array missing comma", "[1 2]", "expected , or ] at offset 3"},
        {"array unclosed", "[1", "expected , or ] at offset 2"},
        {"object missing colon", "{\"a\" 1}", "expected : at offset 5"},
        {"object unquoted key", "{a:1}", "expected key at offset 1"},
        {"object unclosed", "{\"a\":1", "expected , or } at offset 6"},
        {"lone minus", "-", "bad number at offset 1"},
        {"minus inside", "1-2", "bad number at offset 3"},
        {"bare exponent", "1e", "bad number at offset 2"},
        {"not a value", "x", "expected value at offset 0"},
        {"two numbers", "1 2", "trailing characters after JSON value at offset 2"},
        {"hex is zero then junk", "0x10", "trailing characters after JSON value at offset 1"},
        {"unterminated", "\"abc", "unterminated string at offset 4"},
        {"backslash at end", "\"a\\", "unterminated string at offset 3"},
        {"bad escape", "\"\\x\"", "bad escape at offset 2"},
        {"short unicode", "\"\\u12", "short unicode escape at offset 3"},
        {"bad unicode digit", "\"\\u12g4\"", "bad unicode escape at offset 6"},
        {"bad low surrogate digit", "\"\\uD83D\\uDE0z\"", "bad unicode escape at offset 13"},
        {"too deep", nested_arrays(65, "1"), "nesting too deep at offset 65"},
        {"utf-8 stray continuation", "\"a\x80\"", "bad utf-8 at offset 2"},
        {"utf-8 overlong", "\"\xC0\xAF\"", "bad utf-8 at offset 1"},
        {"utf-8 overlong three bytes", "\"\xE0\x80\xAF\"", "bad utf-8 at offset 1"},
        {"utf-8 encoded surrogate", "\"\xED\xA0\x80\"", "bad utf-8 at offset 1"},
        {"utf-8 above U+10FFFF", "\"\xF4\x90\x80\x80\"", "bad utf-8 at offset 1"},
        {"utf-8 truncated at end", "\"\xE2\x82", "bad utf-8 at offset 1"},
        {"utf-8 missing continuation", "\"\xE2\x82z\"", "bad utf-8 at offset 1"},
        {"too large", std::string(kelvarune::json::kMaxDocumentBytes + 1, ' '), "document too large at offset 0"},
    };
    for (const RefusedCase& c : cases) {
        // A fresh value and message for each row, so a message left by the row before cannot pass
        // for this one.
        Value v;
        std::string error;
        EXPECT_FALSE(parse(c.text, v, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(JsonReader, ReadsNumbersAndLiterals) {
    struct Case {
        const char* text;
        Kind kind;
        // Compared for every kind, so rows that are no number expect it to stay 0; boolean works
        // the same way.
        double number;
        bool boolean;
    };
    // The reader takes more than the JSON grammar allows: a leading plus, a missing digit on
    // either side of the point and leading zeros. "007" is a decimal 7.
    const Case cases[] = {
        {"+5", Kind::number, 5, false},     {".5", Kind::number, 0.5, false},
        {"5.", Kind::number, 5, false},     {"1e5", Kind::number, 1e5, false},
        {"-0.25", Kind::number, -0.25, false}, {"007", Kind::number, 7, false},
        {"1E+2", Kind::number, 100, false}, {" \t\r\n3 \n", Kind::number, 3, false},
        {"true", Kind::boolean, 0, true},   {"false", Kind::boolean, 0, false},
        {"null", Kind::null, 0, false},
    };
    for (const Case& c : cases) {
        Value v;
        std::string error;
        ASSERT_TRUE(parse(c.text, v, error)) << c.text << ": " << error;
        EXPECT_EQ(v.kind, c.kind) << c.text;
        EXPECT_EQ(v.number, c.number) << c.text;
        EXPECT_EQ(v.boolean, c.boolean) << c.text;
    }
    // A number too large for a double is accepted and becomes infinity; it is not refused.
    Value huge;
    std::string error;
    ASSERT_TRUE(parse("1e999", huge, error));
    EXPECT_TRUE(std::isinf(huge.number));
}

TEST(JsonReader, DecodesStringEscapesToBytes) {
    struct Case {
        const char* text;
        // A std::string because one row decodes to a single zero byte, which would end a C string
        // early.
        std::string bytes;
    };
    // A surrogate pair joins into one code point: D83D and DE00 give 0x10000 + 0x3D * 0x400 +
    // 0x200 = 0x1F600, written as F0 9F 98 80. A lone surrogate escape becomes the three bytes ED
    // A0 BD, although such bytes are refused when they stand raw in the document. Where an A
    // follows those bytes the literal is split, because \xBDA would be read as one longer hex
    // escape.
    const Case cases[] = {
        {R"("\"\/\\\b\f\n\r\t")", "\"/\\\b\f\n\r\t"},
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u00E9")", "\xC3\xA9"},
        {R"("\u0041\u07FF\u0800")", "A\xDF\xBF\xE0\xA0\x80"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
        {R"("\uD83D")", "\xED\xA0\xBD"},
        {R"("\uD83Dx")", "\xED\xA0\xBDx"},
        // A high surrogate followed by an escape that is no low surrogate stands alone.
        {R"("\uD83D\u0041")", "\xED\xA0\xBD" "A"},
        {R"("\u0000")", std::string(1, '\0')},
        {"\"tab\there\"", "tab\there"},
        {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        Value v;
        std::string error;
        ASSERT_TRUE(parse(c.text, v, error)) << c.text << ": " << error;
        EXPECT_EQ(v.kind, Kind::string);
        EXPECT_EQ(v.text, c.bytes) << c.text;
    }
}

TEST(JsonReader, BuildsContainersInOrderWithLaterDuplicatesWinning) {
    Value v;
    std::string error;
    ASSERT_TRUE(parse(R"( {"b":[1,{"c":null},[]],"a":1,"a":2,"":"empty"} )", v, error)) << error;
    ASSERT_EQ(v.kind, Kind::object);
    // Four members are written, but the second "a" replaces the first instead of adding an entry.
    ASSERT_EQ(v.members.size(), 3u);
    // Members come out sorted by key and not in document order: the empty key is written last and
    // comes first. Array elements do keep their order.
    auto it = v.members.begin();
    EXPECT_EQ((it++)->first, "");
    EXPECT_EQ((it++)->first, "a");
    EXPECT_EQ(it->first, "b");
    EXPECT_EQ(v.get("a")->number, 2);
    const Value& b = *v.get("b");
    ASSERT_EQ(b.elements.size(), 3u);
    EXPECT_EQ(b.elements[0].number, 1);
    EXPECT_EQ(b.elements[1].get("c")->kind, Kind::null);
    EXPECT_EQ(b.elements[2].kind, Kind::array);
    EXPECT_TRUE(b.elements[2].elements.empty());

    // The copy has to own its whole tree. Clearing the original frees the nested values, including
    // the one b refers to, and the copy must still reach the null two levels down.
    Value copy = v;
    v.members.clear();
    EXPECT_EQ(copy.get("b")->elements[1].get("c")->kind, Kind::null);
}

TEST(JsonReader, NestsSixtyFourLevelsBelowTheTop) {
    Value v;
    std::string error;
    // The outermost array is level 0, so 65 empty arrays end at level 64, which is the deepest
    // allowed. A 1 inside them would be at level 65, which is why the next check uses 64.
    EXPECT_TRUE(parse(nested_arrays(65, ""), v, error)) << error;
    EXPECT_TRUE(parse(nested_arrays(64, "1"), v, error)) << error;
    std::string objects;
    for (int i = 0; i < 64; ++i) objects += "{\"k\":";
    EXPECT_TRUE(parse(objects + "1" + std::string(64, '}'), v, error)) << error;
    // Each {"k": takes five bytes, so the 64 objects fill offsets 0 to 319. The array opens at 320
    // on level 64, and its 1 at offset 321 is one level too deep.
    EXPECT_FALSE(parse(objects + "[1]" + std::string(64, '}'), v, error));
    EXPECT_EQ(error, "nesting too deep at offset 321");
}

TEST(JsonReader, AccessorsFallBackOnMissingOrMistypedMembers) {
    Value v;
    std::string error;
    ASSERT_TRUE(parse(R"({"hex":"0x1F","oct":"017","lead":"  -12abc","word":"abc","pos":2.9,"neg":-2.9,)"
                      R"("flag":true,"big":1e300,"small":-1e300,"inf":1e999,"s":"text","n":4.5})",
                      v, error))
        << error;
    struct IntCase {
        const char* name;
        int64_t expected;
    };
    // Integers are also read from strings, with the base taken from the prefix: "0x1F" is 31 and
    // "017" is octal 15. Leading blanks and trailing letters are skipped, but a string without
    // digits gives the fallback. Fractions are cut towards zero, so -2.9 is -2, and values outside
    // the 64-bit range, infinity included, stop at its ends. A boolean does not count as a number.
    const IntCase ints[] = {
        {"hex", 31},  {"oct", 15},    {"lead", -12},         {"word", 77},
        {"pos", 2},   {"neg", -2},    {"flag", 77},          {"missing", 77},
        {"big", INT64_MAX}, {"small", INT64_MIN}, {"inf", INT64_MAX},
    };
    for (const IntCase& c : ints) EXPECT_EQ(v.integer(c.name, 77), c.expected) << c.name;
    EXPECT_EQ(v.num("n", -1), 4.5);
    // Unlike integer, num does not read strings, and str does not format numbers; both fall back.
    EXPECT_EQ(v.num("s", -1), -1);
    EXPECT_EQ(v.str("s", "d"), "text");
    EXPECT_EQ(v.str("n", "d"), "d");
    EXPECT_EQ(v.get("missing"), nullptr);

    Value array;
    ASSERT_TRUE(parse("[1]", array, error));
    // An array has elements but no members, so even "0" finds nothing and every accessor gives its
    // fallback.
    EXPECT_EQ(array.get("0"), nullptr);
    EXPECT_EQ(array.integer("0", 5), 5);
    EXPECT_EQ(array.str("0", "d"), "d");
}

TEST(JsonReader, ErrorReplyEscapesTheMessage) {
    using kelvarune::json::error_reply;
    EXPECT_EQ(error_reply("unknown touch command"), R"({"ok":false,"error":"unknown touch command"})");
    EXPECT_EQ(error_reply(std::string("a\x01" "b\t\n\r\"\\\x7F\xC3\xA9")),
              "{\"ok\":false,\"error\":\"a\\u0001b\\t\\n\\r\\\"\\\\\x7F\xC3\xA9\"}");
    Value v;
    std::string error;
    // Reading the reply back shows that it is a valid document and that the control byte survives
    // the round trip.
    ASSERT_TRUE(parse(error_reply("x\x1fy"), v, error)) << error;
    EXPECT_EQ(v.get("ok")->kind, Kind::boolean);
    EXPECT_FALSE(v.get("ok")->boolean);
    EXPECT_EQ(v.str("error", ""), "x\x1fy");
}

}  // namespace

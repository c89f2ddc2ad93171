// Bounded random inputs for the JSON reader: token soup near the grammar, random bytes, and
// random trees written out and read back. Runs under the sanitizers in CI; the clang build
// also has a coverage-guided target over the same checks.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>

#include "host/json_fuzz_check.h"

namespace {

constexpr const char* kTokens[] = {
    "{", "}", "[", "]", ",", ":", "\"", "\\", "\\u", "D83D", "DE00", "\\uD83D", "\\uDC00", "00e9",
    "true", "fals", "nul", "null", "1", "-", "+", "e", "E", ".", "0x", " ", "\t", "\n",
    "\"k\":", "\"a\"", "\xC3\xA9", "\xED\xA0\x80", "\x80", "\xF0\x9F\x98", "\xF4\x90\x80\x80", "\xC0\xAF",
};

std::string token_soup(std::mt19937& rng) {
    std::string text;
    const int count = static_cast<int>(rng() % 48);
    for (int i = 0; i < count; ++i) {
        if (rng() % 8 == 0)
            text.push_back(static_cast<char>(rng()));
        else
            text += kTokens[rng() % std::size(kTokens)];
    }
    return text;
}

std::string random_bytes(std::mt19937& rng) {
    std::string text(rng() % 64, '\0');
    for (char& c : text) c = static_cast<char>(rng());
    return text;
}

// Text in the form the reader produces: token soup read as a JSON string, or empty.
std::string random_text(std::mt19937& rng) {
    kelvarune::json::Value v;
    std::string error;
    return kelvarune::json::parse("\"" + token_soup(rng) + "\"", v, error) ? v.text : std::string();
}

kelvarune::json::Value random_tree(std::mt19937& rng, int depth) {
    using kelvarune::json::Kind;
    kelvarune::json::Value v;
    const int pick = static_cast<int>(rng() % (depth < 8 ? 6 : 4));
    v.kind = static_cast<Kind>(pick);
    if (v.kind == Kind::boolean) v.boolean = rng() & 1;
    if (v.kind == Kind::number) v.number = std::ldexp(static_cast<double>(static_cast<int32_t>(rng())), int(rng() % 200) - 100);
    if (v.kind == Kind::string) v.text = random_text(rng);
    const int children = v.kind >= Kind::array ? static_cast<int>(rng() % 5) : 0;
    for (int i = 0; i < children; ++i) {
        if (v.kind == Kind::array)
            v.elements.push_back(random_tree(rng, depth + 1));
        else
            v.members[random_text(rng)] = random_tree(rng, depth + 1);
    }
    return v;
}

void check(const std::string& text) {
    kvtest::check_json_input(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(JsonFuzz, RandomInputsKeepTheReaderSound) {
    std::mt19937 rng(20261215);
    for (int i = 0; i < 100000; ++i) {
        check(token_soup(rng));
        check(random_bytes(rng));
    }
}

TEST(JsonFuzz, RandomTreesReadBackUnchanged) {
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        const kelvarune::json::Value tree = random_tree(rng, 0);
        std::string text;
        kvtest::write_json(text, tree);
        kelvarune::json::Value back;
        std::string error;
        ASSERT_TRUE(kelvarune::json::parse(text, back, error)) << error << ": " << text;
        ASSERT_TRUE(kvtest::json_equal(tree, back)) << text;
        check(text);
    }
}

}  // namespace

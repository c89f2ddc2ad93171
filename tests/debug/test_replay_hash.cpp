// The replay hash is part of the replay file format: fixed values, and the same value for any
// split of the input across updates.
#include <gtest/gtest.h>

#include <string>

#include "debug/replay/replay_writer.h"

namespace {

using kelvarune::debug::replay_hash;
using kelvarune::debug::ReplayHash;

struct Vector {
    const char* text;
    uint64_t hash;
};

constexpr Vector kVectors[] = {
    {"", 0xb8cb396de59eab6aull},
    {"abc", 0x4d406d7a5eb2181bull},
    {"abcdefgh", 0x51f0cce371ef0590ull},
    {"abcdefghi", 0x4dde0bafc5013908ull},
};

TEST(ReplayHash, KnownValues) {
    for (const Vector& v : kVectors) EXPECT_EQ(replay_hash(v.text, std::char_traits<char>::length(v.text)), v.hash) << v.text;
}

TEST(ReplayHash, AnySplitGivesTheSameValue) {
    std::string data;
    for (int i = 0; i < 37; ++i) data.push_back(static_cast<char>(i * 29 + 3));
    const uint64_t whole = replay_hash(data.data(), data.size());
    for (size_t a = 0; a <= data.size(); ++a) {
        for (size_t b = a; b <= data.size(); b += 3) {
            ReplayHash h;
            h.update(data.data(), a);
            h.update(data.data() + a, b - a);
            h.update(data.data() + b, data.size() - b);
            ASSERT_EQ(h.finish(), whole) << a << " " << b;
        }
    }
    ReplayHash two_then_seven;
    two_then_seven.update("ab", 2);
    two_then_seven.update("cdefghi", 7);
    EXPECT_EQ(two_then_seven.finish(), 0x4dde0bafc5013908ull);
    EXPECT_EQ(two_then_seven.finish(), two_then_seven.finish());  // finish leaves the state alone
    EXPECT_EQ(replay_hash(nullptr, 0), 0xb8cb396de59eab6aull);  // an empty region with no address
}

}  // namespace

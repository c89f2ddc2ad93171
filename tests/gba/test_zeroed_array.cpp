// The zero-started array behind the large rings and frame buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "base/zeroed_array.h"

namespace {

struct Row {
    uint64_t a = 0;
    uint32_t b = 0;
};

TEST(ZeroedArray, StartsAsZeroesAndCopiesDeeply) {
    gba::ZeroedArray<Row> rows(1 << 20);
    ASSERT_EQ(rows.size(), 1u << 20);
    EXPECT_EQ(rows[0].a, 0u);
    EXPECT_EQ(rows[(1 << 20) - 1].b, 0u);
    rows[7] = {5, 6};
    gba::ZeroedArray<Row> copy(rows);
    rows[7].a = 9;
    EXPECT_EQ(copy[7].a, 5u);
    EXPECT_EQ(copy[7].b, 6u);
    copy = rows;
    EXPECT_EQ(copy[7].a, 9u);
}

// An empty array has no storage at all, so code that allocates on first use can tell it apart.
TEST(ZeroedArray, AnEmptyArrayHasNoData) {
    const gba::ZeroedArray<Row> none(0, std::nothrow);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.data(), nullptr);
    const gba::ZeroedArray<Row> also_none(0);
    EXPECT_EQ(also_none.data(), nullptr);
}

}  // namespace

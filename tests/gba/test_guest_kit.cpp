#include "support/files/paths.h"

#include <gtest/gtest.h>

// The guest kit's images carry the cartridge header that loaders and the boot check expect.
TEST(GuestKit, ImageHasValidHeader) {
    auto image = kvtest::read_bytes(kvtest::guest("hello"));
    ASSERT_GE(image.size(), 0xC0u);
    EXPECT_EQ(image[3], 0xEA) << "ARM branch at offset 0";
    EXPECT_EQ(image[0xB2], 0x96);
    EXPECT_EQ(image[0xB3], 0x00);
    unsigned sum = 0;
    for (int i = 0xA0; i <= 0xBC; ++i) sum += image[i];
    EXPECT_EQ(static_cast<uint8_t>(sum + image[0xBD] + 0x19), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[0xA0]), 5), "HELLO");
}

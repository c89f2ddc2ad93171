#include "base/file_read.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/files/scratch_dir.h"

namespace {

const std::vector<uint8_t> kSentinel{1, 2, 3};

}  // namespace

TEST(FileRead, WholeFileWithBothReaders) {
    kvtest::ScratchDir dir;
    const std::string bytes("\x00\x01\xFFtext\r\n\x00", 9);
    const std::string path = dir.write("data.bin", bytes);
    const std::vector<uint8_t> expected(bytes.begin(), bytes.end());

    std::vector<uint8_t> out = kSentinel;
    std::string error;
    EXPECT_TRUE(kelvarune::read_file(path, out, error)) << error;
    EXPECT_EQ(out, expected);
    EXPECT_EQ(kelvarune::read_file(path), expected);
}

TEST(FileRead, EmptyFileIsAnEmptySuccess) {
    kvtest::ScratchDir dir;
    const std::string path = dir.write("empty.bin", "");
    std::vector<uint8_t> out = kSentinel;
    std::string error = "untouched";
    EXPECT_TRUE(kelvarune::read_file(path, out, error));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(error, "untouched");
    error = "untouched";
    EXPECT_TRUE(kelvarune::read_file(path, &error).empty());
    EXPECT_EQ(error, "untouched");
}

TEST(FileRead, FailuresAreNamedAndLeaveTheBufferAlone) {
    kvtest::ScratchDir dir;
    std::filesystem::create_directory(dir.file("folder"));
    const struct {
        std::string path;
        const char* startup;
        const char* asset;
    } cases[] = {
        {dir.file("missing.bin"), "could not open ", "open failed: "},
        {dir.file("folder"), "could not open ", "open failed: "},
        {"", "could not open ", "open failed: "},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out = kSentinel;
        std::string error;
        EXPECT_FALSE(kelvarune::read_file(c.path, out, error)) << c.path;
        EXPECT_EQ(error, c.startup + c.path);
        EXPECT_EQ(out, kSentinel);

        error.clear();
        EXPECT_TRUE(kelvarune::read_file(c.path, &error).empty());
        EXPECT_EQ(error, c.asset + c.path);
        EXPECT_TRUE(kelvarune::read_file(c.path).empty());
    }
}

/*
 * Checks the two forms of read_file: one fills a caller's buffer and returns success, the other
 * returns the bytes and reports trouble through an optional error string. Both have to return the
 * exact bytes of a regular file and refuse anything else. They word a failed open differently, so
 * the failure table holds a message for either form.
 */
#include "base/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/files/scratch_dir.h"

namespace {

// Put into the output buffer before a call: a success has to replace these bytes, and a failure
// has to leave them.
const std::vector<uint8_t> kSentinel{1, 2, 3};

}  // namespace

TEST(FileRead, WholeFileWithBothReaders) {
    kvtest::ScratchDir dir;
    // The explicit length is needed because the text begins with a zero byte, where a plain C
    // string would end. The \r\n shows that line ends come back unchanged.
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
    // A preset text shows that success does not write to the error string, not even to clear it.
    std::string error = "untouched";
    EXPECT_TRUE(kelvarune::read_file(path, out, error));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(error, "untouched");
    error = "untouched";
    // The returned vector is empty for an empty file and for a failure alike, so the error string
    // is what tells the two apart.
    EXPECT_TRUE(kelvarune::read_file(path, &error).empty());
    EXPECT_EQ(error, "untouched");
}

TEST(FileRead, FailuresAreNamedAndLeaveTheBufferAlone) {
    kvtest::ScratchDir dir;
    std::filesystem::create_directory(dir.file("folder"));
    // A FIFO nobody writes to would block an ordinary open for ever.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const std::string not_regular = " is not a regular file";
    const struct {
        std::string path;
        std::string startup;
        std::string asset;
    } cases[] = {
        {dir.file("missing.bin"), "could not open " + dir.file("missing.bin"), "open failed: " + dir.file("missing.bin")},
        {dir.file("folder"), dir.file("folder") + not_regular, dir.file("folder") + not_regular},
        {dir.file("fifo"), dir.file("fifo") + not_regular, dir.file("fifo") + not_regular},
        {"/dev/null", "/dev/null" + not_regular, "/dev/null" + not_regular},
        {"", "could not open ", "open failed: "},
    };
    // The folder, the FIFO and /dev/null exist, so they are refused for their kind; the missing
    // file and the empty path fail at the open.
    for (const auto& c : cases) {
        std::vector<uint8_t> out = kSentinel;
        std::string error;
        EXPECT_FALSE(kelvarune::read_file(c.path, out, error)) << c.path;
        EXPECT_EQ(error, c.startup);
        EXPECT_EQ(out, kSentinel);

        // Cleared so that the message checked next must come from the second form and not from the
        // call above.
        error.clear();
        EXPECT_TRUE(kelvarune::read_file(c.path, &error).empty());
        EXPECT_EQ(error, c.asset);
        EXPECT_TRUE(kelvarune::read_file(c.path).empty());
    }
}

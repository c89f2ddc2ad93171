/*
 * Checks how the launcher keeps its window size between runs. The file's path is derived from that
 * of the configuration, and width and height are stored there as two text lines. Reading and
 * writing share one range check: a bad value makes the reader return the default size of 1100 by
 * 880 and makes the writer leave the file untouched.
 */
#include <gtest/gtest.h>

#include "launcher/boot/launcher_window_file.h"
#include "support/files/scratch_dir.h"

namespace {

using kelvarune::launcher::launcher_window_file;
using kelvarune::launcher::read_launcher_window_file;
using kelvarune::launcher::write_launcher_window_file;

TEST(LauncherWindowFile, DimensionsAreWholeNumbersInRange) {
    // The range is 200 to 16384, both included, and 0 means unusable. Blanks and line ends after
    // the number are accepted, any other trailing text is not.
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"200", 200},     {"16384", 16384}, {"1500\r\n", 1500}, {"900 \t", 900}, {"199", 0},
                 {"16385", 0},     {"1500 # wide", 0}, {"", 0},          {"x12", 0},      {"-300", 0}};
    for (const auto& c : cases) EXPECT_EQ(launcher_window_dimension(c.text), c.expected) << '[' << c.text << ']';
    EXPECT_EQ(launcher_window_dimension(nullptr), 0);
}

TEST(LauncherWindowFile, LiesBesideTheConfiguration) {
    EXPECT_EQ(launcher_window_file("/opt/game/config.ini"), "/opt/game/launcher-window.ini");
    EXPECT_EQ(launcher_window_file("C:\\Games\\x/y\\config.ini"), "C:\\Games\\x/y\\launcher-window.ini");
    EXPECT_EQ(launcher_window_file("config.ini"), "launcher-window.ini");
    EXPECT_EQ(launcher_window_file(""), "");
    EXPECT_EQ(launcher_window_file(nullptr), "");
    // The configuration path has 1022 characters, but the longer file name would bring the result
    // to 1031. An empty string is returned instead of a cut path.
    EXPECT_EQ(launcher_window_file(("/" + std::string(1010, 'a') + "/config.ini").c_str()), "") << "too long";
}

TEST(LauncherWindowFile, OneBadSizeResetsBoth) {
    kvtest::ScratchDir dir;
    const std::string path = dir.file("launcher-window.ini");
    // In the first case the width of 1500 is valid but is dropped along with the height of 100, so
    // half a stored size is never used.
    const struct {
        const char* text;
        int w, h;
    } cases[] = {{"logical_width=1500\nlogical_height=100\n", 1100, 880},
                 {"logical_width=1500\nlogical_height=700\n", 1500, 700},
                 {"# only a comment\n", 1100, 880},
                 {"logical_width=1500 # wide\nlogical_height=700\n", 1100, 880}};
    for (const auto& c : cases) {
        dir.write("launcher-window.ini", c.text);
        const auto size = read_launcher_window_file(path);
        EXPECT_EQ(size.width, c.w) << c.text;
        EXPECT_EQ(size.height, c.h) << c.text;
    }
    EXPECT_EQ(read_launcher_window_file(dir.file("missing.ini")).width, 1100);
}

TEST(LauncherWindowFile, WritesOnlySizesInRange) {
    kvtest::ScratchDir dir;
    const std::string path = dir.file("launcher-window.ini");
    write_launcher_window_file(path, 1234, 800);
    const std::string written = "# Launcher dimensions in logical UI units.\nlogical_width=1234\nlogical_height=800\n";
    EXPECT_EQ(dir.read("launcher-window.ini"), written);
    // 150 is below the minimum of 200, so nothing is written, not even the valid height.
    write_launcher_window_file(path, 150, 800);
    EXPECT_EQ(dir.read("launcher-window.ini"), written) << "a window left too narrow keeps the old file";
}

}  // namespace

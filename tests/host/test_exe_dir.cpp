/*
 * Checks that the program's path comes from the running process and not from argv[0], and that
 * executable_dir returns its parent folder.
 */
#include "host/exe_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(ExeDir, NamesThisTestProgram) {
    const fs::path self = kelvarune::executable_path("ignored/argv0");
    EXPECT_EQ(self.filename(), "host_exe_dir");
    EXPECT_TRUE(self.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(self));
    EXPECT_EQ(kelvarune::executable_dir(nullptr), self.parent_path().string());
}

}  // namespace

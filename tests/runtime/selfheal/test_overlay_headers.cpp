// The overlay headers the program carries: written into a cache folder as the source tree holds
// them, a stale copy replaced, and a copy others could change, or a folder that cannot hold them,
// refused with the reason.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/selfheal/overlay_headers.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kvtest::ScratchDir;

constexpr const char* kMain = "include/src/runtime/overlay_runtime_arm.h";

// Reads a file named relative to the source root, byte for byte, and returns it as a string so
// that it compares directly with what a scratch folder's read gives.
std::string tree_file(const std::string& path) {
    const std::vector<uint8_t> bytes = kvtest::read_bytes(std::string(KV_SOURCE_DIR) + "/" + path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(OverlayHeaders, AreWrittenAsTheSourceTreeHoldsThem) {
    ScratchDir dir;
    std::string include_dir, error;
    ASSERT_TRUE(kelvarune::write_overlay_headers(dir.path(), &include_dir, &error)) << error;
    EXPECT_EQ(include_dir, dir.file("include/src/runtime"));
    EXPECT_TRUE(dir.exists(kMain));
    size_t count = 0;
    const kelvarune::OverlayHeaderFile* files = kelvarune::overlay_header_files(&count);
    // An empty table would let the loop below pass without comparing a single file.
    ASSERT_GT(count, 0u);
    for (size_t i = 0; i < count; ++i) {
        // One table path serves both sides: src/runtime/overlay_runtime_arm.h is read from the
        // source root and from the same path below include/ in the cache folder.
        EXPECT_EQ(dir.read(std::string("include/") + files[i].path), tree_file(files[i].path)) << files[i].path;
    }
}

TEST(OverlayHeaders, AStaleCopyIsReplacedAndAnUnsafeOneRefused) {
    struct Case {
        // Runs between two writes to the same folder, so the second write meets a cache that was
        // good and has since changed.
        const char* label;
        std::function<void(const ScratchDir& dir)> spoil;
        std::string error;  // prefix, "" for success
    };
    // The second case leaves the contents alone and sets mode 0666, so its refusal comes from the
    // permissions and not from stale text.
    const Case cases[] = {
        {"stale copy", [](const ScratchDir& d) { d.write(kMain, "/* old */\n"); }, ""},
        {"copy writable by others",
         [](const ScratchDir& d) { chmod(d.file(kMain).c_str(), 0666); },
         "refusing "},
        {"no folder can be made",
         [](const ScratchDir& d) {
             // The folder has to go first, since a plain file cannot take the name of an existing
             // directory. With a file called include in place, no subfolder can be made below it.
             fs::remove_all(d.file("include"));
             d.write("include", "");
         },
         "cannot write "},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::string include_dir, error;
        ASSERT_TRUE(kelvarune::write_overlay_headers(dir.path(), &include_dir, &error)) << c.label << ": " << error;
        c.spoil(dir);
        // The first write filled this in. Left as it was, the old path would hide whether a
        // refused write sets it.
        include_dir.clear();
        const bool ok = kelvarune::write_overlay_headers(dir.path(), &include_dir, &error);
        EXPECT_EQ(ok, c.error.empty()) << c.label << ": " << error;
        if (ok) {
            EXPECT_EQ(dir.read(kMain), tree_file("src/runtime/overlay_runtime_arm.h")) << c.label;
        } else {
            // A search that may only match at position 0 is a prefix test: it gives 0 for a text
            // that starts with the prefix and npos otherwise. The rest of the message is printed
            // on failure but not compared.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.label << ": " << error;
            EXPECT_EQ(include_dir, "") << c.label;
        }
    }
}

}  // namespace

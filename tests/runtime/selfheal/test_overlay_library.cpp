// Loading a built overlay: each way a library can be wrong, with a tiny library that shows it,
// the error it gives and whether the cache file survives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "overlay_fixture.h"
#include "runtime/selfheal/overlay_emit.h"
#include "runtime/selfheal/overlay_platform.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kvtest;

constexpr uint32_t kPc = 0x08000124;

constexpr const char* kExport = "__attribute__((visibility(\"default\"))) ";

// Source for the version export. The runtime side expects 7, so 7 builds an acceptable library and
// 5 or 6 a stale one.
std::string abi(unsigned version) {
    return std::string(kExport) + "unsigned overlay_abi(void) { return " + std::to_string(version) + "u; }\n";
}
// overlay_init only stores the pointer it is given and overlay_seen hands it back, so a test can
// tell which table arrived. A null table is therefore no problem for these libraries.
const std::string kInit = std::string(kExport) +
                          "const void* g_seen; void overlay_init(const void* cb) { g_seen = cb; }\n"
                          "const void* overlay_seen(void) { return g_seen; }\n";
// The function name is kPc in eight hex digits, 0x08000124 giving func_08000124; the two must
// change together. The counter shows from outside that the function ran.
const std::string kFunc = std::string(kExport) + "int g_calls; void func_08000124(void) { ++g_calls; }\n";

struct LibraryCase {
    const char* label;
    std::string source;  // empty: a file that is no library at all
    std::string error;   // "%s" stands for the path
    // Whether the file is still on disk after the failed load.
    bool kept;
};

// Fills in the first "%s" only, replacing its two characters; a text without one comes back
// unchanged.
std::string with_path(std::string text, const std::string& path) {
    const size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, path);
}

TEST(OverlayLibrary, EachFaultGivesItsErrorAndKeepsOrDeletesTheFile) {
    // Each source has one part wrong or left out, so one fault decides the result. A library
    // without a version export is reported as version 0 and deleted like version 6, while a
    // missing init or function is an error that leaves the file in place.
    const LibraryCase cases[] = {
        {"version 6", abi(6) + kInit + kFunc,
         "ABI mismatch in %s (dll=6 runtime=7) \xE2\x80\x94 rejecting + deleting stale cache entry", false},
        {"no version", kInit + kFunc,
         "ABI mismatch in %s (dll=0 runtime=7) \xE2\x80\x94 rejecting + deleting stale cache entry", false},
        {"no init", abi(7) + kFunc, "no overlay_init in %s", true},
        {"no function", abi(7) + kInit, "no func_08000124 export in %s", true},
    };
    ScratchDir dir;
    for (const LibraryCase& c : cases) {
        // The label makes a separate file for each case, so a library that an earlier case loaded
        // or deleted cannot affect the next.
        const std::string path = dir.file(std::string(c.label) + ".so");
        // An empty result means that the build succeeded; any other text fails the test here,
        // before the load is judged.
        ASSERT_EQ(build_tiny_library(c.source, path), "") << c.label;
        void* module = nullptr;
        kelvarune::OverlayFn fn = nullptr;
        std::string error;
        EXPECT_FALSE(kelvarune::load_and_resolve(path, kPc, nullptr, &module, &fn, &error)) << c.label;
        EXPECT_EQ(error, with_path(c.error, path)) << c.label;
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st) == 0, c.kept) << c.label;
        // The caller gets no module handle from a failed load, even where the file opened as a
        // library and the fault was found afterwards, so it has nothing to close.
        EXPECT_EQ(module, nullptr) << c.label;
    }
}

TEST(OverlayLibrary, AFileThatIsNoLibraryIsKeptAndNamed) {
    ScratchDir dir;
    const std::string path = dir.write("junk.so", "not a shared library");
    void* module = nullptr;
    kelvarune::OverlayFn fn = nullptr;
    std::string error;
    EXPECT_FALSE(kelvarune::load_and_resolve(path, kPc, nullptr, &module, &fn, &error));
    // Only the beginning is compared, because the text after "failed: " comes from the system's
    // loader and varies between systems.
    EXPECT_EQ(error.rfind("LoadLibrary(" + path + ") failed: ", 0), 0u) << error;
    EXPECT_TRUE(dir.exists("junk.so"));
    // Without an error text the stale library is still removed.
    const std::string stale = dir.file("stale.so");
    ASSERT_EQ(build_tiny_library(abi(5) + kInit + kFunc, stale), "");
    // The error pointer may be null, and the version check deletes the file all the same.
    EXPECT_FALSE(kelvarune::load_and_resolve(stale, kPc, nullptr, &module, &fn, nullptr));
    EXPECT_FALSE(dir.exists("stale.so"));
}

TEST(OverlayLibrary, AGoodLibraryGetsTheTableBeforeItsFunctionIsFound) {
    ScratchDir dir;
    const std::string path = dir.file("good.so");
    ASSERT_EQ(build_tiny_library(abi(7) + kInit + kFunc, path), "");
    void* module = nullptr;
    kelvarune::OverlayFn fn = nullptr;
    std::string error;
    const GbaOverlayCallbacks* table = kelvarune::overlay_runtime_callbacks();
    ASSERT_TRUE(kelvarune::load_and_resolve(path, kPc, table, &module, &fn, &error)) << error;
    ASSERT_NE(fn, nullptr);
    // The lookup gives an untyped address, so the test casts it to the signature that kInit
    // declares before calling it.
    const auto seen = reinterpret_cast<const void* (*)()>(kelvarune::library_symbol(module, "overlay_seen"));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen(), table);
    fn();
    // For a variable the symbol is the address of the library's own copy, so this reads the
    // counter that the single call to fn raised from 0 to 1.
    EXPECT_EQ(*static_cast<int*>(kelvarune::library_symbol(module, "g_calls")), 1);
    EXPECT_EQ(table->abi_version, 7u);
    EXPECT_EQ(table->abi_reserved, 0u);
}

}  // namespace

// The back end init chooses from KELVARUNE_HEAL_BACKEND and, when that names none, from a scan
// of PATH for a gcc-compatible compiler. The scan's answer lasts for the process, so each case
// runs init in a fresh process of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "runtime/selfheal/overlay_loader.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A folder whose path has exactly `length` characters, holding an empty file `program`.
std::string folder_of_length(const kvtest::ScratchDir& root, size_t length, const std::string& program) {
    std::string path = root.path();
    while (path.size() < length) {
        const size_t left = length - path.size() - 1;
        // Names stay below the file system's limit and never leave a one-character remainder.
        const size_t part = left > 200 ? (left - 200 < 2 ? 150 : 200) : left;
        path += "/" + std::string(part, 'p');
    }
    fs::create_directories(path);
    if (!program.empty()) std::fclose(std::fopen((path + "/" + program).c_str(), "wb"));
    return path;
}

struct BackendCase {
    const char* name;
    const char* backend;  // KELVARUNE_HEAL_BACKEND, null for unset
    std::string path;
    const char* chosen;
};

// Runs init and exits 0 when its status line names the expected back end.
[[noreturn]] void init_and_check(const BackendCase& c, const std::string& cache) {
    setenv("PATH", c.path.c_str(), 1);
    if (c.backend) {
        setenv("KELVARUNE_HEAL_BACKEND", c.backend, 1);
    } else {
        unsetenv("KELVARUNE_HEAL_BACKEND");
    }
    testing::internal::CaptureStdout();
    kelvarune::overlay_loader_init(cache, "abc", nullptr);
    const std::string line = testing::internal::GetCapturedStdout();
    kelvarune::overlay_loader_shutdown();
    const bool ok = line.find(std::string("backend=") + c.chosen + " ") != std::string::npos;
    if (!ok) std::fprintf(stderr, "%s", line.c_str());
    std::fflush(stderr);
    _exit(ok ? 0 : 1);
}

TEST(SelfHealBackend, ChosenByTheSwitchOrByAScanOfPath) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kvtest::ScratchDir root, cache;
    const std::string gxx = folder_of_length(root, root.path().size() + 4, "g++");
    const std::string clang = root.path() + "/clang-only";
    const std::string empty = root.path() + "/empty";
    fs::create_directories(clang);
    fs::create_directories(empty);
    std::fclose(std::fopen((clang + "/clang").c_str(), "wb"));
    const BackendCase cases[] = {
        {"an entry of 479 characters is tried", nullptr, folder_of_length(root, 479, "g++"), "gcc"},
        {"an entry of 480 characters is skipped", nullptr, folder_of_length(root, 480, "g++"), "tcc"},
        {"an empty PATH", nullptr, "", "tcc"},
        {"empty entries are skipped", nullptr, ":" + empty + "::" + clang + ":", "gcc"},
        {"no compiler on PATH", nullptr, empty, "tcc"},
        {"an unknown name is automatic", "clang", gxx, "gcc"},
        {"an unknown name without a compiler", "clang", empty, "tcc"},
        {"gcc", "gcc", empty, "gcc"},
        {"tcc", "tcc", gxx, "tcc"},
        {"auto-no-gcc", "auto-no-gcc", gxx, "tcc"},
    };
    for (const BackendCase& c : cases) {
        EXPECT_EXIT(init_and_check(c, cache.path()), testing::ExitedWithCode(0), "") << c.name;
    }
}

}  // namespace

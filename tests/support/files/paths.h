#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

std::string testrom(const std::string& relative);  // under the outside test-ROM folder
// The full path of `relative` under the test-ROM folder when that file is missing, else empty.
std::string missing_testrom(const std::string& relative);
// KV_REQUIRE_TESTROMS=1 (set by CI) turns a missing outside file into a failure.
bool testroms_required();
std::string guest(const std::string& name);        // built guest program <name>.gba
std::vector<uint8_t> read_bytes(const std::string& path);

}  // namespace kvtest

// Skips the running test with one line naming the missing outside file (a clone elsewhere has
// no test-ROM folder), or fails it when the outside files are required.
#define KV_REQUIRE_TESTROM(relative)                                                         \
    do {                                                                                     \
        const std::string kv_missing = kvtest::missing_testrom(relative);                    \
        if (kv_missing.empty()) break;                                                       \
        if (kvtest::testroms_required()) FAIL() << "missing outside test file " << kv_missing; \
        GTEST_SKIP() << "missing outside test file " << kv_missing;                          \
    } while (0)

#pragma once
// Reads "GFP1" fingerprint files and compares two runs record by record. The report of a
// difference reads like a diff: the first differing instruction, then its fields side by side
// with '*' on each row that differs.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/diagnostics/runtime_fingerprint.h"

namespace kvtest {

// The whole file, checked: magic, record size 80 and a count that matches the length.
bool read_gfp1(const std::string& path, std::vector<RuntimeInsnFingerprint>* out, std::string* error);

struct FingerprintDiff {
    uint64_t differences = 0;  // differing records, plus the surplus of the longer run
    uint64_t first = 0;        // index of the first differing record, when there is one
    std::string report;        // empty when the runs agree
};

struct FingerprintDiffOptions {
    bool compare_cycles = true;
};

FingerprintDiff diff_fingerprints(const std::vector<RuntimeInsnFingerprint>& a,
                                  const std::vector<RuntimeInsnFingerprint>& b,
                                  FingerprintDiffOptions options = {});

// Reads both files; a file that does not read is reported as the difference.
FingerprintDiff diff_fingerprint_files(const std::string& a, const std::string& b,
                                       FingerprintDiffOptions options = {});

}  // namespace kvtest

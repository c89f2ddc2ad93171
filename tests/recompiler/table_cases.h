#pragma once
// Word-table cases of the finder_tables guest program, shared by the detection test and the
// report test that runs with KELVARUNE_JT_REPORT set.
#include <cstdio>
#include <string>
#include <vector>

#include "guest_fixture.h"

namespace kvtest {

struct TableSeed {
    const char* label;
    kelvarune::CpuMode mode;
};

struct WordTableCase {
    const char* function;
    kelvarune::CpuMode mode;
    const char* data_label;  // marked as a one-word data range first, or null
    const char* base;
    const char* site;
    bool exchange;
    unsigned bound;
    unsigned got;
    const char* verdict;
    std::vector<TableSeed> seeds;  // seeded entries, in entry order
};

inline const std::vector<WordTableCase>& word_table_cases() {
    using kelvarune::CpuMode;
    static const std::vector<WordTableCase> cases = {
        {"arm_bounded", CpuMode::Arm, nullptr, "word_table", "arm_bounded_site", true, 5, 5, "EMIT",
         {{"arm_case0", CpuMode::Arm}, {"arm_case1", CpuMode::Arm}, {"arm_case2", CpuMode::Arm},
          {"thumb_case", CpuMode::Thumb}, {"arm_default", CpuMode::Arm}}},
        {"arm_unbounded", CpuMode::Arm, nullptr, "short_table", "arm_unbounded_site", false, 0, 1, "reject", {}},
        {"arm_overlap", CpuMode::Arm, "overlap_table", "overlap_table", "arm_overlap_site", false, 0, 0, "overlap",
         {}},
        {"thumb_veneer", CpuMode::Thumb, nullptr, "veneer_table", "thumb_veneer_site", true, 2, 2, "EMIT",
         {{"thumb_case", CpuMode::Thumb}, {"arm_case0", CpuMode::Arm}}},
    };
    return cases;
}

// Traces the case's function in a new finder.
inline kelvarune::FunctionFinder trace_case(const GuestFixture& fx, const WordTableCase& c) {
    kelvarune::FunctionFinder f = fx.finder();
    if (c.data_label) f.add_data_range(fx.at(c.data_label), fx.at(c.data_label) + 4, "marked");
    f.discover_one(fx.at(c.function), c.mode, "", 0, false);
    return f;
}

inline std::string expected_report(const GuestFixture& fx, const WordTableCase& c) {
    char line[160];
    std::snprintf(line, sizeof line, "[jt] base=0x%08X site=0x%08X %-6s bound=%-4s want=%u got=%u -> %s\n",
                  fx.at(c.base), fx.at(c.site), c.exchange ? "BX" : "MOVpc", c.bound ? "yes" : "no", c.bound,
                  c.got, c.verdict);
    return line;
}

}  // namespace kvtest

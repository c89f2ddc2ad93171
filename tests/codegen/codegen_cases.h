/*
 * Builds one-instruction cases for the differential tables and turns the runner's text report into
 * a test result. A table takes a case from arm_case or thumb_case, overrides the registers and
 * wait states it cares about, and hands the list to a runner whose report goes through agree.
 * Suites derived from CompilerParam run once for each C compiler.
 */
#pragma once
// Shared pieces of the code generator's differential tables.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/machine/codegen_runner.h"

namespace kvtest {

inline constexpr uint32_t kUser = 0x10;
inline constexpr uint32_t kIrq = 0x12;
inline constexpr uint32_t kSvc = 0x13;
inline constexpr uint32_t kSystem = 0x1F;
inline constexpr uint32_t kFlagC = 1u << 29;
inline constexpr uint32_t kFlagV = 1u << 28;
inline constexpr uint32_t kThumbBit = 0x20;
inline constexpr uint16_t kGameWaits = 0x4317;  // ROM 3/1 with the prefetch buffer on

inline CodegenCase arm_case(const std::string& label, uint32_t address, uint32_t word, uint32_t cpsr = kUser) {
    CodegenCase c;
    c.label = label;
    c.code = {arm_at(address, word)};
    c.start.cpsr = cpsr;
    // R15 starts at the instruction's own address, without the pipeline's lead.
    c.start.R[15] = address;
    return c;
}

inline CodegenCase thumb_case(const std::string& label, uint32_t address, uint16_t half, uint32_t cpsr = kUser) {
    CodegenCase c;
    c.label = label;
    c.code = {thumb_at(address, half)};
    // Callers pass just mode and flags; the T bit is added here.
    c.start.cpsr = cpsr | kThumbBit;
    c.start.R[15] = address;
    return c;
}

// Passes on an empty report, else fails with it.
inline ::testing::AssertionResult agree(const std::string& report) {
    if (report.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << report;
}

class CompilerParam : public ::testing::TestWithParam<CCompiler> {};

inline std::string compiler_param_name(const ::testing::TestParamInfo<CCompiler>& info) {
    // Test names may hold only letters, digits and underscores, so "g++" would be refused.
    return info.param == CCompiler::Tcc ? "tcc" : "gxx";
}

#define KV_INSTANTIATE_COMPILERS(suite) \
    INSTANTIATE_TEST_SUITE_P(Compilers, suite, ::testing::Values(CCompiler::Tcc, CCompiler::Gxx), compiler_param_name)

}  // namespace kvtest

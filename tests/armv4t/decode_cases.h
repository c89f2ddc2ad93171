#pragma once
// Table rows for the decoder tests: a code unit at an address and the text of its record.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "armv4t/arm_ir.h"
#include "instr_fields.h"

namespace kvtest {

struct DecodeCase {
    uint32_t code;  // an ARM word or a Thumb halfword
    uint32_t addr;
    const char* what;
    const char* fields;  // every non-zero field but addr, raw and thumb
};

using DecodeFn = armv4t::Instr (*)(uint32_t code, uint32_t addr);

inline void expect_decoded(const DecodeCase* cases, size_t count, DecodeFn decode, int thumb) {
    for (size_t i = 0; i < count; ++i) {
        const DecodeCase& c = cases[i];
        const armv4t::Instr in = decode(c.code, c.addr);
        EXPECT_EQ(kvtest::instr_fields(in), c.fields)
            << c.what << " (0x" << std::hex << c.code << ") " << armv4t::format_ir(in);
        EXPECT_EQ(in.addr, c.addr) << c.what;
        EXPECT_EQ(in.raw, c.code) << c.what;
        EXPECT_EQ(in.thumb, thumb) << c.what;
    }
}

}  // namespace kvtest

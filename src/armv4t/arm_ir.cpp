#include "armv4t/arm_ir.h"

#include "armv4t/ir_ops.h"

namespace armv4t {

const char* cond_text(Cond cond) {
    static constexpr const char* texts[16] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc",
                                              "hi", "ls", "ge", "lt", "gt", "le", "",   "nv"};
    const auto index = static_cast<uint8_t>(cond);
    return index < 16 ? texts[index] : "??";
}

const char* ir_op_name(IrOp op) {
    const OpInfo* info = op_info(static_cast<uint16_t>(op));
    return info ? info->name : "?";
}

int instr_cycle_base(IrOp op) {
    const OpInfo* info = op_info(static_cast<uint16_t>(op));
    return info ? info->cycle_base : 1;
}

bool next_fetch_nonsequential(IrOp op) {
    const OpInfo* info = op_info(static_cast<uint16_t>(op));
    return info && info->nonsequential_after;
}

namespace {

// True when the bits above `low_bits` are all zero, or (signed) all one.
bool upper_uniform(uint32_t value, unsigned low_bits, bool is_signed) {
    const uint32_t upper = value >> low_bits;
    const uint32_t ones = 0xFFFFFFFFu >> low_bits;
    return upper == 0 || (is_signed && upper == ones);
}

}  // namespace

int mul_wait_cycles(uint32_t operand, bool is_signed, uint32_t extra) {
    // The multiplier retires 8 bits of Rs per cycle and stops early once the rest is all
    // zeros (or, signed, all ones).
    int m = 4;
    for (unsigned bytes = 3; bytes >= 1; --bytes) {
        if (upper_uniform(operand, 8 * bytes, is_signed)) m = static_cast<int>(bytes);
    }
    return static_cast<int>(extra) + m;
}

}  // namespace armv4t

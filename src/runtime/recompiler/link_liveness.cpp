#include <unordered_set>

#include "armv4t/arm_decode.h"
#include "armv4t/instr_shapes.h"
#include "armv4t/thumb_decode.h"
#include "runtime/recompiler/emit_function.h"
#include "runtime/recompiler/image_decode.h"

namespace kelvarune {
namespace {

using namespace armv4t::shapes;
using armv4t::Instr;
using armv4t::IrOp;

constexpr uint32_t kScanBudget = 256;
constexpr uint32_t kBiosEnd = 0x4000;

bool in_cartridge(uint32_t a) { return a >= 0x08000000u && a <= 0x0DFFFFFFu; }

bool lists_lr(const Instr& ins) { return (ins.block.rlist & (1u << 14)) != 0; }

bool reads_lr(const Instr& ins) {
    if (is_alu(ins)) {
        const armv4t::Op2& o = ins.op2;
        const bool rn_read = !is_op(ins, IrOp::Mov) && !is_op(ins, IrOp::Mvn) && ins.rn == 14;
        return rn_read || (o.is_reg && (o.rm == 14 || (o.shift_by_reg && o.shift_amount == 14)));
    }
    if (is_single_transfer(ins)) {
        return ins.mem.rn == 14 || (ins.mem.reg_offset && ins.mem.rm == 14) || (is_store(ins) && ins.rd == 14);
    }
    if (is_block_transfer(ins.op)) {
        return ins.block.rn == 14 || ins.block.psr || (is_op(ins, IrOp::Stm) && lists_lr(ins));
    }
    if (is_swap(ins.op)) return ins.rn == 14 || ins.rm == 14;
    if (is_multiply(ins.op)) return ins.rd == 14 || ins.rn == 14 || ins.rs == 14 || ins.rm == 14;
    return false;
}

// Called once reads_lr said no, which every multiply into R14 answers yes.
bool writes_lr(const Instr& ins) {
    if (!is_always(ins)) return false;
    if (writes_rd(ins) && ins.rd == 14) return true;
    return is_op(ins, IrOp::Ldm) && lists_lr(ins);
}

bool leaves_the_scan(const Instr& ins) {
    return ins.is_branch || ins.pc_is_dest || is_op(ins, IrOp::BlLo) || is_op(ins, IrOp::Bx) || is_op(ins, IrOp::Blx) ||
           is_op(ins, IrOp::Swi) || is_op(ins, IrOp::Msr);
}

struct Scan {
    const uint8_t* image;
    uint64_t size;
    uint32_t base;
    bool thumb;
    std::unordered_set<uint32_t> visited;
    uint32_t budget = kScanBudget;

    bool dead_from(uint32_t address);
};

bool Scan::dead_from(uint32_t address) {
    const uint32_t step = thumb ? 2 : 4;
    for (;;) {
        if (!visited.insert(address).second) return true;  // a loop without a read
        if (budget == 0 || (!in_cartridge(address) && address >= kBiosEnd)) return false;
        --budget;
        Instr ins;
        if (!decode_image_instr(image, size, base, address, thumb, ins) || ins.is_undefined || is_op(ins, IrOp::Und))
            return false;
        const bool always = is_always(ins);
        if (is_op(ins, IrOp::Bl)) return always;
        if (is_op(ins, IrOp::BlHi)) return true;
        if (is_op(ins, IrOp::B)) {
            if (always) {
                address = ins.target;
                continue;
            }
            if (!dead_from(ins.target)) return false;
            address += step;
            continue;
        }
        if (leaves_the_scan(ins) || reads_lr(ins)) return false;
        if (writes_lr(ins)) return true;
        address += step;
    }
}

}  // namespace

bool decode_image_at(const uint8_t* image, uint64_t image_size, uint32_t image_base, uint32_t address, bool thumb,
                     uint32_t decode_address, armv4t::Instr& out) {
    const uint64_t width = thumb ? 2 : 4;
    if (!image || address < image_base) return false;
    const uint64_t offset = address - image_base;
    if (offset + width > image_size) return false;
    const uint8_t* p = image + offset;
    if (thumb) {
        out = armv4t::ThumbDecoder::decode(static_cast<uint16_t>(p[0] | p[1] << 8), decode_address);
    } else {
        out = armv4t::ArmDecoder::decode(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24,
                                         decode_address);
    }
    return true;
}

bool link_register_dead_at(const uint8_t* image, uint64_t image_size, uint32_t image_base, uint32_t address, bool thumb) {
    if (!image || (!in_cartridge(address) && address >= kBiosEnd)) return false;
    Scan scan{image, image_size, image_base, thumb, {}};
    return scan.dead_from(address & ~1u);
}

}  // namespace kelvarune

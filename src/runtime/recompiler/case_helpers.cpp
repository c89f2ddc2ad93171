#include <array>
#include <cstddef>

#include "runtime/recompiler/function_trace.h"

namespace kelvarune {

// The compiler's Thumb switch helpers (libgcc's __gnu_thumb1_case_*), known by their code. Each
// is called with BL, the index in R0 and its table right after the call, and leaves by a jump to
// the case: the table's entries count halfwords from the return address, or bytes from it
// rounded up to a word for the word table.
struct CaseHelper {
    uint8_t entry_size;
    bool is_signed;
    bool word_table;
    uint8_t length;
    std::array<uint16_t, 11> code;
};

namespace {

constexpr CaseHelper kCaseHelpers[] = {
    {1, false, false, 9, {0xB402, 0x4671, 0x0849, 0x0049, 0x5C09, 0x0049, 0x448E, 0xBC02, 0x4770}},
    {1, true, false, 9, {0xB402, 0x4671, 0x0849, 0x0049, 0x5609, 0x0049, 0x448E, 0xBC02, 0x4770}},
    {2, false, false, 10, {0xB403, 0x4671, 0x0849, 0x0040, 0x0049, 0x5A09, 0x0049, 0x448E, 0xBC03, 0x4770}},
    {2, true, false, 10, {0xB403, 0x4671, 0x0849, 0x0040, 0x0049, 0x5E09, 0x0049, 0x448E, 0xBC03, 0x4770}},
    {4, false, true, 11, {0xB403, 0x4671, 0x3102, 0x0889, 0x0080, 0x0089, 0x5808, 0x1840, 0x4686, 0xBC03, 0x46F7}},
};

uint32_t sign_extend(uint32_t value, uint32_t bytes) {
    const uint32_t shift = 32 - 8 * bytes;
    return static_cast<uint32_t>(static_cast<int32_t>(value << shift) >> shift);
}

}  // namespace

const CaseHelper* FunctionTrace::case_helper_at(uint32_t address) const {
    for (const CaseHelper& h : kCaseHelpers) {
        if (!f_.can_read_at(address, 2u * h.length)) continue;
        bool same = true;
        for (uint32_t i = 0; i < h.length && same; ++i) same = f_.read_u16(address + 2 * i) == h.code[i];
        if (same) return &h;
    }
    return nullptr;
}

// A call of a case helper whose index in R0 has a bound: every case is a target, and the table
// after the call is not code, so no return address is handed on.
bool FunctionTrace::case_table_call(const armv4t::Instr& hi) {
    uint32_t helper = 0;
    const RegisterFacts& index = regs_[0];
    if (!call_target(hi, &helper) || !index.bounded || index.bound_generation != generation_) return false;
    const CaseHelper* h = case_helper_at(helper);
    if (!h) return false;
    const uint32_t ret = hi.addr + 4;
    const uint32_t base = h->word_table ? (ret + 3) & ~3u : ret;
    for (uint32_t i = 0; i <= index.bound; ++i) {
        const uint32_t at = base + i * h->entry_size;
        if (!f_.can_read_at(at, h->entry_size)) break;
        const uint32_t raw = h->entry_size == 1 ? f_.read_u16(at & ~1u) >> (8 * (at & 1u))
                                                : h->entry_size == 2 ? f_.read_u16(at) : f_.read_u32(at);
        const uint32_t mask = h->entry_size == 4 ? ~0u : (1u << (8 * h->entry_size)) - 1;
        const uint32_t entry = h->is_signed ? sign_extend(raw & mask, h->entry_size) : raw & mask;
        add_target(h->word_table ? base + entry : base + 2 * entry, CpuMode::Thumb);
    }
    return true;
}

}  // namespace kelvarune

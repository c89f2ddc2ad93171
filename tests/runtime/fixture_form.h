/*
 * Shorthands for the hand-written translations of the dispatch fixtures. Each expands to the
 * steps that translated code performs, in the translator's order; the fixtures spell out every
 * instruction's body, tick and control transfer themselves.
 */
#ifndef KVTEST_FIXTURE_FORM_H
#define KVTEST_FIXTURE_FORM_H

#include "runtime/dispatch_tables.h"
#include "runtime/runtime_arm.h"

/* Steps 1-4 of an instruction: resume label, R15, yield check, fingerprint. A function's first
   instruction is never a resume target and carries no label. */
#define KV_BEGIN(x)                                  \
    g_cpu.r[15] = 0x##x##u;                          \
    if (runtime_should_yield()) return;              \
    if (g_runtime_insn_trace) runtime_insn_fp();
#define KV_AT(x) \
    L_##x:       \
    KV_BEGIN(x)
#define KV_RESUME(x)             \
    case 0x##x##u:               \
        g_runtime_resume_pc = 0; \
        goto L_##x;
#define KV_CPSR_T 0x20u
#define KV_CPSR_C (1u << 29)

static inline uint32_t kv_carry(void) { return (g_cpu.cpsr & KV_CPSR_C) ? 1u : 0u; }

static inline void kv_set_thumb(uint32_t on) {
    g_cpu.cpsr = on ? (g_cpu.cpsr | KV_CPSR_T) : (g_cpu.cpsr & ~KV_CPSR_T);
}

static inline int kv_user_or_system(void) {
    const uint32_t mode = g_cpu.cpsr & 0x1Fu;
    return mode == 0x10u || mode == 0x1Fu;
}

/* The non-sequential and sequential fetch bytes of a branch target, in the target's state. */
static inline uint32_t kv_refill(uint32_t target, uint32_t thumb) {
    uint32_t region;
    if (target > 0x0FFFFFFFu) return 0;
    region = target >> 24;
    if (thumb) return (uint32_t)g_runtime_waits.nonseq16[region] + g_runtime_waits.seq16[region];
    return (uint32_t)g_runtime_waits.nonseq32[region] + g_runtime_waits.seq32[region];
}

/* Data cycles d of an access at addr, plus the cartridge prefetch correction while it runs. */
static inline uint32_t kv_data(uint32_t d, uint32_t addr, uint32_t pc, int thumb) {
    if (g_runtime_waits.prefetch_enabled && addr < 0x08000000u) d += runtime_prefetch_stall_delta(d, pc, thumb);
    return d;
}

static inline uint32_t kv_ror(uint32_t v, uint32_t n) { return n ? (v >> n) | (v << (32u - n)) : v; }

static inline uint32_t kv_ldr(uint32_t addr) { return kv_ror(bus_read_u32(addr & ~3u), 8u * (addr & 3u)); }

static inline uint32_t kv_ldrh(uint32_t addr) { return kv_ror(bus_read_u16(addr & ~1u), 8u * (addr & 1u)); }

static inline void kv_str(uint32_t pc, uint32_t addr, uint32_t value) {
    if (g_runtime_trace_enabled) runtime_trace_event(4u, pc, addr & ~3u, value, 4u);
    bus_write_u32(addr & ~3u, value);
}

static inline void kv_strh(uint32_t pc, uint32_t addr, uint32_t value) {
    if (g_runtime_trace_enabled) runtime_trace_event(4u, pc, addr & ~1u, value & 0xFFFFu, 2u);
    bus_write_u16(addr & ~1u, (uint16_t)value);
}

/* Block store of the listed registers at ascending words from `start`; the data cycles, the
   first access non-sequential and the rest sequential. */
static inline uint32_t kv_stm(uint32_t pc, uint32_t start, uint32_t list) {
    uint32_t cycles = 0, addr = start, r;
    for (r = 0; r < 16; ++r) {
        if (!(list & (1u << r))) continue;
        cycles += runtime_mem_cycles(addr, 4u, addr != start);
        kv_str(pc, addr, g_cpu.r[r]);
        addr += 4u;
    }
    return cycles;
}

/* Block load; a word for R15 goes to *pc_word. */
static inline uint32_t kv_ldm(uint32_t start, uint32_t list, uint32_t* pc_word) {
    uint32_t cycles = 0, addr = start, r;
    for (r = 0; r < 16; ++r) {
        uint32_t word;
        if (!(list & (1u << r))) continue;
        cycles += runtime_mem_cycles(addr, 4u, addr != start);
        word = bus_read_u32(addr & ~3u);
        if (r == 15)
            *pc_word = word;
        else
            g_cpu.r[r] = word;
        addr += 4u;
    }
    return cycles;
}

static inline uint32_t kv_popcount(uint32_t list) {
    uint32_t n = 0;
    for (; list; list &= list - 1u) ++n;
    return n;
}

/* One translated function of a fixture, with the opcodes that pin it to the guest image. */
typedef struct FixtureFunction {
    const char* name;
    uint32_t entry;
    uint32_t last; /* address of its last instruction */
    uint8_t thumb;
    TranslatedFn fn;
    uint32_t entry_opcode;
    uint32_t last_opcode;
} FixtureFunction;

#endif

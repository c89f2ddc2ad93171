/*
 * The header that emitted C text of translated functions is compiled with.
 *
 * It builds on the generated-code interface (runtime_arm.h) and adds the few names the code
 * generator writes that the execution core has no function for. It has two forms:
 *
 * - code compiled into the program defines KELVARUNE_DIRECT_RUNTIME before including it and
 *   calls the runtime directly (the program itself includes it so, for the table type);
 * - self-heal overlays (the default, as their sources define nothing) reach every runtime
 *   function and global through the GbaOverlayCallbacks table whose address the program hands
 *   to overlay_init, held in the overlay's own g_ovl.
 *
 * Compiles as C11 (gcc and tcc) and as C++17. Translated functions return void, so the tail
 * forms make their call and then return without a value.
 */
#ifndef KELVARUNE_OVERLAY_RUNTIME_ARM_H
#define KELVARUNE_OVERLAY_RUNTIME_ARM_H

#include "runtime_arm.h"

#define KELVARUNE_OVERLAY_ABI 7u

/* 52 slots of 8 bytes shared with separately built libraries: order and widths are fixed. */
typedef struct GbaOverlayCallbacks {
    uint32_t abi_version; /* slot 0: the interface version in the low half, zero above */
    uint32_t abi_reserved;
    ArmCpuState* cpu;
    uint32_t* insn_trace;
    uint64_t* cycles;
    uint32_t* break_pc;
    uint32_t (*read_u32)(uint32_t address);
    uint32_t (*read_u16)(uint32_t address);
    uint32_t (*read_u8)(uint32_t address);
    void (*write_u32)(uint32_t address, uint32_t value);
    void (*write_u16)(uint32_t address, uint16_t value);
    void (*write_u8)(uint32_t address, uint8_t value);
    int (*cond_passes)(uint32_t cond);
    uint32_t (*shift_lsl)(uint32_t value, uint32_t amount, int set_carry);
    uint32_t (*shift_lsr)(uint32_t value, uint32_t amount, int set_carry);
    uint32_t (*shift_asr)(uint32_t value, uint32_t amount, int set_carry);
    uint32_t (*shift_ror)(uint32_t value, uint32_t amount, int set_carry);
    void (*set_nz)(uint32_t result);
    void (*set_nzc_logic)(uint32_t result, uint32_t carry);
    void (*set_nzcv_add)(uint32_t a, uint32_t b, uint32_t result);
    void (*set_nzcv_adc)(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);
    void (*set_nzcv_sub)(uint32_t a, uint32_t b, uint32_t result);
    void (*set_nzcv_sbc)(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);
    /* Overlays never read an answer from a dispatch (after a call they compare R15), so the
       program enters the callee by a jump: a guest loop of transfers between overlays does not
       grow the host stack. */
    void (*dispatch)(uint32_t target);
    void (*dispatch_with_exchange)(uint32_t target);
    void (*call_push_return)(uint32_t return_pc);
    int (*call_should_return)(uint32_t pc);
    void (*call_cancel_return)(uint32_t return_pc);
    void (*tick)(uint32_t cycles);
    uint32_t (*should_yield)(void);
    uint32_t (*mem_cycles)(uint32_t address, uint32_t width, int sequential);
    uint32_t (*mul_cycles)(uint32_t operand, int is_signed, uint32_t kind);
    uintptr_t (*swi)(uint32_t imm);
    uintptr_t (*irq)(uint32_t ret);
    uint32_t (*mrs_cpsr)(void);
    uint32_t (*mrs_spsr)(void);
    void (*msr_cpsr)(uint32_t value, uint32_t field_mask);
    void (*msr_spsr)(uint32_t value, uint32_t field_mask);
    uint32_t (*read_user_reg)(uint32_t reg);
    void (*write_user_reg)(uint32_t reg, uint32_t value);
    void (*exception_return)(uint32_t pc);
    void (*restore_cpsr_from_spsr)(void);
    void (*insn_fp)(void);
    void (*trace_event)(uint32_t kind, uint32_t pc, uint32_t address, uint32_t value, uint32_t aux);
    void (*unimplemented_op)(const char* name, uint32_t pc);
    void (**fn_entry_hook)(uint32_t entry);
    void (*idle_backedge)(uint32_t loop_head);
    int (*mod_function_entry)(uint32_t pc, int thumb, ArmCpuState* cpu);
    uint32_t* trace_enabled;
    RuntimeWaitTable* waits;
    uint32_t (*exception_return_refill)(uint32_t pc);
    uint32_t (*prefetch_stall_delta)(uint32_t data_cycles, uint32_t pc, int thumb);
    RuntimeTickState* tick_state; /* what the inline tick counts in */
} GbaOverlayCallbacks;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
static_assert(sizeof(GbaOverlayCallbacks) == 52 * 8, "52 slots of 8 bytes");
#else
_Static_assert(sizeof(GbaOverlayCallbacks) == 52 * 8, "52 slots of 8 bytes");
#endif
#endif

#ifndef KELVARUNE_DIRECT_RUNTIME

/* Defined by the overlay source itself, after this header. */
extern const GbaOverlayCallbacks* g_ovl;

#define g_cpu (*g_ovl->cpu)
#define g_runtime_insn_trace (*g_ovl->insn_trace)
#define g_runtime_cycles (*g_ovl->cycles)
#define g_runtime_break_pc (*g_ovl->break_pc)
#define g_runtime_fn_entry_hook (*g_ovl->fn_entry_hook)
#define g_runtime_trace_enabled (*g_ovl->trace_enabled)
#define g_runtime_waits (*g_ovl->waits)
#define bus_read_u32 (g_ovl->read_u32)
#define bus_read_u16 (g_ovl->read_u16)
#define bus_read_u8 (g_ovl->read_u8)
#define bus_write_u32 (g_ovl->write_u32)
#define bus_write_u16 (g_ovl->write_u16)
#define bus_write_u8 (g_ovl->write_u8)
#define arm_shift_lsl (g_ovl->shift_lsl)
#define arm_shift_lsr (g_ovl->shift_lsr)
#define arm_shift_asr (g_ovl->shift_asr)
#define arm_shift_ror (g_ovl->shift_ror)
#define arm_set_nzcv_adc (g_ovl->set_nzcv_adc)
#define arm_set_nzcv_sbc (g_ovl->set_nzcv_sbc)
/* A condition is a row look-up on the CPSR's flags: an overlay does it in line, as a compiler
   that inlines nothing would otherwise call a slot for every one. Bit f of a condition's row
   tells whether it holds for the flags N Z C V = f (N is bit 3). */
static const uint16_t kelvarune_condition_rows[16] __attribute__((unused)) = {
    0xF0F0u, 0x0F0Fu, 0xCCCCu, 0x3333u, 0xFF00u, 0x00FFu, 0xAAAAu, 0x5555u,
    0x0C0Cu, 0xF3F3u, 0xAA55u, 0x55AAu, 0x0A05u, 0xF5FAu, 0xFFFFu, 0x0000u};
#define arm_cond_passes(cond) ((int)((kelvarune_condition_rows[(cond) & 15u] >> (g_cpu.cpsr >> 28)) & 1u))
#ifdef __cplusplus
/* The gcc back end optimises: there the common flag setters are in line as well, the few
   operations on the CPSR that the slot's function would do. */
#define KELVARUNE_NZ(r) (((r) & 0x80000000u) | ((r) == 0u ? 0x40000000u : 0u))
#define KELVARUNE_SET_FLAGS(flags, mask) (g_cpu.cpsr = (g_cpu.cpsr & ~(uint32_t)(mask)) | ((flags) & (mask)))
/* result = a + b, or a + ~b + 1 for a - b: C when the sum wrapped below a (or to a itself with
   the carry in), V when a and the added operand agree in sign and the result does not. */
#define KELVARUNE_SET_NZCV(a, b, result, carry_in)                                                        \
    do {                                                                                                \
        const uint32_t _kv_a = (a), _kv_b = (b), _kv_r = (result);                                      \
        KELVARUNE_SET_FLAGS(KELVARUNE_NZ(_kv_r) |                                                       \
                                ((_kv_r < _kv_a || ((carry_in) && _kv_r == _kv_a)) ? 0x20000000u : 0u) | \
                                (((~(_kv_a ^ _kv_b) & (_kv_a ^ _kv_r)) >> 31) << 28),                    \
                            0xF0000000u);                                                               \
    } while (0)
#define arm_set_nz(result)                                     \
    do {                                                       \
        const uint32_t _kv_r = (result);                       \
        KELVARUNE_SET_FLAGS(KELVARUNE_NZ(_kv_r), 0xC0000000u); \
    } while (0)
#define arm_set_nzc_logic(result, carry)                                                      \
    do {                                                                                      \
        const uint32_t _kv_r = (result);                                                      \
        KELVARUNE_SET_FLAGS(KELVARUNE_NZ(_kv_r) | ((carry) ? 0x20000000u : 0u), 0xE0000000u); \
    } while (0)
#define arm_set_nzcv_add(a, b, result) KELVARUNE_SET_NZCV(a, b, result, 0)
#define arm_set_nzcv_sub(a, b, result) KELVARUNE_SET_NZCV(a, ~(uint32_t)(b), result, 1)
#else
#define arm_set_nz (g_ovl->set_nz)
#define arm_set_nzc_logic (g_ovl->set_nzc_logic)
#define arm_set_nzcv_add (g_ovl->set_nzcv_add)
#define arm_set_nzcv_sub (g_ovl->set_nzcv_sub)
#endif
#define runtime_dispatch (g_ovl->dispatch)
#define runtime_dispatch_with_exchange (g_ovl->dispatch_with_exchange)
#define runtime_call_push_return (g_ovl->call_push_return)
#define runtime_call_should_return (g_ovl->call_should_return)
#define runtime_call_cancel_return (g_ovl->call_cancel_return)
#define g_runtime_tick (*g_ovl->tick_state)
/* A tick short of the next event only counts, in line as in translated code; the table's tick
   runs the devices when it does more. */
static inline void kelvarune_overlay_tick(uint32_t cycles) {
    if (g_runtime_tick.fast && (int64_t)cycles < g_runtime_tick.event_budget) {
        g_runtime_cycles += cycles;
        g_runtime_tick.event_budget -= (int64_t)cycles;
        g_runtime_tick.pending_cycles += cycles;
        return;
    }
    g_ovl->tick(cycles);
}
#define runtime_tick(cycles) kelvarune_overlay_tick(cycles)
#ifdef __cplusplus
/* Outside the BIOS, with attention clear, the yield test has nothing to answer for: the gcc back
   end asks that in line, as translated code does, and calls the slot only when it may. */
#define runtime_should_yield() \
    ((!g_runtime_tick.attention && g_cpu.R[15] > 0x3FFFu) ? 0u : g_ovl->should_yield())
#else
#define runtime_should_yield (g_ovl->should_yield)
#endif
#ifdef __cplusplus
/* With the tick fast a console is active, and its bus reads this same table: the gcc back end
   looks an access's cost up in line, as translated code does. */
#define runtime_mem_cycles(address, width, sequential)                                   \
    (g_runtime_tick.fast ? runtime_wait_access_cycles(&g_runtime_waits, address, width, sequential) \
                         : g_ovl->mem_cycles(address, width, sequential))
#else
#define runtime_mem_cycles (g_ovl->mem_cycles)
#endif
#define runtime_mul_cycles (g_ovl->mul_cycles)
#define runtime_swi (g_ovl->swi)
#define runtime_irq (g_ovl->irq)
#define runtime_mrs_cpsr (g_ovl->mrs_cpsr)
#define runtime_mrs_spsr (g_ovl->mrs_spsr)
#define runtime_msr_cpsr (g_ovl->msr_cpsr)
#define runtime_msr_spsr (g_ovl->msr_spsr)
#define runtime_read_user_reg (g_ovl->read_user_reg)
#define runtime_write_user_reg (g_ovl->write_user_reg)
#define runtime_exception_return (g_ovl->exception_return)
#define runtime_restore_cpsr_from_spsr (g_ovl->restore_cpsr_from_spsr)
#define runtime_insn_fp (g_ovl->insn_fp)
#define runtime_trace_event (g_ovl->trace_event)
#define runtime_unimplemented_op (g_ovl->unimplemented_op)
#define runtime_idle_backedge (g_ovl->idle_backedge)
#define gba_mod_function_entry (g_ovl->mod_function_entry)
#define runtime_exception_return_refill (g_ovl->exception_return_refill)
#define runtime_prefetch_stall_delta (g_ovl->prefetch_stall_delta)

/* The table has no slot for the resume address: the dispatcher enters an overlay only at its
   entry, so the overlay keeps a copy of its own that stays 0. */
static __attribute__((unused)) uint32_t kelvarune_overlay_resume_pc = 0;
#define g_runtime_resume_pc kelvarune_overlay_resume_pc

/* An overlay sees no work RAM of its own: a template's guards ask the runtime each time. */
#define kelvarune_template_code(base, length) ((const uint8_t*)0)

#endif /* KELVARUNE_DIRECT_RUNTIME */

/* The guard of a template instruction on its span: the live opcode where the mask cares. */
static inline __attribute__((unused)) int kelvarune_template_code_is(const uint8_t* code, uint32_t expected,
                                                                     uint32_t width, uint32_t mask) {
    uint32_t live = (uint32_t)code[0] | (uint32_t)code[1] << 8;
    if (width == 4u) live |= (uint32_t)code[2] << 16 | (uint32_t)code[3] << 24;
    return ((live ^ expected) & mask) == 0u;
}

#define CPSR_N_BIT 0x80000000u
#define CPSR_Z_BIT 0x40000000u
#define CPSR_T_BIT 0x00000020u

#define RUNTIME_TRACE_MEM_WRITE 4u
#define RUNTIME_TRACE_BRANCH 5u

#define cpsr_c() ((g_cpu.cpsr >> 29) & 1u)
#define runtime_trace_enabled() (g_runtime_trace_enabled != 0u)

/* The prefetch buffer hides cartridge fetches only while the CPU is busy off the cartridge. */
static inline uint32_t runtime_prefetch_adjust(uint32_t cycles, uint32_t address, uint32_t pc, uint32_t thumb) {
    if (!g_runtime_waits.prefetch_enabled || address >= 0x08000000u) return 0u;
    return runtime_prefetch_stall_delta(cycles, pc, (int)thumb);
}

/* The non-sequential and the sequential fetch that refill the pipeline at a jump target. */
static inline uint32_t runtime_refill_cycles(uint32_t target, uint32_t thumb) {
    uint32_t region;
    if (target > 0x0FFFFFFFu) return 0u;
    region = target >> 24;
    if (thumb) return (uint32_t)g_runtime_waits.n16[region] + g_runtime_waits.s16[region];
    return (uint32_t)g_runtime_waits.n32[region] + g_runtime_waits.s32[region];
}

/* A run of instructions that only compute (no call, no R15) is answered for at once: when the
   yield test has nothing to answer for and the run's greatest cost ends short of the next event,
   every test in it would answer no and every tick would only count, so the run counts its
   cycles once. */
#define KELVARUNE_RUN_FITS(most_cycles) \
    (!g_runtime_tick.attention && g_runtime_tick.fast && (int64_t)(most_cycles) < g_runtime_tick.event_budget)
#define KELVARUNE_RUN_COUNT(cycles)                           \
    do {                                                      \
        const uint32_t _run_cycles = (cycles);                \
        g_runtime_cycles += _run_cycles;                      \
        g_runtime_tick.event_budget -= (int64_t)_run_cycles;  \
        g_runtime_tick.pending_cycles += _run_cycles;         \
    } while (0)

/* A store inside a counted run stays in it only for memory where a write only stores and costs
   what the wait table says (work RAM, palette, VRAM, OAM: regions 2, 3, 5, 6, 7), and only up to
   the cost the run's greatest cost counts for it; the rest leaves the run before the store. */
#define KELVARUNE_RUN_STORE_MOST 6u
#define KELVARUNE_RUN_KEEPS_STORE(address) (((address) >> 24) < 8u && ((0xECu >> ((address) >> 24)) & 1u) != 0u)
/* After such a store: still nothing for a yield test to answer for, and ticks that only count. */
#define KELVARUNE_RUN_KEPT() (!g_runtime_tick.attention && g_runtime_tick.fast)

/* No Thumb ALU immediate is overridden in this program. */
static inline uint32_t runtime_thumb_alu_immediate(uint32_t pc, uint32_t immediate) {
    (void)pc;
    return immediate;
}

#ifdef KELVARUNE_DIRECT_RUNTIME
/* Code compiled into the program runs the common paths of the tick and the yield test inline
   (RuntimeTickState in runtime_arm.h) and calls the runtime only when they do not hold; as
   C++ it also runs the condition, flag and shift helpers inline. Overlays keep their callback
   slots. The common paths are forced inline: gcc leaves them out of line in the large functions
   of the BIOS's translation, where a constant PC would fold most of the yield test away. */
#define KELVARUNE_INLINE static inline __attribute__((always_inline))
KELVARUNE_INLINE void kelvarune_inline_tick(uint32_t cycles) {
    /* Said to be likely, the counting stays in line and the call is the branch taken. */
    if (__builtin_expect(g_runtime_tick.fast && (int64_t)cycles < g_runtime_tick.event_budget, 1)) {
        g_runtime_cycles += cycles;
        g_runtime_tick.event_budget -= (int64_t)cycles;
        g_runtime_tick.pending_cycles += cycles;
        return;
    }
    runtime_tick(cycles);
}

/* Little-endian guest bytes, 2 or 4 of them. */
KELVARUNE_INLINE uint32_t kelvarune_le_load(const uint8_t* p, uint32_t width) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t word = 0;
    uint16_t half = 0;
    if (width == 4u) {
        __builtin_memcpy(&word, p, 4);
        return word;
    }
    __builtin_memcpy(&half, p, 2);
    return half;
#else
    return width == 4u ? (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24
                       : (uint32_t)p[0] | (uint32_t)p[1] << 8;
#endif
}

/* In the BIOS the test latches the open-bus word: a halfword twice from Thumb code, a word from
   ARM code, from two slots ahead; an instruction too near the end of the BIOS for that, and
   anything that sets attention, are the runtime's to answer for (a break PC keeps attention
   set, so attention alone is asked). Translated code has just stored the PC it passes,
   so outside the BIOS this folds away, and inside it the slot's offset is a constant. */
KELVARUNE_INLINE int kelvarune_bios_yield_test(uint32_t pc) {
    const uint8_t* bios = g_runtime_bios_fetch.image;
    const int thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
    const uint32_t at = pc + (thumb ? 4u : 8u);
    if (g_runtime_tick.attention || pc > 0x3FFFu || !bios || at > 0x3FFCu)
        return runtime_should_yield();
    *g_runtime_bios_fetch.latch =
        thumb ? kelvarune_le_load(bios + at, 2u) * 0x00010001u : kelvarune_le_load(bios + at, 4u);
    return 0;
}

KELVARUNE_INLINE int kelvarune_inline_should_yield(void) {
    const uint32_t pc = g_cpu.R[15];
    if (__builtin_expect(!g_runtime_tick.attention && pc > 0x3FFFu, 1)) return 0;
    return kelvarune_bios_yield_test(pc);
}

/* A native-RAM template reads its own copy in work RAM straight: the opcode for its guard and
   the immediate operands. False for the cartridge and anything that wraps at the end of its
   region, which the runtime answers. */
KELVARUNE_INLINE int kelvarune_work_ram_code(uint32_t address, uint32_t width, uint32_t* out) {
    const uint32_t index = (address >> 24) - 0x02u; /* 0 EWRAM, 1 IWRAM; the mask is a select */
    const uint32_t size_mask = index == 0u ? 0x3FFFFu : 0x7FFFu;
    const uint32_t offset = address & size_mask;
    if (index > 1u || (width != 2u && width != 4u) || offset + width > size_mask + 1u) return 0;
    const uint8_t* const ram = g_runtime_work_ram[index];
    if (!ram) return 0;
    *out = kelvarune_le_load(ram + offset, width);
    return 1;
}

/* A template's whole copy as one span of work RAM, taken once at its entry, or null when the copy
   wraps at the end of its region or lies elsewhere, where each guard asks the runtime. The span
   is the active bus's own array, which stays where it is while guest code runs (a bus is bound
   only before a run starts and after it ends), so every guard still reads the live bytes. */
KELVARUNE_INLINE const uint8_t* kelvarune_template_code(uint32_t base, uint32_t length) {
    const uint32_t index = (base >> 24) - 0x02u;
    if (index > 1u) return 0;
    const uint32_t size_mask = index == 0u ? 0x3FFFFu : 0x7FFFu;
    const uint32_t offset = base & size_mask;
    const uint8_t* const ram = g_runtime_work_ram[index];
    if (!ram || offset + length > size_mask + 1u) return 0;
    return ram + offset;
}

KELVARUNE_INLINE int kelvarune_inline_code_matches(uint32_t address, uint32_t expected, uint32_t width, uint32_t mask) {
    uint32_t live = 0;
    if (!kelvarune_work_ram_code(address, width, &live))
        return runtime_native_ram_instruction_matches_masked(address, expected, width, mask);
    return ((live ^ expected) & mask) == 0u;
}

/* With a console active the bus reads the same table (null work RAM means none is). */
KELVARUNE_INLINE uint32_t kelvarune_inline_mem_cycles(uint32_t address, uint32_t width, int sequential) {
    if (!g_runtime_work_ram[1]) return runtime_mem_cycles(address, width, sequential);
    return runtime_wait_access_cycles(&g_runtime_waits, address, width, sequential);
}

#define runtime_tick(cycles) kelvarune_inline_tick(cycles)
#define runtime_mem_cycles(address, width, sequential) kelvarune_inline_mem_cycles(address, width, sequential)
#define runtime_should_yield() kelvarune_inline_should_yield()
/* Fingerprints keep attention set, so the test that translated code makes right after its yield
   test folds away once attention reads clear. */
#define g_runtime_insn_trace (g_runtime_tick.attention && g_runtime_insn_trace)
#define runtime_native_ram_instruction_matches(address, expected, width) \
    kelvarune_inline_code_matches(address, expected, width, 0xFFFFFFFFu)
#define runtime_native_ram_instruction_matches_masked(address, expected, width, mask) \
    kelvarune_inline_code_matches(address, expected, width, mask)

#ifdef __cplusplus
#include "arm_alu_inline.h"
/* A template's immediate operand, from its copy in work RAM as its guard reads it. */
KELVARUNE_INLINE uint32_t kelvarune_inline_arm_immediate(uint32_t pc) {
    uint32_t word = 0;
    if ((pc & 3u) || !kelvarune_work_ram_code(pc, 4u, &word)) return runtime_native_arm_immediate(pc);
    return armv4t::rules::arm_immediate(word);
}
#define runtime_native_arm_immediate(pc) kelvarune_inline_arm_immediate(pc)
#define arm_cond_passes(cond) \
    (__builtin_constant_p(cond) ? kelvarune::alu::cond_passes_fixed(cond) : kelvarune::alu::cond_passes(cond))
#define arm_set_nz(result) kelvarune::alu::set_nz(result)
#define arm_set_nzc_logic(result, carry) kelvarune::alu::set_nzc_logic(result, carry)
#define arm_set_nzcv_add(a, b, result) kelvarune::alu::set_nzcv_add(a, b, result)
#define arm_set_nzcv_adc(a, b, carry_in, result) kelvarune::alu::set_nzcv_adc(a, b, carry_in, result)
#define arm_set_nzcv_sub(a, b, result) kelvarune::alu::set_nzcv_sub(a, b, result)
#define arm_set_nzcv_sbc(a, b, carry_in, result) kelvarune::alu::set_nzcv_sbc(a, b, carry_in, result)
#define arm_shift_lsl(value, amount, set_c) kelvarune::alu::shift_lsl(value, amount, set_c)
#define arm_shift_lsr(value, amount, set_c) kelvarune::alu::shift_lsr(value, amount, set_c)
#define arm_shift_asr(value, amount, set_c) kelvarune::alu::shift_asr(value, amount, set_c)
#define arm_shift_ror(value, amount, set_c) kelvarune::alu::shift_ror(value, amount, set_c)
#endif

#define KELVARUNE_TAIL_DISPATCH(target) \
    do {                                \
        runtime_tail_dispatch(target);  \
        return;                         \
    } while (0)
#define KELVARUNE_TAIL_DISPATCH_WITH_EXCHANGE(target)  \
    do {                                               \
        runtime_tail_dispatch_with_exchange(target);   \
        return;                                        \
    } while (0)
#else
#define KELVARUNE_TAIL_DISPATCH(target) \
    do {                                \
        runtime_dispatch(target);       \
        return;                         \
    } while (0)
#define KELVARUNE_TAIL_DISPATCH_WITH_EXCHANGE(target) \
    do {                                              \
        runtime_dispatch_with_exchange(target);       \
        return;                                       \
    } while (0)
#endif
#define KELVARUNE_TAIL_CALL(function) \
    do {                              \
        function();                   \
        return;                       \
    } while (0)
#define KELVARUNE_TAIL_SWI(number) \
    do {                           \
        runtime_swi(number);       \
        return;                    \
    } while (0)

#endif

/* Hand-written translations of tests/guest/dispatch_fixtures/fixtures.s, in the form of
   translated game code: every instruction stores R15, asks whether to yield, records its
   fingerprint, and ticks its own cycles with the wait bytes read afresh. */
#include "fixtures.h"

/* Index 8 is the address shifted right by 24 for code at 0x080002xx, the same indexing kv_refill
   uses. The macros expand to live reads, so a change to the wait bytes shows up in the next tick.
   ram_aot_0 can't use them, because its region depends on where the copy lies. */
#define N16 g_runtime_waits.nonseq16[8]
#define S16 g_runtime_waits.seq16[8]
#define N32 g_runtime_waits.nonseq32[8]
#define S32 g_runtime_waits.seq32[8]

/* Declared ahead because callers come before their callees here, as when 0x08000200 calls
   0x08000234 directly. */
void gf_tfunc_08000200(void);
void gf_tfunc_08000234(void);
void gf_tfunc_0800024C(void);
void gf_tfunc_0800024E(void);
void gf_tfunc_08000256(void);
void gf_tfunc_08000258(void);
void gf_tfunc_0800025C(void);
void gf_tfunc_0800029C(void);
void gf_afunc_080002A8(void);
void gf_afunc_080002C8(void);
void ram_aot_0(void);

/* main: a counted loop, BL calls, SWIs, and a return through BX LR. */
void gf_tfunc_08000200(void) {
    /* A yield returns with R15 at the instruction that has not run yet. Entering again with that
       address in g_runtime_resume_pc jumps to its label, which stores R15 and asks about yielding
       again before the body. The value is cleared before the jump, and in the default case, so
       that a function called from here doesn't mistake it for its own resume point. An instruction
       added below needs its own KV_RESUME line. */
    switch (g_runtime_resume_pc) {
        KV_RESUME(08000202)
        KV_RESUME(08000204)
        KV_RESUME(08000206)
        KV_RESUME(08000208)
        KV_RESUME(0800020A)
        KV_RESUME(0800020C)
        KV_RESUME(0800020E)
        KV_RESUME(08000210)
        KV_RESUME(08000212)
        KV_RESUME(08000214)
        KV_RESUME(08000216)
        KV_RESUME(08000218)
        KV_RESUME(0800021A)
        KV_RESUME(0800021C)
        KV_RESUME(0800021E)
        KV_RESUME(08000220)
        KV_RESUME(08000222)
        KV_RESUME(08000224)
        KV_RESUME(08000226)
        KV_RESUME(08000228)
        KV_RESUME(0800022A)
        KV_RESUME(0800022C)
        KV_RESUME(0800022E)
        default: g_runtime_resume_pc = 0; break;
    }
    /* A resume jumps over this hook, so it reports entries from the top. A yield at the first
       instruction comes back through the top, and the hook then runs a second time. */
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000200u);

    /* push {r4-r6, lr} */
    KV_BEGIN(08000200)
    {
        /* List 0x4070 has bits 4, 5, 6 and 14, four words, hence 16 bytes. With R13 = 0x03007F00
           the block starts at 0x03007EF0: R4 there, R5 at +4, R6 at +8 and LR at +12. R13 moves
           after the store has used the old value. */
        const uint32_t start = g_cpu.r[13] - 16u;
        const uint32_t m = kv_data(kv_stm(0x08000200u, start, 0x4070u), start, 0x08000200u, 1);
        g_cpu.r[13] = start;
        g_cpu.r[15] = 0x08000202u;
        /* Loads and stores charge their opcode fetch as N16, since the data access breaks the run
           of sequential fetches; register-only instructions charge S16. R15 is advanced before the
           tick, so runtime_tick runs with it already at the next instruction. */
        runtime_tick(N16 + 1u + m);
    }
    /* movs r4, #10 */
    KV_AT(08000202)
    arm_set_nz(10u);
    g_cpu.r[4] = 10u;
    g_cpu.r[15] = 0x08000204u;
    runtime_tick(S16 + 1u);
    /* movs r5, #0 */
    KV_AT(08000204)
    arm_set_nz(0u);
    g_cpu.r[5] = 0u;
    g_cpu.r[15] = 0x08000206u;
    runtime_tick(S16 + 1u);
    /* adds r5, r5, r4 */
    KV_AT(08000206)
    {
        /* The sum goes to a local because the flag helper needs both old operands, and R5 is one
           of them. Over the loop R5 collects 10 + 9 + ... + 1 = 55, the value fx_arm compares R5
           with. */
        const uint32_t res = g_cpu.r[5] + g_cpu.r[4];
        arm_set_nzcv_add(g_cpu.r[5], g_cpu.r[4], res);
        g_cpu.r[5] = res;
        g_cpu.r[15] = 0x08000208u;
        runtime_tick(S16 + 1u);
    }
    /* subs r4, #1 */
    KV_AT(08000208)
    {
        /* The pass that takes R4 from 1 to 0 sets Z, which is what ends the loop at the BNE below. */
        const uint32_t res = g_cpu.r[4] - 1u;
        arm_set_nzcv_sub(g_cpu.r[4], 1u, res);
        g_cpu.r[4] = res;
        g_cpu.r[15] = 0x0800020Au;
        runtime_tick(S16 + 1u);
    }
    /* bne 0x08000206: the loop's back-edge */
    KV_AT(0800020A)
    if (arm_cond_passes(1u)) {
        /* Condition 1 is NE, so this runs while Z is clear. The cost is the branch's own S16, the
           target's refill N16 + S16, and 3 base cycles: with N16 = 4 and S16 = 2 that is 11,
           against 3 when it falls through. The goto lands on a label with a yield check, so the
           loop can be suspended on each pass. */
        g_cpu.r[15] = 0x08000206u;
        if (g_runtime_trace_enabled) runtime_trace_event(5u, 0x0800020Au, 0x08000206u, 0, 0);
        runtime_tick(N16 + 2u * S16 + 3u);
        goto L_08000206;
    }
    g_cpu.r[15] = 0x0800020Cu;
    runtime_tick(S16 + 1u);
    /* bl 0x08000234, first half */
    KV_AT(0800020C)
    g_cpu.r[14] = 0x08000210u;
    /* The first half leaves PC + 4 plus the upper part of the offset in R14; that part is zero
       here, giving 0x0800020C + 4 = 0x08000210. As the partial target lives in a guest register, a
       yield between the two halves loses nothing. */
    g_cpu.r[15] = 0x0800020Eu;
    runtime_tick(S16 + 1u);
    /* bl 0x08000234, second half: the target comes from R14 */
    KV_AT(0800020E)
    {
        /* 0x08000210 + 0x24 = 0x08000234. The target has to be taken before R14 is overwritten
           with the return address, which carries bit 0 to mark Thumb state. */
        const uint32_t target = (g_cpu.r[14] + 0x24u) & ~1u;
        g_cpu.r[14] = 0x08000211u;
        g_cpu.r[15] = target;
        /* Registered before the call, because the callee's return instruction asks
           runtime_call_should_return whether to go back through the C stack. The tick covers this
           half's fetch and the refill at the target, so the callee starts with the branch already
           paid for. */
        runtime_call_push_return(0x08000211u);
        runtime_tick(S16 + kv_refill(target, 1u) + 3u);
        /* The target is computed from R14 at run time, so the direct C call is taken when it
           matches the expected address and any other value goes through dispatch. */
        if (target == 0x08000234u)
            gf_tfunc_08000234();
        else
            runtime_dispatch(target);
        /* The C call also comes back when the callee yielded or control went elsewhere, and then
           R15 is not the return address. The pending return is withdrawn and this frame unwinds
           too, leaving R15 as it is; running on would execute the code after the BL too early. */
        if (g_cpu.r[15] != 0x08000210u) {
            runtime_call_cancel_return(0x08000210u);
            return;
        }
        /* Zero cycles, because the callee's return instruction has already charged the refill at
           this address. */
        runtime_tick(0);
    }
    /* ldr r1, [pc, #28] */
    KV_AT(08000210)
    {
        /* A Thumb literal address is (PC + 4) rounded down to a word, plus the offset: 0x08000214
           + 28 = 0x08000230. The address is folded into a constant, but the word itself is still
           read over the bus. Being at or above 0x08000000, it gets no prefetch correction from
           kv_data. */
        const uint32_t addr = 0x08000230u;
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 4u, 0) + 1u, addr, 0x08000210u, 1);
        g_cpu.r[1] = kv_ldr(addr);
        g_cpu.r[15] = 0x08000212u;
        runtime_tick(N16 + 1u + d);
    }
    /* bl 0x0800024C, first half */
    KV_AT(08000212)
    g_cpu.r[14] = 0x08000216u;
    g_cpu.r[15] = 0x08000214u;
    runtime_tick(S16 + 1u);
    /* bl 0x0800024C, second half */
    KV_AT(08000214)
    {
        /* 0x08000216 + 0x36 = 0x0800024C. The callee is a bare BX R1 that leaves R14 alone, so the
           routine R1 points to is the one that returns to 0x08000216. */
        const uint32_t target = (g_cpu.r[14] + 0x36u) & ~1u;
        g_cpu.r[14] = 0x08000217u;
        g_cpu.r[15] = target;
        runtime_call_push_return(0x08000217u);
        runtime_tick(S16 + kv_refill(target, 1u) + 3u);
        if (target == 0x0800024Cu)
            gf_tfunc_0800024C();
        else
            runtime_dispatch(target);
        if (g_cpu.r[15] != 0x08000216u) {
            runtime_call_cancel_return(0x08000216u);
            return;
        }
        runtime_tick(0);
    }
    /* movs r0, #100 */
    KV_AT(08000216)
    arm_set_nz(100u);
    /* R0 and R1 are the numerator and denominator of BIOS call 6, a signed division: 100 / 7 is 14
       with remainder 2. */
    g_cpu.r[0] = 100u;
    g_cpu.r[15] = 0x08000218u;
    runtime_tick(S16 + 1u);
    /* movs r1, #7 */
    KV_AT(08000218)
    arm_set_nz(7u);
    g_cpu.r[1] = 7u;
    g_cpu.r[15] = 0x0800021Au;
    runtime_tick(S16 + 1u);
    /* svc 6: the code after it is entered again by dispatch */
    KV_AT(0800021A)
    g_cpu.r[15] = 0x0800021Cu;
    /* R15 already names the instruction after the SVC when runtime_swi runs, and this function
       returns straight away instead of falling through. The code below is reached through its
       KV_RESUME case, so that case must stay. No tick is charged here. */
    runtime_swi(6u);
    return;
    /* movs r1, #0 */
    KV_AT(0800021C)
    arm_set_nz(0u);
    /* The second division is requested with a denominator of zero. */
    g_cpu.r[1] = 0u;
    g_cpu.r[15] = 0x0800021Eu;
    runtime_tick(S16 + 1u);
    /* svc 6 */
    KV_AT(0800021E)
    g_cpu.r[15] = 0x08000220u;
    runtime_swi(6u);
    return;
    /* bl 0x0800024E, first half */
    KV_AT(08000220)
    g_cpu.r[14] = 0x08000224u;
    g_cpu.r[15] = 0x08000222u;
    runtime_tick(S16 + 1u);
    /* bl 0x0800024E, second half */
    KV_AT(08000222)
    {
        /* 0x08000224 + 0x2A = 0x0800024E. One pending return covers the whole chain 0x0800024E,
           0x08000256, 0x08000258, since the first two pass control on without a BL and the last
           one does the BX LR. */
        const uint32_t target = (g_cpu.r[14] + 0x2Au) & ~1u;
        g_cpu.r[14] = 0x08000225u;
        g_cpu.r[15] = target;
        runtime_call_push_return(0x08000225u);
        runtime_tick(S16 + kv_refill(target, 1u) + 3u);
        if (target == 0x0800024Eu)
            gf_tfunc_0800024E();
        else
            runtime_dispatch(target);
        if (g_cpu.r[15] != 0x08000224u) {
            runtime_call_cancel_return(0x08000224u);
            return;
        }
        runtime_tick(0);
    }
    /* bl 0x0800025C, first half */
    KV_AT(08000224)
    g_cpu.r[14] = 0x08000228u;
    g_cpu.r[15] = 0x08000226u;
    runtime_tick(S16 + 1u);
    /* bl 0x0800025C, second half */
    KV_AT(08000226)
    {
        /* 0x08000228 + 0x34 = 0x0800025C. */
        const uint32_t target = (g_cpu.r[14] + 0x34u) & ~1u;
        g_cpu.r[14] = 0x08000229u;
        g_cpu.r[15] = target;
        runtime_call_push_return(0x08000229u);
        runtime_tick(S16 + kv_refill(target, 1u) + 3u);
        if (target == 0x0800025Cu)
            gf_tfunc_0800025C();
        else
            runtime_dispatch(target);
        if (g_cpu.r[15] != 0x08000228u) {
            runtime_call_cancel_return(0x08000228u);
            return;
        }
        runtime_tick(0);
    }
    /* pop {r4-r6} */
    KV_AT(08000228)
    {
        /* The null pc_word is fine because list 0x0070 lacks bit 15, the one case in which kv_ldm
           writes through it. R13 moves up by three words and stops at the LR saved by the opening
           push. */
        const uint32_t start = g_cpu.r[13];
        const uint32_t d = kv_data(kv_ldm(start, 0x0070u, 0) + 1u, start, 0x08000228u, 1);
        g_cpu.r[13] = start + 12u;
        g_cpu.r[15] = 0x0800022Au;
        runtime_tick(N16 + 1u + d);
    }
    /* pop {r0} */
    KV_AT(0800022A)
    {
        /* The saved LR goes through R0 because a Thumb POP can't load LR, and on this CPU POP {PC}
           would not switch state. Whatever R0 held from the calls above is lost. */
        const uint32_t start = g_cpu.r[13];
        const uint32_t d = kv_data(kv_ldm(start, 0x0001u, 0) + 1u, start, 0x0800022Au, 1);
        g_cpu.r[13] = start + 4u;
        g_cpu.r[15] = 0x0800022Cu;
        runtime_tick(N16 + 1u + d);
    }
    /* mov lr, r0 */
    KV_AT(0800022C)
    g_cpu.r[14] = g_cpu.r[0];
    g_cpu.r[15] = 0x0800022Eu;
    runtime_tick(S16 + 1u);
    /* bx lr: a return */
    KV_AT(0800022E)
    {
        /* Bit 0 of the value selects the state and is stripped from R15: 0x08000211 gives R15 =
           0x08000210 in Thumb. The fetch of the BX itself uses the current state's waits, the
           refill those of the target's state. If the address is a pending return, the C return
           hands control to the caller, which compares R15; otherwise dispatch gets the raw value,
           bit 0 included. */
        const uint32_t value = g_cpu.r[14];
        g_cpu.r[15] = value & ~1u;
        kv_set_thumb(value & 1u);
        runtime_tick(3u + S16 + kv_refill(value & ~1u, value & 1u));
        if (runtime_call_should_return(g_cpu.r[15])) return;
        runtime_dispatch_with_exchange(value);
    }
}

/* fx_leaf: loads and stores, returning through POP {PC}. */
void gf_tfunc_08000234(void) {
    switch (g_runtime_resume_pc) {
        KV_RESUME(08000236)
        KV_RESUME(08000238)
        KV_RESUME(0800023A)
        KV_RESUME(0800023C)
        KV_RESUME(0800023E)
        KV_RESUME(08000240)
        KV_RESUME(08000242)
        KV_RESUME(08000244)
        default: g_runtime_resume_pc = 0; break;
    }
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000234u);

    /* push {lr} */
    KV_BEGIN(08000234)
    {
        /* List 0x4000 is LR alone, so one word is stored and R13 drops by 4. The matching POP {PC}
           at the end reads the same word. */
        const uint32_t start = g_cpu.r[13] - 4u;
        const uint32_t m = kv_data(kv_stm(0x08000234u, start, 0x4000u), start, 0x08000234u, 1);
        g_cpu.r[13] = start;
        g_cpu.r[15] = 0x08000236u;
        runtime_tick(N16 + 1u + m);
    }
    /* movs r0, #3 */
    KV_AT(08000236)
    arm_set_nz(3u);
    g_cpu.r[0] = 3u;
    g_cpu.r[15] = 0x08000238u;
    runtime_tick(S16 + 1u);
    /* lsls r0, r0, #4 */
    KV_AT(08000238)
    {
        /* The carry is the last bit shifted out, bit 32 - 4 = 28, and must be read before R0 is
           overwritten. Here 3 << 4 = 48 with carry 0. */
        const uint32_t carry = (g_cpu.r[0] >> 28) & 1u;
        const uint32_t res = g_cpu.r[0] << 4;
        arm_set_nzc_logic(res, carry);
        g_cpu.r[0] = res;
        g_cpu.r[15] = 0x0800023Au;
        runtime_tick(S16 + 1u);
    }
    /* ldr r1, [pc, #12] */
    KV_AT(0800023A)
    {
        /* The rounding matters here: 0x0800023A + 4 = 0x0800023E goes down to 0x0800023C, and
           adding 12 gives 0x08000248. */
        const uint32_t addr = 0x08000248u;
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 4u, 0) + 1u, addr, 0x0800023Au, 1);
        g_cpu.r[1] = kv_ldr(addr);
        g_cpu.r[15] = 0x0800023Cu;
        runtime_tick(N16 + 1u + d);
    }
    /* str r0, [r1] */
    KV_AT(0800023C)
    {
        /* A plain store adds no internal cycle, unlike the loads, which add 1 to the data cycles.
           The timing takes the address as it stands, while kv_str aligns it to a word for the
           trace and the write. */
        const uint32_t addr = g_cpu.r[1];
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 4u, 0), addr, 0x0800023Cu, 1);
        kv_str(0x0800023Cu, addr, g_cpu.r[0]);
        g_cpu.r[15] = 0x0800023Eu;
        runtime_tick(N16 + 1u + d);
    }
    /* ldrh r2, [r1] */
    KV_AT(0800023E)
    {
        /* Reads back the low half of the word just stored, 48 if R1 points at ordinary memory. A
           halfword load from an odd address would come back rotated by 8 bits through kv_ldrh. */
        const uint32_t addr = g_cpu.r[1];
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 2u, 0) + 1u, addr, 0x0800023Eu, 1);
        g_cpu.r[2] = kv_ldrh(addr);
        g_cpu.r[15] = 0x08000240u;
        runtime_tick(N16 + 1u + d);
    }
    /* adds r2, r2, r5 */
    KV_AT(08000240)
    {
        /* R5 comes from the caller and is left unchanged here. With the loop's total this is 48 +
           55 = 103. */
        const uint32_t res = g_cpu.r[2] + g_cpu.r[5];
        arm_set_nzcv_add(g_cpu.r[2], g_cpu.r[5], res);
        g_cpu.r[2] = res;
        g_cpu.r[15] = 0x08000242u;
        runtime_tick(S16 + 1u);
    }
    /* strh r2, [r1, #4] */
    KV_AT(08000242)
    {
        const uint32_t addr = g_cpu.r[1] + 4u;
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 2u, 0), addr, 0x08000242u, 1);
        kv_strh(0x08000242u, addr, g_cpu.r[2]);
        g_cpu.r[15] = 0x08000244u;
        runtime_tick(N16 + 1u + d);
    }
    /* pop {pc}: R15 from the stack, the state unchanged */
    KV_AT(08000244)
    {
        /* List 0x8000 sends the loaded word to the local instead of a register. Bit 0 is dropped
           without touching the T bit, so both the refill and the dispatch stay in Thumb:
           0x08000211 becomes 0x08000210, which matches the return pushed by the BL. The extra 2
           cycles and the refill come on top of the normal load cost, because the pipeline
           restarts. */
        const uint32_t start = g_cpu.r[13];
        uint32_t word = 0;
        const uint32_t d = kv_data(kv_ldm(start, 0x8000u, &word) + 1u, start, 0x08000244u, 1);
        g_cpu.r[13] = start + 4u;
        g_cpu.r[15] = word & ~1u;
        runtime_tick(N16 + 1u + d + 2u + kv_refill(g_cpu.r[15], 1u));
        if (runtime_call_should_return(g_cpu.r[15])) return;
        runtime_dispatch(g_cpu.r[15]);
    }
}

/* fx_call_r1: bx r1, a jump with exchange */
void gf_tfunc_0800024C(void) {
    /* No resume switch is needed: the function's one instruction is its entry and has no label. */
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x0800024Cu);
    KV_BEGIN(0800024C)
    {
        /* Being a jump and not a return, this skips runtime_call_should_return and dispatches at
           once. R14 and the pending return from the BL stay in place for the routine that R1
           names. A value with bit 0 clear switches to ARM state before the dispatch. */
        const uint32_t value = g_cpu.r[1];
        g_cpu.r[15] = value & ~1u;
        kv_set_thumb(value & 1u);
        runtime_tick(3u + S16 + kv_refill(value & ~1u, value & 1u));
        runtime_dispatch_with_exchange(value);
    }
}

/* fx_tail: a conditional tail call that is not taken, then an unconditional one. */
void gf_tfunc_0800024E(void) {
    switch (g_runtime_resume_pc) {
        KV_RESUME(08000250)
        KV_RESUME(08000252)
        KV_RESUME(08000254)
        default: g_runtime_resume_pc = 0; break;
    }
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x0800024Eu);

    /* adds r0, #5 */
    KV_BEGIN(0800024E)
    {
        /* Followed through the chain, an R0 of 14 becomes 19 here, 38 in fx_next and 37 in fx_end. */
        const uint32_t res = g_cpu.r[0] + 5u;
        arm_set_nzcv_add(g_cpu.r[0], 5u, res);
        g_cpu.r[0] = res;
        g_cpu.r[15] = 0x08000250u;
        runtime_tick(S16 + 1u);
    }
    /* cmp r0, #0 */
    KV_AT(08000250)
    arm_set_nzcv_sub(g_cpu.r[0], 0u, g_cpu.r[0]);
    g_cpu.r[15] = 0x08000252u;
    runtime_tick(S16 + 1u);
    /* beq 0x08000258 */
    KV_AT(08000252)
    if (arm_cond_passes(0u)) {
        /* Condition 0 is EQ, taken when R0 + 5 wrapped to zero. A tail call pushes no return and
           leaves R14 alone, so the BX LR in fx_end goes back to the original caller; the C return
           after the call just unwinds this frame. */
        g_cpu.r[15] = 0x08000258u;
        runtime_tick(N16 + 2u * S16 + 3u);
        gf_tfunc_08000258();
        return;
    }
    g_cpu.r[15] = 0x08000254u;
    runtime_tick(S16 + 1u);
    /* b 0x08000256 */
    KV_AT(08000254)
    g_cpu.r[15] = 0x08000256u;
    /* The target is the very next instruction, yet a taken branch still pays for the refill, which
       makes this dearer than the fall-through S16 + 1. */
    runtime_tick(N16 + 2u * S16 + 3u);
    gf_tfunc_08000256();
}

/* fx_next: one instruction, then off the end into fx_end. */
void gf_tfunc_08000256(void) {
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000256u);
    /* lsls r0, r0, #1 */
    KV_BEGIN(08000256)
    {
        /* For a shift by 1 the carry is the old bit 31: 0x80000001 gives a result of 2 with carry
           1. */
        const uint32_t carry = g_cpu.r[0] >> 31;
        const uint32_t res = g_cpu.r[0] << 1;
        arm_set_nzc_logic(res, carry);
        g_cpu.r[0] = res;
        g_cpu.r[15] = 0x08000258u;
        runtime_tick(S16 + 1u);
    }
    /* Running off the end is no branch, so no refill is charged. R15 already holds 0x08000258, and
       fx_end is entered through dispatch, not by a direct C call as in the BEQ above. */
    runtime_dispatch(0x08000258u);
}

/* fx_end */
void gf_tfunc_08000258(void) {
    switch (g_runtime_resume_pc) {
        KV_RESUME(0800025A)
        default: g_runtime_resume_pc = 0; break;
    }
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000258u);

    /* subs r0, #1 */
    KV_BEGIN(08000258)
    {
        /* With R0 = 0 the result wraps to 0xFFFFFFFF and the carry is clear, which on ARM means a
           borrow. */
        const uint32_t res = g_cpu.r[0] - 1u;
        arm_set_nzcv_sub(g_cpu.r[0], 1u, res);
        g_cpu.r[0] = res;
        g_cpu.r[15] = 0x0800025Au;
        runtime_tick(S16 + 1u);
    }
    /* bx lr */
    KV_AT(0800025A)
    {
        const uint32_t value = g_cpu.r[14];
        g_cpu.r[15] = value & ~1u;
        kv_set_thumb(value & 1u);
        runtime_tick(3u + S16 + kv_refill(value & ~1u, value & 1u));
        if (runtime_call_should_return(g_cpu.r[15])) return;
        runtime_dispatch_with_exchange(value);
    }
}

/* fx_ram: copies the template routine to IWRAM and calls the copy twice. */
void gf_tfunc_0800025C(void) {
    switch (g_runtime_resume_pc) {
        KV_RESUME(0800025E)
        KV_RESUME(08000260)
        KV_RESUME(08000262)
        KV_RESUME(08000264)
        KV_RESUME(08000266)
        KV_RESUME(08000268)
        KV_RESUME(0800026A)
        KV_RESUME(0800026C)
        KV_RESUME(0800026E)
        KV_RESUME(08000270)
        KV_RESUME(08000272)
        KV_RESUME(08000274)
        KV_RESUME(08000276)
        KV_RESUME(08000278)
        KV_RESUME(0800027A)
        KV_RESUME(0800027C)
        KV_RESUME(0800027E)
        KV_RESUME(08000280)
        KV_RESUME(08000282)
        default: g_runtime_resume_pc = 0; break;
    }
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x0800025Cu);

    /* push {lr} */
    KV_BEGIN(0800025C)
    {
        const uint32_t start = g_cpu.r[13] - 4u;
        const uint32_t m = kv_data(kv_stm(0x0800025Cu, start, 0x4000u), start, 0x0800025Cu, 1);
        g_cpu.r[13] = start;
        g_cpu.r[15] = 0x0800025Eu;
        runtime_tick(N16 + 1u + m);
    }
    /* ldr r0, [pc, #36] */
    KV_AT(0800025E)
    {
        /* 0x0800025E + 4 rounds down to 0x08000260, and adding 36 gives 0x08000284. This word is
           the copy's source address; the next load fetches the destination. */
        const uint32_t addr = 0x08000284u;
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 4u, 0) + 1u, addr, 0x0800025Eu, 1);
        g_cpu.r[0] = kv_ldr(addr);
        g_cpu.r[15] = 0x08000260u;
        runtime_tick(N16 + 1u + d);
    }
    /* ldr r1, [pc, #36] */
    KV_AT(08000260)
    {
        const uint32_t addr = 0x08000288u;
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 4u, 0) + 1u, addr, 0x08000260u, 1);
        g_cpu.r[1] = kv_ldr(addr);
        g_cpu.r[15] = 0x08000262u;
        runtime_tick(N16 + 1u + d);
    }
    /* movs r2, #4 */
    KV_AT(08000262)
    arm_set_nz(4u);
    /* Four halfwords make 8 bytes, the size of kTemplateBytes. */
    g_cpu.r[2] = 4u;
    g_cpu.r[15] = 0x08000264u;
    runtime_tick(S16 + 1u);
    /* ldrh r3, [r0] */
    KV_AT(08000264)
    {
        const uint32_t addr = g_cpu.r[0];
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 2u, 0) + 1u, addr, 0x08000264u, 1);
        g_cpu.r[3] = kv_ldrh(addr);
        g_cpu.r[15] = 0x08000266u;
        runtime_tick(N16 + 1u + d);
    }
    /* strh r3, [r1] */
    KV_AT(08000266)
    {
        /* The copy is written through the bus like any other data, and the native version in
           ram_aot_0 compares memory with its opcodes before running each instruction. */
        const uint32_t addr = g_cpu.r[1];
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 2u, 0), addr, 0x08000266u, 1);
        kv_strh(0x08000266u, addr, g_cpu.r[3]);
        g_cpu.r[15] = 0x08000268u;
        runtime_tick(N16 + 1u + d);
    }
    /* adds r0, #2 */
    KV_AT(08000268)
    {
        const uint32_t res = g_cpu.r[0] + 2u;
        arm_set_nzcv_add(g_cpu.r[0], 2u, res);
        g_cpu.r[0] = res;
        g_cpu.r[15] = 0x0800026Au;
        runtime_tick(S16 + 1u);
    }
    /* adds r1, #2 */
    KV_AT(0800026A)
    {
        const uint32_t res = g_cpu.r[1] + 2u;
        arm_set_nzcv_add(g_cpu.r[1], 2u, res);
        g_cpu.r[1] = res;
        g_cpu.r[15] = 0x0800026Cu;
        runtime_tick(S16 + 1u);
    }
    /* subs r2, #1 */
    KV_AT(0800026C)
    {
        const uint32_t res = g_cpu.r[2] - 1u;
        arm_set_nzcv_sub(g_cpu.r[2], 1u, res);
        g_cpu.r[2] = res;
        g_cpu.r[15] = 0x0800026Eu;
        runtime_tick(S16 + 1u);
    }
    /* bne 0x08000264 */
    KV_AT(0800026E)
    if (arm_cond_passes(1u)) {
        /* Taken three times, as R2 goes 4, 3, 2, 1, 0. The target is the LDRH, so R2 and the two
           start addresses are not loaded again. */
        g_cpu.r[15] = 0x08000264u;
        if (g_runtime_trace_enabled) runtime_trace_event(5u, 0x0800026Eu, 0x08000264u, 0, 0);
        runtime_tick(N16 + 2u * S16 + 3u);
        goto L_08000264;
    }
    g_cpu.r[15] = 0x08000270u;
    runtime_tick(S16 + 1u);
    /* ldr r3, [pc, #24] */
    KV_AT(08000270)
    {
        /* R3 gets the address that fx_call_r3 jumps to; its bit 0 decides the state in which the
           copy runs. */
        const uint32_t addr = 0x0800028Cu;
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 4u, 0) + 1u, addr, 0x08000270u, 1);
        g_cpu.r[3] = kv_ldr(addr);
        g_cpu.r[15] = 0x08000272u;
        runtime_tick(N16 + 1u + d);
    }
    /* movs r0, #0 */
    KV_AT(08000272)
    arm_set_nz(0u);
    /* R0 is the copy's accumulator: an unaltered run adds 1 + 4 = 5, so two of them leave 10. */
    g_cpu.r[0] = 0u;
    g_cpu.r[15] = 0x08000274u;
    runtime_tick(S16 + 1u);
    /* ldr r1, [pc, #24] */
    KV_AT(08000274)
    {
        const uint32_t addr = 0x08000290u;
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 4u, 0) + 1u, addr, 0x08000274u, 1);
        g_cpu.r[1] = kv_ldr(addr);
        g_cpu.r[15] = 0x08000276u;
        runtime_tick(N16 + 1u + d);
    }
    /* ldr r2, [pc, #28] */
    KV_AT(08000276)
    {
        /* 0x08000276 + 4 rounds down to 0x08000278, and adding 28 gives 0x08000294. R2 is the
           value, and R1 from the load before is the address, for the store that opens the copied
           routine. */
        const uint32_t addr = 0x08000294u;
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 4u, 0) + 1u, addr, 0x08000276u, 1);
        g_cpu.r[2] = kv_ldr(addr);
        g_cpu.r[15] = 0x08000278u;
        runtime_tick(N16 + 1u + d);
    }
    /* bl 0x0800029C, first half */
    KV_AT(08000278)
    g_cpu.r[14] = 0x0800027Cu;
    g_cpu.r[15] = 0x0800027Au;
    runtime_tick(S16 + 1u);
    /* bl 0x0800029C, second half */
    KV_AT(0800027A)
    {
        /* 0x0800027C + 0x20 = 0x0800029C. The stub there jumps on through R3, so the return to
           0x0800027C is made by the copy's own BX LR. */
        const uint32_t target = (g_cpu.r[14] + 0x20u) & ~1u;
        g_cpu.r[14] = 0x0800027Du;
        g_cpu.r[15] = target;
        runtime_call_push_return(0x0800027Du);
        runtime_tick(S16 + kv_refill(target, 1u) + 3u);
        if (target == 0x0800029Cu)
            gf_tfunc_0800029C();
        else
            runtime_dispatch(target);
        if (g_cpu.r[15] != 0x0800027Cu) {
            runtime_call_cancel_return(0x0800027Cu);
            return;
        }
        runtime_tick(0);
    }
    /* ldr r2, [pc, #24] */
    KV_AT(0800027C)
    {
        /* R2 is loaded from a second literal for the next call. R1 and R3 are not reloaded, as the
           stub and the native routine leave both alone. */
        const uint32_t addr = 0x08000298u;
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 4u, 0) + 1u, addr, 0x0800027Cu, 1);
        g_cpu.r[2] = kv_ldr(addr);
        g_cpu.r[15] = 0x0800027Eu;
        runtime_tick(N16 + 1u + d);
    }
    /* bl 0x0800029C, first half */
    KV_AT(0800027E)
    g_cpu.r[14] = 0x08000282u;
    g_cpu.r[15] = 0x08000280u;
    runtime_tick(S16 + 1u);
    /* bl 0x0800029C, second half */
    KV_AT(08000280)
    {
        /* The same stub from a later call site: 0x08000282 + 0x1A = 0x0800029C. */
        const uint32_t target = (g_cpu.r[14] + 0x1Au) & ~1u;
        g_cpu.r[14] = 0x08000283u;
        g_cpu.r[15] = target;
        runtime_call_push_return(0x08000283u);
        runtime_tick(S16 + kv_refill(target, 1u) + 3u);
        if (target == 0x0800029Cu)
            gf_tfunc_0800029C();
        else
            runtime_dispatch(target);
        if (g_cpu.r[15] != 0x08000282u) {
            runtime_call_cancel_return(0x08000282u);
            return;
        }
        runtime_tick(0);
    }
    /* pop {pc} */
    KV_AT(08000282)
    {
        /* Takes back the LR pushed at entry. The two BLs have overwritten R14 since, so the stack
           holds the one good copy of the return address. */
        const uint32_t start = g_cpu.r[13];
        uint32_t word = 0;
        const uint32_t d = kv_data(kv_ldm(start, 0x8000u, &word) + 1u, start, 0x08000282u, 1);
        g_cpu.r[13] = start + 4u;
        g_cpu.r[15] = word & ~1u;
        runtime_tick(N16 + 1u + d + 2u + kv_refill(g_cpu.r[15], 1u));
        if (runtime_call_should_return(g_cpu.r[15])) return;
        runtime_dispatch(g_cpu.r[15]);
    }
}

/* fx_call_r3: bx r3 */
void gf_tfunc_0800029C(void) {
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x0800029Cu);
    KV_BEGIN(0800029C)
    {
        /* R14 still holds the return address set by the BL, so the routine in RAM returns past
           this stub to the BL's caller. */
        const uint32_t value = g_cpu.r[3];
        g_cpu.r[15] = value & ~1u;
        kv_set_thumb(value & 1u);
        runtime_tick(3u + S16 + kv_refill(value & ~1u, value & 1u));
        runtime_dispatch_with_exchange(value);
    }
}

/* fx_arm: conditions that fail and pass, a multiply, a store, and BX LR back to Thumb. */
void gf_afunc_080002A8(void) {
    /* ARM instructions are four bytes apart, so the resume addresses step by 4 and the ticks use
       the 32-bit waits. */
    switch (g_runtime_resume_pc) {
        KV_RESUME(080002AC)
        KV_RESUME(080002B0)
        KV_RESUME(080002B4)
        KV_RESUME(080002B8)
        KV_RESUME(080002BC)
        KV_RESUME(080002C0)
        default: g_runtime_resume_pc = 0; break;
    }
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x080002A8u);

    /* cmp r5, #55 */
    KV_BEGIN(080002A8)
    arm_set_nzcv_sub(g_cpu.r[5], 55u, g_cpu.r[5] - 55u);
    /* With R5 = 55 the compare sets Z. No instruction before the BX writes the flags again, so
       both conditional instructions below test this one result. */
    g_cpu.r[15] = 0x080002ACu;
    runtime_tick(S32 + 1u);
    /* addne r5, r5, #1 */
    KV_AT(080002AC)
    if (arm_cond_passes(1u)) g_cpu.r[5] = g_cpu.r[5] + 1u;
    /* An instruction whose condition fails still costs its fetch, so the tick stands outside the
       if. With Z set, R5 stays 55. */
    g_cpu.r[15] = 0x080002B0u;
    runtime_tick(S32 + 1u);
    /* moveq r6, #0x1F0 */
    KV_AT(080002B0)
    if (arm_cond_passes(0u)) g_cpu.r[6] = 0x1F0u;
    g_cpu.r[15] = 0x080002B4u;
    runtime_tick(S32 + 1u);
    /* mul r2, r6, r5 */
    KV_AT(080002B4)
    {
        /* The cycle count depends on the multiplier R5, because the CPU stops early when its upper
           bits carry no information. The product keeps its low 32 bits: 0x1F0 * 55 = 496 * 55 =
           27280. */
        uint32_t m = runtime_mul_cycles(g_cpu.r[5], 1, 0u);
        g_cpu.r[2] = g_cpu.r[6] * g_cpu.r[5];
        /* A multiply has internal cycles but no data address, so the prefetch correction is
           applied directly and without kv_data's address test. */
        if (g_runtime_waits.prefetch_enabled) m += runtime_prefetch_stall_delta(m, 0x080002B4u, 0);
        g_cpu.r[15] = 0x080002B8u;
        runtime_tick(N32 + 1u + m);
    }
    /* ldr r3, [pc, #4] */
    KV_AT(080002B8)
    {
        /* In ARM state the PC reads 8 ahead: 0x080002B8 + 8 + 4 = 0x080002C4. */
        const uint32_t addr = 0x080002C4u;
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 4u, 0) + 1u, addr, 0x080002B8u, 0);
        g_cpu.r[3] = kv_ldr(addr);
        g_cpu.r[15] = 0x080002BCu;
        runtime_tick(N32 + 1u + d);
    }
    /* str r2, [r3, #8] */
    KV_AT(080002BC)
    {
        const uint32_t addr = g_cpu.r[3] + 8u;
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 4u, 0), addr, 0x080002BCu, 0);
        kv_str(0x080002BCu, addr, g_cpu.r[2]);
        g_cpu.r[15] = 0x080002C0u;
        runtime_tick(N32 + 1u + d);
    }
    /* bx lr */
    KV_AT(080002C0)
    {
        /* Called from Thumb, LR has bit 0 set: 0x08000217 sets the T bit and R15 = 0x08000216. The
           refill is then charged with 16-bit waits although this instruction was fetched with S32. */
        const uint32_t value = g_cpu.r[14];
        g_cpu.r[15] = value & ~1u;
        kv_set_thumb(value & 1u);
        runtime_tick(3u + S32 + kv_refill(value & ~1u, value & 1u));
        if (runtime_call_should_return(g_cpu.r[15])) return;
        runtime_dispatch_with_exchange(value);
    }
}

/* fx_irq_handler: the game's interrupt handler, entered from the BIOS with LR in the BIOS. */
void gf_afunc_080002C8(void) {
    /* The handler works in R0 to R3 and saves nothing itself; the BIOS has put those registers on
       the stack before entering it. New code here that uses other registers has to preserve them. */
    switch (g_runtime_resume_pc) {
        KV_RESUME(080002CC)
        KV_RESUME(080002D0)
        KV_RESUME(080002D4)
        KV_RESUME(080002D8)
        KV_RESUME(080002DC)
        KV_RESUME(080002E0)
        KV_RESUME(080002E4)
        KV_RESUME(080002E8)
        default: g_runtime_resume_pc = 0; break;
    }
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x080002C8u);

    /* mov r3, #0x04000000 */
    KV_BEGIN(080002C8)
    g_cpu.r[3] = 0x04000000u;
    g_cpu.r[15] = 0x080002CCu;
    runtime_tick(S32 + 1u);
    /* add r3, r3, #0x200 */
    KV_AT(080002CC)
    g_cpu.r[3] = g_cpu.r[3] + 0x200u;
    /* 0x04000200 doesn't fit an ARM immediate, which is 8 bits rotated, so the address is built in
       two steps. */
    g_cpu.r[15] = 0x080002D0u;
    runtime_tick(S32 + 1u);
    /* ldrh r2, [r3, #2] */
    KV_AT(080002D0)
    {
        /* 0x04000202 is the interrupt request register, with a bit set for each pending interrupt. */
        const uint32_t addr = g_cpu.r[3] + 2u;
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 2u, 0) + 1u, addr, 0x080002D0u, 0);
        g_cpu.r[2] = kv_ldrh(addr);
        g_cpu.r[15] = 0x080002D4u;
        runtime_tick(N32 + 1u + d);
    }
    /* strh r2, [r3, #2] */
    KV_AT(080002D4)
    {
        /* Writing a 1 to that register clears the bit, so storing the value just read acknowledges
           the interrupts seen by the load. Left out, they would stay pending and the handler would
           be entered again. */
        const uint32_t addr = g_cpu.r[3] + 2u;
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 2u, 0), addr, 0x080002D4u, 0);
        kv_strh(0x080002D4u, addr, g_cpu.r[2]);
        g_cpu.r[15] = 0x080002D8u;
        runtime_tick(N32 + 1u + d);
    }
    /* ldr r1, [pc, #12] */
    KV_AT(080002D8)
    {
        const uint32_t addr = 0x080002ECu;
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 4u, 0) + 1u, addr, 0x080002D8u, 0);
        g_cpu.r[1] = kv_ldr(addr);
        g_cpu.r[15] = 0x080002DCu;
        runtime_tick(N32 + 1u + d);
    }
    /* ldr r0, [r1] */
    KV_AT(080002DC)
    {
        /* Start of a read, add, write sequence on a counter in memory; R1 keeps the address for
           the store. The count wraps to 0 after 0xFFFFFFFF. */
        const uint32_t addr = g_cpu.r[1];
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 4u, 0) + 1u, addr, 0x080002DCu, 0);
        g_cpu.r[0] = kv_ldr(addr);
        g_cpu.r[15] = 0x080002E0u;
        runtime_tick(N32 + 1u + d);
    }
    /* add r0, r0, #1 */
    KV_AT(080002E0)
    g_cpu.r[0] = g_cpu.r[0] + 1u;
    g_cpu.r[15] = 0x080002E4u;
    runtime_tick(S32 + 1u);
    /* str r0, [r1] */
    KV_AT(080002E4)
    {
        const uint32_t addr = g_cpu.r[1];
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 4u, 0), addr, 0x080002E4u, 0);
        kv_str(0x080002E4u, addr, g_cpu.r[0]);
        g_cpu.r[15] = 0x080002E8u;
        runtime_tick(N32 + 1u + d);
    }
    /* bx lr: LR lies in the BIOS, where no return of this handler is pending */
    KV_AT(080002E8)
    {
        const uint32_t value = g_cpu.r[14];
        g_cpu.r[15] = value & ~1u;
        kv_set_thumb(value & 1u);
        runtime_tick(3u + S32 + kv_refill(value & ~1u, value & 1u));
        if (runtime_call_should_return(g_cpu.r[15])) return;
        runtime_dispatch_with_exchange(value);
    }
}

/* Native-RAM template 0: fx_template wherever the game copies it. Addresses are base + offset;
   the resume points are numbered from 0x03000000, and each instruction first checks that the
   copy still holds it. */
#define KV_TEMPLATE_AT(off)                                  \
    L_##off:                                                 \
    g_cpu.r[15] = base + 0x##off##u;                         \
    if (runtime_should_yield()) return;

/* Runs after the yield check, so memory changed during a pause is noticed on resume. On a mismatch
   nothing has been ticked or recorded for this instruction: R15 is set to it and dispatch takes
   over from there. The fingerprint comes after the test, so it covers instructions this function
   really executes. */
#define KV_TEMPLATE_GUARD(off, opcode)                                          \
    if (!runtime_native_ram_instruction_matches(base + 0x##off##u, opcode, 2u)) { \
        g_cpu.r[15] = base + 0x##off##u;                                         \
        runtime_dispatch(base + 0x##off##u);                                     \
        return;                                                                  \
    }                                                                            \
    if (g_runtime_insn_trace) runtime_insn_fp();

void ram_aot_0(void) {
    /* The base is read once into a local, so all addresses in this run refer to the same copy. Its
       top byte picks the wait bytes: a copy at 0x03001000 uses index 3. */
    const uint32_t base = g_runtime_native_ram_base;
    const uint32_t region = base >> 24;
    /* Resume values depend on the offset and not on the base. A copy at 0x03001000 stopped at its
       third instruction has R15 = 0x03001004 but resumes with 0x03000004, so
       g_runtime_native_ram_base must be set to the same copy beforehand. */
    switch (g_runtime_resume_pc) {
        case 0x03000002u: g_runtime_resume_pc = 0; goto L_2;
        case 0x03000004u: g_runtime_resume_pc = 0; goto L_4;
        case 0x03000006u: g_runtime_resume_pc = 0; goto L_6;
        default: g_runtime_resume_pc = 0; break;
    }
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(base);

    /* +0 strh r2, [r1] */
    g_cpu.r[15] = base;
    /* Written out by hand because the first instruction has no label and no resume case. */
    if (runtime_should_yield()) return;
    KV_TEMPLATE_GUARD(0, 0x800Au)
    {
        /* R1 may point into the copy itself. A store over offset 2, 4 or 6 is caught by that
           instruction's guard, which reads memory after this write. */
        const uint32_t addr = g_cpu.r[1];
        const uint32_t d = kv_data(runtime_mem_cycles(addr, 2u, 0), addr, base, 1);
        kv_strh(base, addr, g_cpu.r[2]);
        g_cpu.r[15] = base + 2u;
        runtime_tick(g_runtime_waits.nonseq16[region] + 1u + d);
    }
    /* +2 adds r0, #1 */
    KV_TEMPLATE_AT(2)
    KV_TEMPLATE_GUARD(2, 0x3001u)
    {
        /* Has a guard of its own, so if just this halfword was changed, the store at +0 still ran
           natively and dispatch continues from here. */
        const uint32_t res = g_cpu.r[0] + 1u;
        arm_set_nzcv_add(g_cpu.r[0], 1u, res);
        g_cpu.r[0] = res;
        g_cpu.r[15] = base + 4u;
        runtime_tick(g_runtime_waits.seq16[region] + 1u);
    }
    /* +4 adds r0, #4 */
    KV_TEMPLATE_AT(4)
    KV_TEMPLATE_GUARD(4, 0x3004u)
    {
        const uint32_t res = g_cpu.r[0] + 4u;
        arm_set_nzcv_add(g_cpu.r[0], 4u, res);
        g_cpu.r[0] = res;
        g_cpu.r[15] = base + 6u;
        runtime_tick(g_runtime_waits.seq16[region] + 1u);
    }
    /* +6 bx lr */
    KV_TEMPLATE_AT(6)
    KV_TEMPLATE_GUARD(6, 0x4770u)
    {
        /* Returns to the instruction after the BL that reached the stub: R14 = 0x0800027D gives
           R15 = 0x0800027C, in Thumb and with cartridge waits for the refill. */
        const uint32_t value = g_cpu.r[14];
        g_cpu.r[15] = value & ~1u;
        kv_set_thumb(value & 1u);
        runtime_tick(3u + g_runtime_waits.seq16[region] + kv_refill(value & ~1u, value & 1u));
        if (runtime_call_should_return(g_cpu.r[15])) return;
        runtime_dispatch_with_exchange(value);
    }
}

/* Each row must agree with the function's code above: the third value is the address of the last
   instruction, not the end. Opcodes are 16 bits for Thumb and 32 for ARM, and a one-instruction
   function repeats its entry. ram_aot_0 has no row because its address isn't fixed. */
const FixtureFunction kFixtureGameFunctions[] = {
    {"gf_tfunc_08000200", 0x08000200u, 0x0800022Eu, 1, gf_tfunc_08000200, 0xB570u, 0x4770u},
    {"gf_tfunc_08000234", 0x08000234u, 0x08000244u, 1, gf_tfunc_08000234, 0xB500u, 0xBD00u},
    {"gf_tfunc_0800024C", 0x0800024Cu, 0x0800024Cu, 1, gf_tfunc_0800024C, 0x4708u, 0x4708u},
    {"gf_tfunc_0800024E", 0x0800024Eu, 0x08000254u, 1, gf_tfunc_0800024E, 0x3005u, 0xE7FFu},
    {"gf_tfunc_08000256", 0x08000256u, 0x08000256u, 1, gf_tfunc_08000256, 0x0040u, 0x0040u},
    {"gf_tfunc_08000258", 0x08000258u, 0x0800025Au, 1, gf_tfunc_08000258, 0x3801u, 0x4770u},
    {"gf_tfunc_0800025C", 0x0800025Cu, 0x08000282u, 1, gf_tfunc_0800025C, 0xB500u, 0xBD00u},
    {"gf_tfunc_0800029C", 0x0800029Cu, 0x0800029Cu, 1, gf_tfunc_0800029C, 0x4718u, 0x4718u},
    {"gf_afunc_080002A8", 0x080002A8u, 0x080002C0u, 0, gf_afunc_080002A8, 0xE3550037u, 0xE12FFF1Eu},
    {"gf_afunc_080002C8", 0x080002C8u, 0x080002E8u, 0, gf_afunc_080002C8, 0xE3A03301u, 0xE12FFF1Eu},
};
const uint32_t kFixtureGameFunctionCount = sizeof kFixtureGameFunctions / sizeof kFixtureGameFunctions[0];

/* strh r2, [r1]; adds r0, #1; adds r0, #4; bx lr */
static const uint8_t kTemplateBytes[] = {0x0A, 0x80, 0x01, 0x30, 0x04, 0x30, 0x70, 0x47};

/* The bytes are little-endian halfwords, 0x0A 0x80 being opcode 0x800A, and must match the opcodes
   in ram_aot_0's guards. */
const RuntimeNativeRamTemplate kFixtureTemplates[] = {
    {kTemplateBytes, sizeof kTemplateBytes, 1, ram_aot_0, 0, 0},
};
const uint32_t kFixtureTemplateCount = 1;

/* Keyed (opcode << 1) | thumb, ascending. */
const RuntimeNativeRamEntry kFixtureTemplateEntries[] = {
    {(0x3001u << 1) | 1u, 0, 2},
    {(0x3004u << 1) | 1u, 0, 4},
    {(0x4770u << 1) | 1u, 0, 6},
    {(0x800Au << 1) | 1u, 0, 0},
};
/* The keys come to 0x6003, 0x6009, 0x8EE1 and 0x10015, which is why offset 0 stands last. The
   shift takes the largest key past 16 bits. The third value is the byte offset within the
   template, and a new entry has to be placed by its key. */
const uint32_t kFixtureTemplateEntryCount = sizeof kFixtureTemplateEntries / sizeof kFixtureTemplateEntries[0];

/*
 * The access costs per region as translated code reads them, and the table the bus keeps them
 * in. C-compatible: the generated-code interface (runtime/runtime_arm.h) includes it.
 */
#ifndef KELVARUNE_GBA_WAIT_TABLE_H
#define KELVARUNE_GBA_WAIT_TABLE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define KV_STATIC_ASSERT(cond, text) static_assert(cond, text)
extern "C" {
#else
#define KV_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/* Wait states per 16 MB region (address >> 24); an access costs its wait byte + 1 cycles.
   Translated code reads the bytes directly, so the layout is fixed at 72 packed bytes. */
typedef struct RuntimeWaitTable {
    union {
        uint8_t nonseq16[16];
        uint8_t n16[16];
    };
    union {
        uint8_t seq16[16];
        uint8_t s16[16];
    };
    union {
        uint8_t nonseq32[16];
        uint8_t n32[16];
    };
    union {
        uint8_t seq32[16];
        uint8_t s32[16];
    };
    uint32_t prefetch_enabled; /* WAITCNT bit 14 */
    uint32_t prefetch_head;    /* guest address up to which the prefetch buffer is filled */
} RuntimeWaitTable;

KV_STATIC_ASSERT(sizeof(RuntimeWaitTable) == 72, "RuntimeWaitTable is 72 bytes");
KV_STATIC_ASSERT(offsetof(RuntimeWaitTable, seq16) == 16, "seq16 follows nonseq16");
KV_STATIC_ASSERT(offsetof(RuntimeWaitTable, nonseq32) == 32, "nonseq32 follows seq16");
KV_STATIC_ASSERT(offsetof(RuntimeWaitTable, seq32) == 48, "seq32 follows nonseq32");
KV_STATIC_ASSERT(offsetof(RuntimeWaitTable, prefetch_enabled) == 64, "prefetch word at 64");
KV_STATIC_ASSERT(offsetof(RuntimeWaitTable, prefetch_head) == 68, "prefetch head at 68");

/* The table translated code reads: the bus bound to it keeps it current. */
extern RuntimeWaitTable g_runtime_waits;

/* Cycles of one data access of `width` bytes (1, 2 or 4). Inline: the interpreter asks for every
   access, and so does translated code compiled into the program. */
static inline uint32_t runtime_wait_access_cycles(const RuntimeWaitTable* t, uint32_t address, uint32_t width,
                                                  int sequential) {
    uint32_t region;
    if (address > 0x0FFFFFFFu) return 1u;
    region = address >> 24;
    /* SRAM has an 8-bit bus: every access costs the same single wait. */
    if (region >= 0x0Eu) return t->nonseq16[region] + 1u;
    if (width == 4u) return (sequential ? t->seq32 : t->nonseq32)[region] + 1u;
    return (sequential ? t->seq16 : t->nonseq16)[region] + 1u;
}

#ifdef __cplusplus
}
#endif

#undef KV_STATIC_ASSERT

#endif

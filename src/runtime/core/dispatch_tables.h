/*
 * Rows of the tables that the offline translator generates together with the translated code:
 * the dispatch tables of the game and the BIOS, and the native-RAM templates. Generated table
 * units are C or C++, so this header compiles as both.
 *
 * The runtime reads the tables only through the registration calls below; the game module
 * registers the tables it was built with, and a registration replaces the previous one.
 */
#ifndef KELVARUNE_DISPATCH_TABLES_H
#define KELVARUNE_DISPATCH_TABLES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every translated function, of the game, the BIOS or a template, takes and returns nothing. */
typedef void (*TranslatedFn)(void);

/* One instruction of a translated function. Tables are sorted ascending by (addr, thumb,
   interior), so where an address is both a function's entry and an interior row of another
   function, the entry comes first. */
typedef struct DispatchEntry {
    uint32_t addr;    /* guest address of the instruction, bit 0 clear */
    uint8_t thumb;    /* 1 Thumb, 0 ARM */
    uint8_t interior; /* 1: a resume point inside fn; 0: the entry of fn */
    TranslatedFn fn;
} DispatchEntry;

/* A routine that the game copies from ROM into RAM; its translation is found by its bytes. */
typedef struct RuntimeNativeRamTemplate {
    const uint8_t* bytes; /* the routine as translated */
    uint32_t length;      /* bytes, 2 to 64 */
    uint32_t thumb;
    TranslatedFn ram_fn;  /* for a copy in RAM; never null */
    TranslatedFn rom_fn;  /* for a copy in cartridge space; may be null */
    const uint8_t* mask;  /* null: exact compare; else `length` bytes whose set bits must match */
} RuntimeNativeRamTemplate;

/* One instruction of a template, sorted ascending by key. The key is (opcode << 1) | thumb; an
   ARM instruction whose immediate field varies between copies is keyed (opcode >> 12) << 13. */
typedef struct RuntimeNativeRamEntry {
    uint64_t key;
    uint32_t template_index; /* row of the template table */
    uint32_t offset;         /* bytes from the start of the template */
} RuntimeNativeRamEntry;

/* Also empties the dispatch cache. */
void runtime_register_dispatch_tables(const DispatchEntry* game, uint32_t game_count, const DispatchEntry* bios,
                                      uint32_t bios_count);
/* Also empties the template match cache. */
void runtime_register_native_ram_templates(const RuntimeNativeRamTemplate* templates, uint32_t template_count,
                                           const RuntimeNativeRamEntry* entries, uint32_t entry_count);

#ifdef __cplusplus
}
#endif

#endif

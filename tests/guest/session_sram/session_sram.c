// Battery save round trip: checks whether SRAM already holds the pattern of a previous run,
// then writes it. The library tag makes the cartridge's save chip SRAM. Built with
// KEEP_WRITING it then never stops changing the save: at every VBlank start it writes the
// count of VBlanks so far into R_WRITES and its low byte after the pattern.
#include "kvguest.h"

enum { R_TAG = 0, R_HAD_PATTERN, R_DONE, R_WRITES };  // R_TAG: where the tag lies, which keeps it in the image

#define SRAM ((volatile uint8_t*)0x0E000000)
#define PATTERN_BYTES 256
#define DONE_MAGIC 0x53415645u  // "SAVE"
#define VCOUNT 0x04000006
#define VBLANK_LINE 160

// Padded: the save-type scan looks only where 16 more bytes of image follow.
static const char kSaveTag[32] __attribute__((aligned(4))) = "SRAM_V113";

static uint8_t pattern(uint32_t i) { return (uint8_t)(i * 7u + 3u); }

int main(void) {
    KV_RESULTS[R_TAG] = (uint32_t)kSaveTag;
    uint32_t had = 1;
    for (uint32_t i = 0; i < PATTERN_BYTES; ++i) had &= SRAM[i] == pattern(i);
    KV_RESULTS[R_HAD_PATTERN] = had;
    for (uint32_t i = 0; i < PATTERN_BYTES; ++i) SRAM[i] = pattern(i);
    KV_RESULTS[R_DONE] = DONE_MAGIC;
#if defined(KEEP_WRITING)
    for (uint32_t n = 1;; ++n) {
        while (REG16(VCOUNT) != VBLANK_LINE) {
        }
        SRAM[PATTERN_BYTES] = (uint8_t)n;
        KV_RESULTS[R_WRITES] = n;
        while (REG16(VCOUNT) == VBLANK_LINE) {
        }
    }
#endif
    return 0;
}

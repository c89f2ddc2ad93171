// Battery save round trip on a Flash or EEPROM chip (built once per chip): checks whether the chip
// already holds the pattern of a previous run, then writes it, as session_sram does for SRAM.
// Flash takes a command sequence per byte; EEPROM takes 8-byte blocks as bit streams, here
// written and read bit by bit by the CPU.
#include "kvguest.h"

enum { R_TAG = 0, R_HAD_PATTERN, R_DONE };

#define PATTERN_BYTES 256
#define DONE_MAGIC 0x53415645u  // "SAVE"

static uint8_t pattern(uint32_t i) { return (uint8_t)(i * 7u + 3u); }

#if defined(CHIP_FLASH)
static const char kSaveTag[32] __attribute__((aligned(4))) = "FLASH512_V131";
#define FLASH ((volatile uint8_t*)0x0E000000)

static uint8_t chip_read(uint32_t i) { return FLASH[i]; }

static void chip_write_all(void) {
    for (uint32_t i = 0; i < PATTERN_BYTES; ++i) {
        FLASH[0x5555] = 0xAA;
        FLASH[0x2AAA] = 0x55;
        FLASH[0x5555] = 0xA0;
        FLASH[i] = pattern(i);
    }
}
#else
static const char kSaveTag[32] __attribute__((aligned(4))) = "EEPROM_V124";
#define EEPROM ((volatile uint16_t*)0x0D000000)
#define ADDRESS_BITS 14  // an 8 KiB chip

static void send(uint32_t value, int bits) {
    for (int b = bits - 1; b >= 0; --b) *EEPROM = (uint16_t)((value >> b) & 1);
}

static uint8_t block[8];

static void read_block(uint32_t n) {
    send(3, 2);
    send(n, ADDRESS_BITS);
    send(0, 1);
    for (int i = 0; i < 4; ++i) (void)*EEPROM;
    for (int i = 0; i < 8; ++i) {
        uint8_t v = 0;
        for (int b = 0; b < 8; ++b) v = (uint8_t)(v << 1 | (*EEPROM & 1));
        block[i] = v;
    }
}

static uint8_t chip_read(uint32_t i) {
    read_block(i / 8);
    return block[i % 8];
}

static void chip_write_all(void) {
    for (uint32_t n = 0; n < PATTERN_BYTES / 8; ++n) {
        send(2, 2);
        send(n, ADDRESS_BITS);
        for (uint32_t i = 0; i < 8; ++i) send(pattern(n * 8 + i), 8);
        send(0, 1);
        while ((*EEPROM & 1) == 0) {
        }
    }
}
#endif

int main(void) {
    KV_RESULTS[R_TAG] = (uint32_t)kSaveTag;
    uint32_t had = 1;
    for (uint32_t i = 0; i < PATTERN_BYTES; ++i) had &= chip_read(i) == pattern(i);
    KV_RESULTS[R_HAD_PATTERN] = had;
    chip_write_all();
    KV_RESULTS[R_DONE] = DONE_MAGIC;
    return 0;
}

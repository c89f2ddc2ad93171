/*
 * The launcher's file tools: hashes of memory buffers for the media identity check and ROM
 * patching, and a blank memory-card image for the consoles that use one. Flat, lock-free and
 * pure apart from the card writer.
 */
#ifndef KELVARUNE_LAUNCHER_ROM_TOOLS_H
#define KELVARUNE_LAUNCHER_ROM_TOOLS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* `data` may be null when `size` is 0. */
uint32_t larkspan_crc32_compute(const void* data, uint64_t size);
void larkspan_sha1_compute(const void* data, uint64_t size, uint8_t out[20]);
/* 40 lower-case hex digits and a NUL into `out` (at least 41 chars). */
void larkspan_sha1_hex(const uint8_t digest[20], char out[41]);
void larkspan_sha256_compute(const void* data, uint64_t size, uint8_t out[32]);

/* A blank 128 KiB PlayStation memory card at `path`, replacing what was there; 0 or -1. */
int larkspan_memcard_format_file(const char* path);

#ifdef __cplusplus
}
#endif

#endif

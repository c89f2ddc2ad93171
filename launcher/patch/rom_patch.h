#pragma once
// Patch engines over memory buffers: IPS and IPS32, and BPS. The source is never changed. On
// success *out is a new buffer from malloc that the caller frees, and *out_size its length.
// Patches are untrusted: no output may grow past kRomPatchMaxOutput, and every offset and length
// is checked before use.
#include <cstddef>
#include <cstdint>

constexpr size_t kRomPatchMaxOutput = size_t{64} << 20;

extern "C" {

// 0 not recognised, 1 "PATCH", 2 "IPS32", 3 "BPS1".
int ips_detect_format(const uint8_t* data, size_t size);
int ips_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
              size_t* out_size);
int bps_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
              size_t* out_size);
// The engine the header names; anything else goes to ips_apply, which refuses it.
int rom_patch_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                    uint8_t** out, size_t* out_size);

}

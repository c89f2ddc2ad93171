#pragma once
// What must hold for the patch engines on any patch bytes; shared by the libFuzzer target and the
// bounded random-input test. A violation aborts, so both harnesses report it as a crash.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "launcher/patch/rom_patch.h"

namespace kvtest {

inline void rom_patch_check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "rom patch fuzz: %s\n", what);
    std::abort();
}

// The first byte sizes the source (a pattern of 0 to 16320 bytes the patch cannot choose); the rest is
// the patch, given to every engine.
inline void check_rom_patch_input(const uint8_t* data, size_t size) {
    if (size == 0) return;
    std::vector<uint8_t> source(size_t{data[0]} << 6);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    const uint8_t* patch = data + 1;
    const size_t patch_size = size - 1;
    using Engine = int (*)(const uint8_t*, size_t, const uint8_t*, size_t, uint8_t**, size_t*);
    for (const Engine engine : {Engine{ips_apply}, Engine{bps_apply}, Engine{rom_patch_apply}}) {
        uint8_t* out = nullptr;
        size_t out_size = 0;
        const int applied = engine(source.data(), source.size(), patch, patch_size, &out, &out_size);
        if (!applied) {
            rom_patch_check(out == nullptr, "a refused patch handed out a buffer");
            continue;
        }
        rom_patch_check(out != nullptr, "an applied patch without its output");
        rom_patch_check(out_size <= kRomPatchMaxOutput, "output past the limit");
        if (out_size) rom_patch_check(out[out_size - 1] == out[out_size - 1], "output not readable");
        std::free(out);
    }
    const int format = ips_detect_format(patch, patch_size);
    rom_patch_check(format >= 0 && format <= 3, "unknown format number");
}

}  // namespace kvtest

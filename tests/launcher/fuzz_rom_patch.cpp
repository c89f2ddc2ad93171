// Coverage-guided fuzzing of the IPS, IPS32 and BPS engines (clang, libFuzzer).
#include "launcher/rom_patch_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvtest::check_rom_patch_input(data, size);
    return 0;
}

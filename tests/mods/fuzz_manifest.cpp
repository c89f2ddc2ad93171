// Coverage-guided fuzzing of the manifest reader (clang, libFuzzer).
#include "mods/manifest_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvtest::check_manifest_input(data, size);
    return 0;
}

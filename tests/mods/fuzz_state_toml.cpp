// Coverage-guided fuzzing of the state.toml reader and writer (clang, libFuzzer).
#include "mods/state_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvtest::check_state_input(data, size);
    return 0;
}

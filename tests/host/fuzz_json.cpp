// Coverage-guided fuzzing of the JSON reader (clang, libFuzzer).
#include "host/json_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvtest::check_json_input(data, size);
    return 0;
}

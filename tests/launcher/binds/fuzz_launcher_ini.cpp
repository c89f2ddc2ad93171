// Coverage-guided fuzzing of the launcher's INI readers (clang, libFuzzer).
#include <cstdio>

#include "launcher/binds/ini_fuzz_check.h"

// The stores report each file they load on standard output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvtest::check_launcher_ini_input(data, size);
    return 0;
}

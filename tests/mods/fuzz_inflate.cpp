// Coverage-guided differential fuzzing of the archive decoder against zlib (clang, libFuzzer).
// The first three bytes give the declared size, up to 1 MiB; the rest is the stream.
#include "mods/inflate_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const size_t declared = data[0] | data[1] << 8 | (data[2] & 0x0F) << 16;
    kvtest::check_inflate_input(data + 3, size - 3, declared);
    return 0;
}

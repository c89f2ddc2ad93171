// Thumb operations from assembly, then compiler-generated code in both states calling each
// other (libgcc's division included).
#include "kvguest.h"

void thumb_ops(volatile uint32_t* out);
uint32_t thumb_c_math(uint32_t a, uint32_t b);

static uint64_t arm_c_math(uint32_t a, uint32_t b) {
    return (uint64_t)a * b + ((uint64_t)(a ^ b) << 17);
}

int main(void) {
    thumb_ops(KV_RESULTS);
    KV_RESULTS[48] = thumb_c_math(1000003u, 97u);
    const uint64_t wide = arm_c_math(KV_RESULTS[48], 0x9E3779B9u);
    KV_RESULTS[49] = (uint32_t)wide;
    KV_RESULTS[50] = (uint32_t)(wide >> 32);
    return 0x7E57;
}

// A routine that start-up copies to IWRAM and that ROM code calls there.
#include "kvguest.h"

__attribute__((section(".iwram"), long_call, noinline)) int iwram_mix(int v) {
    int acc = v;
    for (int i = 0; i < 4; ++i) acc = acc * 3 + i;
    return acc;
}

__attribute__((section(".iwram"), long_call, noinline)) int iwram_outer(int v) {
    return iwram_mix(v) + iwram_mix(v + 1);
}

int main(void) {
    KV_RESULTS[0] = (uint32_t)iwram_outer(5);
    return 0;
}

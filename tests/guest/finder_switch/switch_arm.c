// A switch in ARM code: the compiler dispatches with LDRLS PC, [PC, R0, LSL #2].
#include "kvguest.h"

int step_thumb(unsigned op, int value);

__attribute__((noinline)) int arm_add(int v) { return v + 11; }
__attribute__((noinline)) int arm_mul(int v) { return v * 7; }

__attribute__((noinline)) int step_arm(unsigned op, int value) {
    switch (op) {
    case 0: return arm_add(value) + 1;
    case 1: return arm_mul(value) * 3;
    case 2: return arm_add(value) - 7;
    case 3: return arm_mul(value) ^ 5;
    case 4: return arm_add(value) << 2;
    case 5: return value * 9;
    }
    return 0;
}

int main(void) {
    int acc = 0;
    for (unsigned i = 0; i < 8; ++i) acc += step_arm(i, acc) + step_thumb(i, acc);
    KV_RESULTS[0] = (uint32_t)acc;
    return 0;
}

// A constant table of function pointers, ARM and Thumb handlers mixed, called from ARM code.
#include "kvguest.h"

int handler_t0(int), handler_t1(int), handler_t2(int);

__attribute__((noinline)) int handler_a0(int v) { return v + 100; }

int (*const handlers[4])(int) = {handler_a0, handler_t0, handler_t1, handler_t2};

__attribute__((noinline)) int call_handler(unsigned index, int value) { return handlers[index & 3](value); }

int main(void) {
    int acc = 1;
    for (unsigned i = 0; i < 4; ++i) acc = call_handler(i, acc);
    KV_RESULTS[0] = (uint32_t)acc;
    return 0;
}

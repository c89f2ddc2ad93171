// ARM code calling Thumb code that calls back into ARM, through the linker's veneers.
#include "kvguest.h"

int thumb_middle(int v);

__attribute__((noinline)) int arm_inner(int v) { return v * 5 + 1; }

int main(void) {
    int acc = 2;
    for (int i = 0; i < 3; ++i) acc = thumb_middle(acc);
    KV_RESULTS[0] = (uint32_t)acc;
    return 0;
}

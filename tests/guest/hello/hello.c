// Smallest guest program: writes a few results and returns a known code.
#include "kvguest.h"

static uint32_t counter = 5;

int main(void) {
    for (int i = 0; i < 4; ++i) KV_RESULTS[i] = counter++ * 3u;
    return 0x600D;
}

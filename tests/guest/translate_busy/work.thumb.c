// The Thumb half of the busy program's work.
#include "busy.h"

uint32_t thumb_mix(uint32_t x) { return (x ^ (x >> 16)) * 0x45D9F3Bu; }

// Insertion sort, ascending and unsigned. j is signed because it ends at -1 when v belongs in
// values[0].
void thumb_sort(uint32_t* values, int count) {
    for (int i = 1; i < count; ++i) {
        const uint32_t v = values[i];
        int j = i - 1;
        while (j >= 0 && values[j] > v) {
            values[j + 1] = values[j];
            --j;
        }
        values[j + 1] = v;
    }
}

// Order counts, as each step is sum * 33 + value: {1, 2} gives 35, {2, 1} gives 67.
uint32_t thumb_checksum(const uint32_t* values, int count) {
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i) sum = (sum << 5) + sum + values[i];
    return sum;
}

/*
 * Mixes unsigned and signed division results; b must not be zero.
 */
#include "kvguest.h"

uint32_t thumb_c_math(uint32_t a, uint32_t b) {
    const int32_t s = -(int32_t)(a >> 4);
    return (a / b) * 131u + (a % b) + ((uint32_t)(s / (int32_t)b) << 12);
}

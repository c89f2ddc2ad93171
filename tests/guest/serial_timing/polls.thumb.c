// The Thumb half of serial_timing.c's busy-bit polls.
#include "kvguest.h"

uint32_t thumb_polls(void) {
    uint32_t polls = 0;
    while (REG16(0x04000128) & 0x0080) ++polls;
    return polls;
}

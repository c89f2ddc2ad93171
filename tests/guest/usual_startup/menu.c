// The ARM half of the menu: a switch the compiler turns into a table loaded straight into PC.
#include <stdint.h>

uint32_t arm_menu_step(uint32_t state, uint32_t frame) {
    switch (state) {
    case 0: return frame % 3 == 0 ? 1 : 0;
    case 1: return frame & 1 ? 2 : 5;
    case 2: return (frame ^ 0x5A) % 8;
    case 3: return frame & 4 ? 6 : 4;
    case 4: return 3 + (frame & 3);
    case 5: return frame % 7 == 1 ? 7 : 0;
    case 6: return (frame * 3) & 7;
    case 7: return 1;
    default: return 0;
    }
}

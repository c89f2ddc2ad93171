// The game's own setup of what the world-tile probe reads, then nothing but waiting.
#include "kvguest.h"

extern uint16_t* sd_tilemaps[3];
extern const void* sd_mapheader;
extern int16_t sd_curcoords[2];
extern struct {
    uint32_t vblank_callback;
    void (*callback2)(void);
} sd_gmain;
void sd_overworld(void);
void sd_elsewhere(void);
void sd_draw_metatile(const void* header, uint32_t slot, int32_t x, int32_t y);

// Only the host calls these; kept from the linker's section collection.
void* volatile sd_routines[2];

static const uint32_t kHeader[4] = {0x4D415048u, 0, 0, 0};

int main(void) {
    for (int k = 0; k < 3; ++k) sd_tilemaps[k] = (uint16_t*)(0x06000000u + 0x800u * (k + 1));
    sd_mapheader = kHeader;
    sd_curcoords[0] = 10;
    sd_curcoords[1] = 8;
    sd_gmain.callback2 = sd_overworld;
    sd_routines[0] = (void*)sd_draw_metatile;
    sd_routines[1] = (void*)sd_elsewhere;
    *(volatile uint16_t*)0x04000000 = 0x0200;  // BG1 on, so that a wider view asks for its margins
    for (;;) {
    }
}

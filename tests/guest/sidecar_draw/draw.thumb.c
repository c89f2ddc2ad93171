// Stands in for a game's metatile drawing routine and the variables the world-tile probe reads:
// draw(header, slot, x, y) writes the four tiles of metatile (x, y) at `slot` of each of the
// three maps that sd_tilemaps points at, each entry naming its layer and world tile.
#include <stdint.h>

uint16_t* sd_tilemaps[3];
const void* sd_mapheader;
int16_t sd_curcoords[2];
struct {
    uint32_t vblank_callback;
    void (*callback2)(void);
} sd_gmain;

// What the host's calls left behind: how many ran and the header the last one was given.
volatile uint32_t sd_draw_calls;
const void* volatile sd_last_header;

static const uint8_t kSlotOffsets[4] = {0, 1, 32, 33};

// Layer in bits 12-13, world tile x and y (modulo 64) in bits 6-11 and 0-5.
__attribute__((noinline)) static uint16_t sd_entry(int layer, int x, int y) {
    return (uint16_t)((layer + 1) << 12 | (x & 0x3F) << 6 | (y & 0x3F));
}

void sd_draw_metatile(const void* header, uint32_t slot, int32_t x, int32_t y) {
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 4; ++i) sd_tilemaps[k][slot + kSlotOffsets[i]] = sd_entry(k, 2 * x + (i & 1), 2 * y + (i >> 1));
    }
    sd_last_header = header;
    ++sd_draw_calls;
}

void sd_overworld(void) {}
void sd_elsewhere(void) {}

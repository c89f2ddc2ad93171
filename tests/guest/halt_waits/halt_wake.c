// Time from a halt's wake to its caller. With IME off, timer 0 free-running at prescaler 1 and
// the VCount interrupt alone enabled, SWI 2 sleeps until the match of line LINE; the first two
// instructions after it read timer 0 and VCOUNT. In the next frame a busy wait on DISPSTAT bit 2
// reads them again as the control, its polls started at each of the 7 offsets in turn.
// KV_RESULTS: [0], [1] least and most timer 0 between one halt's reading and the next, two frames
// on (mod 65,536); [2], [3] least and most of the halt's reading minus the control's, a frame
// taken off; [4], [5] VCOUNT after the last halt and after the last control; [6] readings of
// VCOUNT other than LINE. Then the program waits for VBlanks for ever.
#include "kvguest.h"

#define LINE 100
#define ROUNDS 14
#define SLEDS 7
#define TM0CNT 0x04000100
#define FRAME_CYCLES 280896u

struct Round {
    uint16_t halt_timer, halt_vcount, control_timer, control_vcount;
};

void wake_round(uint32_t sled, struct Round* out);
void wait_frames_forever(void);

static uint32_t timer_gap(uint32_t later, uint32_t earlier) { return (later - earlier) & 0xFFFFu; }

int main(void) {
    REG32(TM0CNT) = 0x00800000;                // reload 0, prescaler 1, running
    REG16(DISPSTAT) = (LINE << 8) | 0x20;       // VCount compare at LINE, its interrupt
    REG16(IE) = 0x04;
    REG16(IME) = 0;
    static struct Round rounds[ROUNDS];
    for (uint32_t i = 0; i < ROUNDS; ++i) wake_round(i % SLEDS, &rounds[i]);

    uint32_t gap_min = 0xFFFF, gap_max = 0, odd_lines = 0;
    int32_t diff_min = 0x7FFF, diff_max = -0x8000;
    for (uint32_t i = 0; i < ROUNDS; ++i) {
        const struct Round* r = &rounds[i];
        if (i > 0) {
            const uint32_t gap = timer_gap(r->halt_timer, rounds[i - 1].halt_timer);
            gap_min = gap < gap_min ? gap : gap_min;
            gap_max = gap > gap_max ? gap : gap_max;
        }
        const int32_t diff = (int16_t)timer_gap(r->halt_timer + FRAME_CYCLES, r->control_timer);
        diff_min = diff < diff_min ? diff : diff_min;
        diff_max = diff > diff_max ? diff : diff_max;
        odd_lines += (r->halt_vcount != LINE) + (r->control_vcount != LINE);
    }
    KV_RESULTS[0] = gap_min;
    KV_RESULTS[1] = gap_max;
    KV_RESULTS[2] = (uint32_t)diff_min;
    KV_RESULTS[3] = (uint32_t)diff_max;
    KV_RESULTS[4] = rounds[ROUNDS - 1].halt_vcount;
    KV_RESULTS[5] = rounds[ROUNDS - 1].control_vcount;
    KV_RESULTS[6] = odd_lines;
    wait_frames_forever();
    return 0;
}

// A main loop that runs from work RAM for good, as programs that copy their code there at boot
// do: main copies the loop (ram_loop.s) to IWRAM and calls it, and every turn of it calls a ROM
// function through a register. The translation has that function and no list names the copy,
// so only the loop's own three instructions have no native code. KV_RESULTS[0] counts the
// calls, KV_RESULTS[1] holds the mix they compute.
#include "kvguest.h"

extern const uint32_t ram_loop_start[], ram_loop_end[];
extern uint32_t ram_loop_ram[];
void ram_calls_work(void);

int main(void) {
    volatile uint32_t* to = ram_loop_ram;
    for (const uint32_t* from = ram_loop_start; from != ram_loop_end; ++from) *to++ = *from;
    ram_calls_work();  // also called directly, so the translation's finder meets it
    ((void (*)(void))ram_loop_ram)();
    return 0;
}

// Timers, interrupt flags and the serial port, polled from Thumb code.
#include "kvguest.h"
#include "io_block.h"

#define REG_IF REG16(0x04000202)
#define TM_COUNT(i) REG16(0x04000100 + 4 * (i))
#define TM_CONTROL(i) REG16(0x04000102 + 4 * (i))
#define REG_SIOCNT REG16(0x04000128)
#define REG_SIODATA32 REG32(0x04000120)
#define POLL_LIMIT 100000u

static void timer_poll(void) {
    // Writing ones clears IF bits, so a stale flag cannot end the poll early.
    REG_IF = 0xFFFF;
    // This sets the reload value, which the counter takes when the start bit goes from 0 to 1, so
    // it comes first; 0xFF00 leaves 256 ticks until overflow.
    TM_COUNT(0) = 0xFF00;
    TM_CONTROL(0) = 0x00C0;  // prescaler 1, interrupt, start
    unsigned polls = 0;
    unsigned monotonic = 1;
    uint16_t last = 0xFF00;
    while (!(REG_IF & 0x0008) && polls < POLL_LIMIT) {
        const uint16_t now = TM_COUNT(0);
        // IF is read again because the overflow can fall between the loop test and the count read,
        // and the drop to the reload value is then expected.
        if (!(REG_IF & 0x0008) && now < last) monotonic = 0;
        last = now;
        ++polls;
    }
    TM_CONTROL(0) = 0;
    KV_RESULTS[R_TIMER_POLLS] = polls;
    KV_RESULTS[R_TIMER_MONOTONIC] = monotonic;
    KV_RESULTS[R_TIMER_IF] = REG_IF;
    REG_IF = 0x0008;
    KV_RESULTS[R_TIMER_IF_CLEARED] = REG_IF;
}

static void timer_cascade(void) {
    REG_IF = 0xFFFF;
    TM_COUNT(3) = 0;
    TM_CONTROL(3) = 0x00C4;  // counts timer 2 overflows
    // Timer 2 overflows every 16 cycles and timer 3 is already running, so it counts from the
    // first overflow.
    TM_COUNT(2) = 0xFFF0;
    TM_CONTROL(2) = 0x0080;
    unsigned polls = 0;
    uint16_t seen;
    while ((seen = TM_COUNT(3)) < 3 && polls < POLL_LIMIT) ++polls;
    // Timer 3 stays enabled, so only the loss of its source holds it still.
    TM_CONTROL(2) = 0;
    const uint16_t stopped = TM_COUNT(3);
    KV_RESULTS[R_CASCADE_COUNT] = seen;
    KV_RESULTS[R_CASCADE_STOPPED] = stopped == TM_COUNT(3) && stopped >= seen;
    KV_RESULTS[R_CASCADE_IF] = REG_IF;
}

static void serial_transfer(void) {
    REG_IF = 0xFFFF;
    REG_SIODATA32 = 0x12345678;
    REG_SIOCNT = 0x4081;  // internal clock, 8-bit, interrupt, start
    unsigned polls = 0;
    while ((REG_SIOCNT & 0x0080) && polls < POLL_LIMIT) ++polls;
    KV_RESULTS[R_SIO_CNT] = REG_SIOCNT;
    KV_RESULTS[R_SIO_DATA] = REG_SIODATA32;
    KV_RESULTS[R_SIO_IF] = REG_IF;
}

void run_timer_checks(void) {
    timer_poll();
    timer_cascade();
    serial_transfer();
}

// Result slots of the io_block guest program; the host test checks each one.
#pragma once

enum {
    R_DMA_WORDS_MISMATCH = 0,  // 32-bit ROM -> EWRAM copy, bytes that differ
    R_DMA_DOWN_MISMATCH,       // 16-bit copy with decrementing destination
    R_DMA_FILL_MISMATCH,       // fixed source fills IWRAM
    R_DMA_IF,                  // IF after a channel-3 transfer with its interrupt bit
    R_DMA_CNT_H_AFTER,         // CNT_H after a transfer without repeat
    R_DMA_VBLANK_BEFORE,       // VBlank transfer destination before VBlank
    R_DMA_VBLANK_AFTER,        // ... and after it
    R_TIMER_POLLS,             // reads of TM0CNT_L before IF showed the overflow
    R_TIMER_MONOTONIC,         // 1 when the counter only rose before the overflow
    R_TIMER_IF,                // IF once the overflow was seen
    R_TIMER_IF_CLEARED,        // IF after writing the timer bit back
    R_CASCADE_COUNT,           // timer 3 cascaded on timer 2: its first reading of at least 3
    R_CASCADE_STOPPED,         // 1 when timer 3 holds still once timer 2 is stopped
    R_CASCADE_IF,              // IF: timer 2 has no interrupt enable, timer 3 never overflows
    R_SIO_CNT,                 // SIOCNT after the built-in transfer
    R_SIO_DATA,                // SIODATA32 after it
    R_SIO_IF,                  // IF serial bit
    R_COUNT
};

void run_timer_checks(void);

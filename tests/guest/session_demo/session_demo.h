// Result slots of the session_demo guest program, read back by the session tests.
#pragma once

enum {
    R_READY = 0,          // kReadyMagic once the interrupts are set up
    R_VBLANK_IRQS,        // VBlank interrupts seen by the handler
    R_WAITS,              // VBlankIntrWait calls that returned
    R_TIMER_IRQS,         // timer 0 overflow interrupts
    R_DMA_ROW_MATCH,      // 1 when a VRAM row filled by DMA equals its source row
    R_LAST_KEYS,          // KEYINPUT after the latest wait
    R_FIRST_WAKE_VCOUNT,  // VCOUNT right after the first wait returned
    R_VBLANK_DMA_WORD,    // written by a VBlank-timed DMA: the wait count it copied
    R_KEYS_FIRST,         // KEYINPUT after waits 0 .. R_KEYS_COUNT-1
    R_KEYS_COUNT = 32,
};

#define SESSION_DEMO_READY 0x4B56444Du  // "KVDM"

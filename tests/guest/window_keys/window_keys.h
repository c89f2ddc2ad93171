// Result slots of the window_keys guest program.
#pragma once

enum {
    WK_READY = 0,  // WINDOW_KEYS_READY once the tone plays and the first picture is up
    WK_FRAMES,     // frames drawn so far
    WK_KEYS,       // the last KEYINPUT read, active low
    WK_COUNT,
};

#define WINDOW_KEYS_READY 0x4B57u  // "WK"
#define WINDOW_KEYS_COLUMN 24      // one column of the picture per key, KEYINPUT bit order
#define WINDOW_KEYS_ROWS 16        // the height of the key columns

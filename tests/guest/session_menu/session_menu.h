// Result slots of the session_menu guest program, read back by the session tests.
#pragma once

enum {
    M_READY = 0,  // SESSION_MENU_READY once the menu is up
    M_CURSOR,     // the highlighted item, 0..MENU_ITEMS-1
    M_SCREEN,     // 0 the menu, else 1 + the item chosen with A
    M_FRAMES,     // frames waited so far
    M_TWICE,      // written twice every frame: first a marker, then the frame count
    M_COUNT,
};

#define MENU_ITEMS 4
#define SESSION_MENU_READY 0x4B564D4Eu  // "KVMN"

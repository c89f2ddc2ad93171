#ifndef KELVARUNE_HOST_MENU_LAUNCHER_THEME_H
#define KELVARUNE_HOST_MENU_LAUNCHER_THEME_H
/* The console colour and size theme that the launcher and the in-game menu share. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LauncherColor {
    float r, g, b, a; /* 0..1 */
} LauncherColor;

typedef struct LauncherTheme {
    LauncherColor bg;
    LauncherColor bg_alt;
    LauncherColor panel;
    LauncherColor panel_hover;
    LauncherColor control;
    LauncherColor control_hover;
    LauncherColor border;
    LauncherColor accent;
    LauncherColor accent_dim;
    LauncherColor on_accent;
    LauncherColor highlight;
    LauncherColor text;
    LauncherColor text_dim;
    LauncherColor good;
    LauncherColor warn;
    LauncherColor focus;
    LauncherColor scanline;
    /* Sizes in pixels. */
    float space_xs;
    float space_sm;
    float space_md;
    float space_lg;
    float radius_sm;
    float radius_lg;
    float row_height;
    float font_size;
    float control_height;
    float small_font_size;
    float line_width;
    uint32_t scanlines; /* 1: the launcher draws scan lines in `scanline` */
} LauncherTheme;

/* Fills every field for a console name matched on its first letters, either case (GBA, GBC,
 * GB, GE, NDS, N64, NES, PS); any other or a null name gives the default theme. Returns
 * `theme`, or null when it is null. */
LauncherTheme* launcher_theme_by_name(LauncherTheme* theme, const char* name);

#ifdef __cplusplus
}
#endif

#endif

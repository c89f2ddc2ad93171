#ifndef KELVARUNE_HOST_MENU_RUNTIME_UI_IMGUI_H
#define KELVARUNE_HOST_MENU_RUNTIME_UI_IMGUI_H
/* The runtime menu and its toast as Dear ImGui windows, styled by the console theme that the
 * menu's theme_name selects. */
#include "host/menu/runtime_ui.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Call once per presented frame between the host's ImGui new-frame and render calls, with the
 * host's context current. Does nothing for a null menu, without a context or outside a frame. */
void recomp_runtime_ui_render_imgui(RecompRuntimeUi* ui);

#ifdef __cplusplus
}
#endif

#endif

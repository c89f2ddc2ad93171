#pragma once
// The cards and pages the panel registry and the launcher window place. Each comes with its own
// screen; until then a card shows its heading, so the layouts around it can be seen and checked.
#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

void panel_game_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_controller_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_identity_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_save_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_tpak_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_video_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_audio_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_input_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_system_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_solar_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_hotkeys_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_controller_config_draw(LauncherModel* model, const LauncherTheme& theme);

// Whether the display card is taller than the audio card's fixed height this frame.
bool video_card_grows(const LauncherModel* model);
// Whether the audio card holds more than its fixed-height rows: the high-quality sound option, a
// language choice or an output device list.
bool audio_card_tall(const LauncherModel* model);

// Pages of the launcher window's views.
void draw_assist_tools(LauncherModel* model, const LauncherTheme& theme);
void draw_rom_patch_row(LauncherModel* model, const LauncherTheme& theme);
void draw_mod_features(LauncherModel* model, const LauncherTheme& theme);

}  // namespace kelvarune::launcher

#include "launcher/ui/launcher_cards.h"

#include "launcher/launcher_model.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

// The text is the untranslated key; translation happens here, so callers pass plain English.
void heading(const char* text) { eyebrow_tracked(launcher_i18n_text(text)); }

}  // namespace

void panel_controller_draw(LauncherModel*, const LauncherTheme&) { heading("CONTROLLERS"); }
void panel_identity_draw(LauncherModel*, const LauncherTheme&) { heading("IDENTITY"); }
void panel_input_draw(LauncherModel*, const LauncherTheme&) { heading("INPUT"); }
void panel_hotkeys_draw(LauncherModel*, const LauncherTheme&) { heading("HOTKEYS"); }
void panel_controller_config_draw(LauncherModel*, const LauncherTheme&) { heading("CONTROLLER"); }

void draw_assist_tools(LauncherModel*, const LauncherTheme&) { heading("ASSIST TOOLS"); }
void draw_rom_patch_row(LauncherModel*, const LauncherTheme&) { heading("ROM PATCH"); }
void draw_mod_features(LauncherModel*, const LauncherTheme&) { heading("FEATURES"); }

}  // namespace kelvarune::launcher

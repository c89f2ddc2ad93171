#include "launcher/ui/launcher_cards.h"

#include "launcher/launcher_model.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

void heading(const char* text) { eyebrow_tracked(launcher_i18n_text(text)); }

}  // namespace

void panel_identity_draw(LauncherModel*, const LauncherTheme&) { heading("IDENTITY"); }

void draw_rom_patch_row(LauncherModel*, const LauncherTheme&) { heading("ROM PATCH"); }
void draw_mod_catalog_diagnostics(LauncherModel*, const LauncherTheme&) {}
void draw_mod_features(LauncherModel*, const LauncherTheme&) { heading("FEATURES"); }
void draw_mod_packages(LauncherModel*, const LauncherTheme&) { heading("INSTALLED PACKAGES"); }

}  // namespace kelvarune::launcher

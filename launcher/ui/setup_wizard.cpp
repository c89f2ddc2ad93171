/*
 * Drawing the wizard does nothing here; model and theme stay untouched.
 */
#include "launcher/ui/setup_wizard.h"

namespace kelvarune::launcher {

void draw_setup_wizard_modal(LauncherModel*, const LauncherTheme&) {}

}  // namespace kelvarune::launcher

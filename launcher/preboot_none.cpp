#include "launcher/preboot.h"

#include "launcher/preboot_args.h"

// This build opens no launcher window, so the game starts as it does when the launcher cannot
// open: with the arguments as given, less the launcher's own two switches, which the session
// does not know.
bool game_launcher_preboot(std::vector<std::string>& arguments, const kelvarune::RunOptions&) {
    kelvarune::launcher::scan_preboot_arguments(arguments);
    return false;
}

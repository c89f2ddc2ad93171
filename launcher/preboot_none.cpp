#include "launcher/preboot.h"

#include <algorithm>

// This build has no launcher window, so the game starts as it does when the launcher cannot open:
// with the arguments as given, less the launcher's own two switches, which the session does not
// know.
bool game_launcher_preboot(std::vector<std::string>& arguments, const kelvarune::RunOptions&) {
    if (arguments.empty()) return false;
    const auto launcher_switch = [](const std::string& a) { return a == "--launcher" || a == "--no-launcher"; };
    arguments.erase(std::remove_if(arguments.begin() + 1, arguments.end(), launcher_switch), arguments.end());
    return false;
}

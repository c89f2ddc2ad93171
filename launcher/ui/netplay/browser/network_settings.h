#pragma once
// The netplay network settings kept between runs: the lobby server address and the preferred
// host address and port, as key=value lines. No password is ever stored.
#include "launcher/launcher_model.h"

namespace kelvarune::launcher {

inline constexpr char kNpNetworkSettingsPath[] = "saves/netplay/network settings";

// Writes the file whole (relative to the working folder); nothing happens when it cannot be.
void np_save_network_settings(const LauncherModel* model);
// Reads the file into the model; a missing key or an empty value keeps the model's. False when
// the file cannot be read.
bool np_load_network_settings(LauncherModel* model);

}  // namespace kelvarune::launcher

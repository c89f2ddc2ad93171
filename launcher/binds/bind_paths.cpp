#include "launcher/binds/bind_paths.h"

std::string g_launcher_config_path;

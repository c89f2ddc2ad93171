#pragma once
// The files the bind-store dispatch is opened with, kept for every later store call.
#include <string>

// The config.ini path; empty means "config.ini" in the working folder.
extern std::string g_launcher_config_path;
// The system's bind file; empty means the store's own default name.
extern std::string g_launcher_keybinds_path;

namespace kelvarune::binds {

std::string config_file();
// The remembered bind file, else `fallback`.
std::string bind_file(const char* fallback);
// The input.ini files of the PlayStation and N64 pad stores, beside their bind files.
std::string psx_pad_file();
std::string n64_pad_file();

}  // namespace kelvarune::binds

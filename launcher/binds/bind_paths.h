#pragma once
// The files the bind-store dispatch is opened with, kept for every later store call.
#include <string>

// The config.ini path; empty means "config.ini" in the working folder.
extern std::string g_launcher_config_path;

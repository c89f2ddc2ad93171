#pragma once
// launcher-window.ini: the launcher window's last size in logical units, beside config.ini.
#include <string>

extern "C" {
// The decimal in 200..16384 followed only by blanks, tabs and line ends; 0 otherwise.
int launcher_window_dimension(const char* text);
}

namespace kelvarune::launcher {

struct LauncherWindowSize {
    int width = 1100;
    int height = 880;
};

// The size file beside `config_path`; empty when there is no such path or the name is too long.
std::string launcher_window_file(const char* config_path);

// The defaults when the file is missing or either size is missing or out of range.
LauncherWindowSize read_launcher_window_file(const std::string& path);

// Written only for sizes in range; otherwise the file keeps what it held.
void write_launcher_window_file(const std::string& path, int width, int height);

}  // namespace kelvarune::launcher

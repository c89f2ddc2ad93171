/*
 * Keeps the launcher window's size between runs in a small text file of key=value lines next to
 * the configuration file. The caller derives the path once, reads the size before opening the
 * window and writes it back afterwards. An empty path stands for "no file" throughout: reading it
 * gives the defaults and writing it does nothing.
 */
#include "launcher/boot/launcher_window_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/durable_file.h"
#include "base/text_parse.h"

namespace {

using kelvarune::starts_with;

constexpr int kMinDimension = 200;
constexpr int kMaxDimension = 16384;
constexpr size_t kMaxPath = 1023;
constexpr const char kFileName[] = "launcher-window.ini";
constexpr const char kWidthKey[] = "logical_width=";
constexpr const char kHeightKey[] = "logical_height=";

bool in_range(int v) { return v >= kMinDimension && v <= kMaxDimension; }

}  // namespace

extern "C" int launcher_window_dimension(const char* text) {
    if (!text) return 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // No digits at all. Beyond this point only trailing blanks are tolerated, so "1280\r\n" gives
    // 1280 and "1280px" gives 0.
    if (end == text) return 0;
    for (; *end; ++end) {
        if (!std::strchr(" \t\r\n", *end)) return 0;
    }
    // The range is tested on the long, before the cast, so a number too big for int, which strtol
    // may clamp, still ends as 0.
    return v >= kMinDimension && v <= kMaxDimension ? static_cast<int>(v) : 0;
}

namespace kelvarune::launcher {

std::string launcher_window_file(const char* config_path) {
    if (!config_path || !config_path[0]) return {};
    const std::string path(config_path);
    const size_t cut = path.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    // The file name has 19 characters, so a folder of up to 1004, separator included, fits.
    if (folder.size() + sizeof(kFileName) - 1 > kMaxPath) return {};
    return folder + kFileName;
}

LauncherWindowSize read_launcher_window_file(const std::string& path) {
    LauncherWindowSize size;
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file) return size;
    // Zero marks a size not yet seen, so one missing key cannot pass unnoticed behind a default. A
    // repeated key overwrites the earlier value, even with 0.
    size = {0, 0};
    char line[256];
    while (std::fgets(line, sizeof(line), file)) {
        if (starts_with(line, kWidthKey)) size.width = launcher_window_dimension(line + std::strlen(kWidthKey));
        if (starts_with(line, kHeightKey)) size.height = launcher_window_dimension(line + std::strlen(kHeightKey));
    }
    std::fclose(file);
    if (size.width == 0 || size.height == 0) return LauncherWindowSize{};
    return size;
}

void write_launcher_window_file(const std::string& path, int width, int height) {
    if (path.empty() || !in_range(width) || !in_range(height)) return;
    const std::string text = std::string("# Launcher dimensions in logical UI units.\n") + kWidthKey +
                             std::to_string(width) + "\n" + kHeightKey + std::to_string(height) + "\n";
    kelvarune::debug::replace_file_contents(path, text, nullptr);
}

}  // namespace kelvarune::launcher

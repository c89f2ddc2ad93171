/*
 * Resolves the launcher's settings and binding paths. Two globals override the default names while
 * non-empty, and both pad files are derived from the keybinds path in effect.
 */
#include "launcher/binds/bind_paths.h"

#include "launcher/binds/stores/console_pad_binds.h"

std::string g_launcher_config_path;
std::string g_launcher_keybinds_path;

namespace kelvarune::binds {
namespace {

constexpr int kPathBuffer = 1024;

// The fallback matters only without a keybinds path. The result is copied to a string before the
// buffer goes away.
template <class Derive>
std::string derived(const char* fallback, Derive derive) {
    char out[kPathBuffer] = "";
    derive(bind_file(fallback).c_str(), out, kPathBuffer);
    return out;
}

}  // namespace

std::string config_file() { return g_launcher_config_path.empty() ? "config.ini" : g_launcher_config_path; }

std::string bind_file(const char* fallback) {
    return g_launcher_keybinds_path.empty() ? fallback : g_launcher_keybinds_path;
}

std::string psx_pad_file() {
    return derived("keybinds.ini", [](const char* file, char* out, int size) {
        lks_pad_binds_sibling_path(file, "input.ini", out, size);
    });
}

std::string n64_pad_file() { return derived("input.cfg", lks_n64_pad_binds_path); }

}  // namespace kelvarune::binds

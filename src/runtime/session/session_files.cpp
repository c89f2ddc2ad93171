/*
 * Derives the save and suspend marker paths from the ROM's path, and removes the marker.
 */
#include "runtime/session/session_files.h"

#include <filesystem>
#include <system_error>

namespace kelvarune {

namespace {

std::string beside_rom(const std::string& rom_path, const char* extension) {
    // Only the last extension is replaced: "game.gba" becomes "game.suspend.pending".
    return std::filesystem::path(rom_path).replace_extension(extension).string();
}

}  // namespace

std::string default_save_path(const std::string& rom_path) { return beside_rom(rom_path, ".sav"); }

std::string suspend_marker_path(const std::string& rom_path) { return beside_rom(rom_path, ".suspend.pending"); }

void clear_suspend_marker(const std::string& rom_path) {
    // With an error code, a failed removal does not throw.
    std::error_code ignored;
    std::filesystem::remove(suspend_marker_path(rom_path), ignored);
}

}  // namespace kelvarune
